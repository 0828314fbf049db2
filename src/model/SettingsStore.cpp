/*
 * Keeps settings.json in memory as a JSON object, with the tunnel list pulled out into Tunnel
 * records, and queues each change as a whole-document write on a BackgroundFileWriter. load() runs
 * once from the constructor and decides whether the store may write at all. The setters go through
 * update() or setTunnelList() to save(), which a Batch can hold back until its outermost finish.
 * The writer reports each finished write by serial to written(), which runs the whenWritten()
 * callbacks whose changes are now on disk.
 */
#include "SettingsStore.h"

#include "SettingsKeys.h"
#include "platform/BackgroundFileWriter.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSet>

#include <sys/stat.h>

#include <utility>

namespace burrow {

Q_LOGGING_CATEGORY(lcSettings, "burrow.settings")

namespace {

// What this version would lose by reading the document and writing it back: a list of records
// that is not a list, or holds something that is not a record. Empty when it can keep everything.
QString shapeProblem(const QJsonObject& root)
{
    // Both record lists are checked the same way; an absent list is fine since it reads as empty.
    for (const QLatin1StringView key : {SettingsKeys::tunnels, SettingsKeys::identities}) {
        if (!root.contains(key))
            continue;
        const QJsonValue list = root.value(key);
        if (!list.isArray())
            return QStringLiteral("\"%1\" is not a list").arg(key);
        const QJsonArray array = list.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (!array.at(i).isObject())
                return QStringLiteral("element %1 of \"%2\" is not an object").arg(i).arg(key);
            const QJsonObject record = array.at(i).toObject();
            const QJsonValue forwardings = record.value(QLatin1StringView("forwardings"));
            // A record with no forwardings, or a null one, holds nothing that could be lost.
            if (forwardings.isUndefined() || forwardings.isNull())
                continue;
            const QJsonArray inner = forwardings.toArray();
            if (!forwardings.isArray() ||
                std::any_of(inner.begin(), inner.end(), [](const QJsonValue& f) { return !f.isObject(); }))
                return QStringLiteral("the forwardings of element %1 of \"%2\" are not a list of objects")
                    .arg(i)
                    .arg(key);
        }
    }
    return {};
}

QJsonArray storedForm(const QList<Tunnel>& tunnels)
{
    QJsonArray stored;
    for (const Tunnel& tunnel : tunnels)
        stored.append(tunnel.toStored());
    return stored;
}

QList<Tunnel> fromStoredForm(const QJsonArray& stored)
{
    QList<Tunnel> tunnels;
    tunnels.reserve(stored.size());
    // Non-object entries are dropped. At load, shapeProblem has already turned them away, but
    // setTunnels and update accept any array.
    for (const QJsonValue& value : stored) {
        if (value.isObject())
            tunnels.append(Tunnel::fromStored(value.toObject()));
    }
    return tunnels;
}

} // namespace

SettingsStore::SettingsStore(QString path, QObject* parent)
    : QObject(parent), m_path(std::move(path)),
      m_writer(new BackgroundFileWriter(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner, this))
{
    connect(m_writer, &BackgroundFileWriter::written, this, &SettingsStore::written);
    load();
}

SettingsStore::~SettingsStore()
{
    flush();
}

QString SettingsStore::defaultPath()
{
    return Paths::configDir() + QStringLiteral("/settings.json");
}

void SettingsStore::load()
{
    QFile file(m_path);
    // A missing file is a first start: the store stays empty and writable.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable but present: starting empty and saving would destroy it.
        m_writable = false;
        m_lastError = file.errorString();
        qCWarning(lcSettings) << "cannot read" << m_path << file.errorString() << "- settings will not be saved";
        return;
    }
    const QByteArray data = file.readAll();
    file.close();

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    QString reason;
    if (error.error != QJsonParseError::NoError)
        reason = QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
    else if (!doc.isObject())
        reason = QStringLiteral("top level is not an object");
    else
        reason = shapeProblem(doc.object());
    if (reason.isEmpty()) {
        m_root = doc.object();
        // Remembered apart from the list, so a file without a tunnels key is written back without
        // one until tunnels are set.
        m_hasTunnels = m_root.contains(SettingsKeys::tunnels);
        // From here on m_root holds everything but the tunnels; save() puts them back in stored
        // form.
        m_tunnels = fromStoredForm(m_root.take(SettingsKeys::tunnels).toArray());
        return;
    }

    // Burrow cannot make full sense of it: saving would write it back with less in it.
    m_corruptReason = reason;
    QString aside =
        m_path + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Two loads in the same second would share a name, so -1, -2 and so on are added until the
    // name is free, as in settings.json.corrupt-<stamp>-1.
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".corrupt-") +
                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral("-%1").arg(n);
    // After a rename the store starts empty and stays writable, so the next save makes a fresh
    // file. A file that cannot be moved must not be overwritten.
    if (QFile::rename(m_path, aside)) {
        m_corruptFileKeptAt = aside;
        qCWarning(lcSettings) << m_path << "is not valid settings (" << reason << "), kept as" << aside;
    } else {
        m_writable = false;
        qCWarning(lcSettings) << m_path << "is not valid settings (" << reason
                              << ") and could not be moved aside - settings will not be saved";
    }
}

bool SettingsStore::save()
{
    // Inside a batch the write is only marked as due; Batch::finish makes one write for all
    // held-back changes.
    if (m_batches > 0) {
        m_heldBack = true;
        return true;
    }
    if (!m_writable) {
        m_lastError = tr("The settings file %1 could not be read and is left untouched.").arg(m_path);
        return false;
    }
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!Paths::ensureDir(dir, 0700)) {
        m_lastError = tr("Cannot create the folder %1.").arg(dir);
        return false;
    }
    ::chmod(QFile::encodeName(dir).constData(), 0700);

    // The writer gets shared copies: making the file's text and writing it happen on its thread.
    m_writer->write([root = m_root, tunnels = m_tunnels, hasTunnels = m_hasTunnels]() mutable {
        // The lambda captured m_root, m_tunnels and m_hasTunnels as they were at save(), so later
        // changes on this thread do not reach this write. Qt's implicit sharing keeps those copies
        // cheap until one side changes.
        if (hasTunnels)
            root.insert(SettingsKeys::tunnels, storedForm(tunnels));
        return QJsonDocument(root).toJson(QJsonDocument::Indented);
    });
    return true;
}

void SettingsStore::written(quint64 serial, const QString& error)
{
    // Each report replaces the last error, so a successful write clears it.
    m_lastError = error;
    if (!error.isEmpty())
        emit writeFailed(error);
    // Those told may add more: take them out first.
    QList<Waiting> due;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        // Writes finish in the order they were queued, so a report for serial n covers every
        // waiter registered for n or earlier.
        if (it->serial <= serial) {
            due.append(std::move(*it));
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    for (const Waiting& waiting : due) {
        // A waiter whose context was destroyed is dropped without a call.
        if (waiting.context)
            waiting.done(error);
    }
}

void SettingsStore::whenWritten(QObject* context, std::function<void(const QString& error)> done)
{
    Q_ASSERT(m_batches == 0); // a batch's write is queued when it finishes
    // Nothing is pending once the writer has reported its latest queued write, so done runs at
    // once with the last result.
    if (m_writer->lastTold() >= m_writer->lastQueued()) {
        if (context)
            done(m_lastError);
        return;
    }
    // Waits for the latest queued serial, which covers every change made before this call.
    m_waiting.append({m_writer->lastQueued(), context, std::move(done)});
}

void SettingsStore::flush()
{
    m_writer->waitForWritten();
}

SettingsStore::Batch::Batch(SettingsStore& store) : m_store(&store)
{
    ++m_store->m_batches;
}

SettingsStore::Batch::~Batch()
{
    finish();
}

bool SettingsStore::Batch::finish()
{
    // A second finish, or the destructor after finish, does nothing.
    if (!m_store)
        return true;
    SettingsStore& store = *std::exchange(m_store, nullptr);
    // Only the outermost batch writes, and only when some change was held back. With two nested
    // batches, the inner finish just lowers the count from 2 to 1. The flag is cleared so that a
    // later batch with no changes does not write.
    if (--store.m_batches > 0 || !std::exchange(store.m_heldBack, false))
        return true;
    return store.save();
}

bool SettingsStore::update(const std::function<void(QJsonObject&)>& change)
{
    change(m_root);
    // A change that wrote a tunnels key, such as setValue on it, has that array moved back into
    // records, so m_root never holds the list.
    if (m_root.contains(SettingsKeys::tunnels)) { // the list is held as records
        m_tunnels = fromStoredForm(m_root.take(SettingsKeys::tunnels).toArray());
        m_hasTunnels = true;
    }
    return save();
}

bool SettingsStore::setValue(QLatin1StringView key, const QJsonValue& value)
{
    return update([&](QJsonObject& root) { root.insert(key, value); });
}

bool SettingsStore::remove(QLatin1StringView key)
{
    return update([&](QJsonObject& root) { root.remove(key); });
}

QJsonArray SettingsStore::tunnels() const
{
    return storedForm(m_tunnels);
}

bool SettingsStore::setTunnels(const QJsonArray& tunnels)
{
    return setTunnelList(fromStoredForm(tunnels));
}

bool SettingsStore::setTunnelList(const QList<Tunnel>& tunnels)
{
    m_tunnels = tunnels;
    m_hasTunnels = true;
    return save();
}

QJsonArray SettingsStore::identities() const
{
    return m_root.value(SettingsKeys::identities).toArray();
}

namespace {

QSet<QString> keyIds(const QJsonArray& identities)
{
    QSet<QString> ids;
    for (const QJsonValue& key : identities)
        ids.insert(key.toObject().value(QLatin1StringView("key_id")).toString());
    return ids;
}

} // namespace

bool SettingsStore::setIdentities(const QJsonArray& identities)
{
    // The removed ids are found before the list is replaced, by comparing the old key_ids with the
    // new ones.
    const QSet<QString> gone = keyIds(this->identities()) - keyIds(identities);
    const bool saved = setValue(SettingsKeys::identities, identities);
    // The revision and signals follow even when save() returned false, since the list in memory
    // has changed.
    ++m_identitiesRevision;
    emit identitiesChanged();
    for (const QString& keyId : gone) {
        // Entries with no key_id read as an empty id, which names no key to forget.
        if (!keyId.isEmpty())
            emit identityRemoved(keyId);
    }
    return saved;
}

std::optional<QString> SettingsStore::currentVersion() const
{
    const QJsonValue v = m_root.value(SettingsKeys::currentVersion);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

bool SettingsStore::setCurrentVersion(const QString& version)
{
    return setValue(SettingsKeys::currentVersion, version);
}

int SettingsStore::iconMode() const
{
    return m_root.value(SettingsKeys::iconMode).toInt(0);
}

bool SettingsStore::setIconMode(int mode)
{
    return setValue(SettingsKeys::iconMode, mode);
}

bool SettingsStore::autoLaunch() const
{
    return m_root.value(SettingsKeys::autoLaunch).toBool(false);
}

bool SettingsStore::setAutoLaunch(bool on)
{
    return setValue(SettingsKeys::autoLaunch, on);
}

bool SettingsStore::doNotShowAlertTips() const
{
    return m_root.value(SettingsKeys::doNotShowAlertTips).toBool(false);
}

bool SettingsStore::setDoNotShowAlertTips(bool on)
{
    return setValue(SettingsKeys::doNotShowAlertTips, on);
}

} // namespace burrow
