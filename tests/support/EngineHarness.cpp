/*
 * Shares one TunnelEngine across the tests and records every delegate call as text, such as
 * "start:db" or "fail:db:refused". EngineHarness owns a temporary home, a settings store on it, a
 * manager built on the shared engine, the list of tunnels, a status updater that looks tunnels up
 * through find(), and the recorder. Its constructor wires the store and recorder into the manager.
 * Its destructor stops everything, waits for the tasks and the queue to drain, then detaches and
 * restores the ssh program for the next test. The helpers write scripts, known_hosts and imported
 * keys inside that home.
 */
#include "EngineHarness.h"

#include <QCoreApplication>

#include "engine/SshTools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace burrow::test {

TunnelEngine& engine()
{
    // Made on the first call and parented to the application instance, so it lives until the
    // application is destroyed and is shared by every harness.
    static TunnelEngine* const made = new TunnelEngine(QCoreApplication::instance());
    return *made;
}

void RecordingDelegate::note(const char* kind, const QString& id, const QString& message)
{
    // Each call is named by its tunnel's name as it is now; where that tunnel was last found is
    // tried first, so that a herd of tunnels does not cost a search of the list per call (a bench
    // runs the engine on this thread, and would count it).
    QString name = id;
    qsizetype at = m_places.value(id, -1);
    // The cached place is checked again because the list can change between calls. A stale index
    // is then searched afresh.
    if (at < 0 || at >= m_tunnels.size() || m_tunnels[at].tunnelId() != id) {
        at = -1;
        for (qsizetype i = 0; i < m_tunnels.size() && at < 0; ++i) {
            if (m_tunnels[i].tunnelId() == id)
                at = i;
        }
        // Ids that are not found are cached as -1 and are searched again each time.
        m_places.insert(id, at);
    }
    // An id with no tunnel keeps the id itself as the name.
    if (at >= 0)
        name = m_tunnels[at].tunnelName();
    QString call = QLatin1StringView(kind) + u':' + name;
    if (!message.isEmpty())
        call += u':' + message;
    calls << call;
}

QStringList RecordingDelegate::callsOf(const char* kind) const
{
    // The colon keeps "start" from matching calls of another kind such as "started:...".
    const QString prefix = QLatin1StringView(kind) + u':';
    QStringList out;
    for (const QString& c : calls) {
        if (c.startsWith(prefix))
            out << c;
    }
    return out;
}

EngineHarness::EngineHarness() : m_store(m_home.file(QStringLiteral("settings.json"))), m_manager(engine())
{
    // add() hands out references into the list: it must never reallocate.
    m_tunnels.reserve(256);
    m_updater = std::make_unique<TunnelStatusUpdater>(m_manager, [this](const QString& id) { return find(id); });
    m_recorder = std::make_unique<RecordingDelegate>(*m_updater, m_tunnels);
    m_manager.setSettingsStore(&m_store);
    m_manager.setDelegate(m_recorder.get());
}

EngineHarness::~EngineHarness()
{
    m_manager.stopAllTunnels();
    // Waits up to ten seconds for running tasks and the waiting queue to empty.
    waitFor([this] { return !m_manager.hasRunningTasks() && m_manager.waitingTunnelQueue().isEmpty(); }, 10000);
    // Let queued completions and disconnections run while the delegate still exists.
    QTest::qWait(50);
    m_manager.setDelegate(nullptr);
    m_manager.setSettingsStore(nullptr);
    // The engine outlives the harness, so a test's substitute ssh program must not leak into the
    // next test.
    m_manager.setSshProgram(QLatin1StringView(SshTools::sshPath));
    QTest::qWait(20);
}

Tunnel& EngineHarness::add(const QString& name)
{
    Tunnel t;
    t.set(TunnelField::tunnel_name, name);
    t.set(TunnelField::ssh_host, QStringLiteral("127.0.0.1"));
    t.set(TunnelField::ssh_user, QStringLiteral("burrowtest"));
    t.set(TunnelField::connection_attempts, 0);
    m_notifier.attach(*t.runtime());
    m_tunnels.append(t);
    return m_tunnels.last();
}

Tunnel& EngineHarness::add(const QString& name, qint64 attempts)
{
    Tunnel& t = add(name);
    t.set(TunnelField::connection_attempts, attempts);
    // Resets the retry count so the new number of attempts takes effect now.
    t.resetRetryRemains();
    return t;
}

Tunnel* EngineHarness::find(const QString& id)
{
    for (Tunnel& t : m_tunnels) {
        if (t.tunnelId() == id)
            return &t;
    }
    return nullptr;
}

Tunnel& EngineHarness::byName(const QString& name)
{
    for (Tunnel& t : m_tunnels) {
        if (t.tunnelName() == name)
            return t;
    }
    Q_ASSERT(false);
    return m_tunnels.first();
}

bool EngineHarness::waitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    return QTest::qWaitFor(predicate, timeoutMs);
}

QString EngineHarness::script(const QString& name, const QByteArray& body)
{
    const QString path = m_home.file(name);
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    // Owner-only read, write and execute.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

void EngineHarness::knowHosts(const QStringList& knownHostsLines)
{
    writeFile(m_home.file(QStringLiteral(".ssh/known_hosts")), (knownHostsLines.join(u'\n') + u'\n').toUtf8());
}

void EngineHarness::importKey(const QString& keyId, const QString& keyName, const QString& sourcePath)
{
    const QString key = m_home.file(QStringLiteral(".ssh/identities/") + keyName);
    writeFile(key, readFile(sourcePath));
    // ssh refuses private keys that others can read, so only the owner gets read and write.
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QJsonArray keys = m_store.identities();
    keys.append(QJsonObject{{"key_id", keyId}, {"key_name", keyName}});
    m_store.setIdentities(keys);
}

} // namespace burrow::test
