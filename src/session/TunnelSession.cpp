/*
 * Ties the list model, the engine and the status updater together for one running program. The
 * constructor gives the engine the updater as its delegate, and the updater looks tunnels up
 * through the list by id. It also saves the list when the updater reports learnt settings, clears
 * deleted keys from the tunnels and, when nobody can be asked, rewrites an error alert into a
 * message that says how to settle it. Turning tunnels on splits them: each on-demand tunnel goes
 * through m_actions, and the rest get a fresh retry budget and are started by the engine in one
 * call. quit closes the demand gates, stops every tunnel and exits through the callback given to
 * whenStopped.
 */
#include "TunnelSession.h"

#include "engine/SshTools.h"
#include "engine/TunnelEngine.h"
#include "engine/TunnelStatusUpdater.h"
#include "model/SettingsStore.h"
#include "model/SshConnection.h"
#include "model/TunnelRuntime.h"
#include "model/TunnelStore.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace burrow {

namespace {

Q_LOGGING_CATEGORY(lcSession, "burrow.session")

// How long Quit waits for the tunnels' ssh to end.
constexpr int kStopGraceMs = 5000;

} // namespace

// m_list is declared before m_updater, so it is built before the updater's lookup lambda can use
// it. The gates, actions and counting members are built after both.
TunnelSession::TunnelSession(SettingsStore& store, TunnelEngine& engine, QObject* parent)
    : QObject(parent), m_store(store), m_engine(engine), m_list(store),
      m_updater(engine, [this](const QString& id) { return m_list.findTunnelById(id); })
{
    m_engine.setSettingsStore(&store);
    // A fingerprint learnt while connected is stored at once.
    connect(&m_updater, &TunnelStatusUpdater::tunnelSettingsChanged, this, [this](const QString& id) {
        // The save comes before the refresh, so the redrawn row shows the stored state.
        m_list.save();
        m_list.refresh(id);
    });
    m_engine.setDelegate(&m_updater);
    // Rewrites the alert when a tunnel's alert changes; see explain.
    connect(&m_list.stateNotifier(), &TunnelStateNotifier::alertChanged, this, &TunnelSession::explain);
    // A deleted key is forgotten by the tunnels that used it.
    connect(&m_store, &SettingsStore::identityRemoved, this, [this](const QString& keyId) {
        for (int row = 0; row < m_list.rowCount(); ++row) {
            // Each matching row goes through update, which redraws and saves once per row.
            if (m_list.tunnelAt(row).string(TunnelField::private_key) == keyId)
                m_list.update(row, [](Tunnel& t) { t.clear(TunnelField::private_key); });
        }
    });
    connect(&m_list, &TunnelListModel::saveFailed, this,
            [](const QString& reason) { qCWarning(lcSession) << "the tunnels could not be saved:" << reason; });
}

TunnelSession::~TunnelSession()
{
    // The delegate is cleared only if it is still this session's updater. Any other delegate is
    // left in place.
    if (m_engine.delegate() == &m_updater)
        m_engine.setDelegate(nullptr);
}

void TunnelSession::upgrade()
{
    // The upgrade works on a copy. The list reads the store back only when TunnelStore::upgrade
    // returns true.
    QList<Tunnel> tunnels = m_list.tunnels();
    if (TunnelStore::upgrade(m_store, tunnels))
        m_list.reload();
}

int TunnelSession::connectAutomatically()
{
    QList<Tunnel> automatic;
    // The count includes on-demand tunnels, though they never reach the engine here.
    int count = 0;
    for (int row = 0; row < m_list.rowCount(); ++row) {
        Tunnel& t = m_list.tunnelAt(row);
        if (!t.boolean(TunnelField::auto_connect))
            continue;
        ++count;
        if (t.isOnDemand()) {
            m_actions.turnOn({&t});
            continue;
        }
        // The budget is reset on the list's own tunnel before it is copied, so the started copy
        // carries the fresh budget.
        t.resetRetryRemains();
        automatic << t;
    }
    if (!automatic.isEmpty())
        m_engine.startTunnels(automatic);
    return count;
}

void TunnelSession::turnOn(const QStringList& tunnelIds)
{
    QList<Tunnel*> found;
    for (const QString& id : tunnelIds) {
        // Ids that match no tunnel are dropped without a word.
        if (Tunnel* t = m_list.findTunnelById(id))
            found << t;
    }
    m_actions.turnOn(found);
}

void TunnelSession::turnOnAll()
{
    if (m_list.rowCount() == 0)
        return;
    QList<Tunnel> direct;
    for (int row = 0; row < m_list.rowCount(); ++row) {
        Tunnel& t = m_list.tunnelAt(row);
        if (t.isOnDemand()) {
            m_actions.turnOn({&t});
            continue;
        }
        t.resetRetryRemains();
        direct << t;
    }
    m_engine.startTunnels(direct);
}

void TunnelSession::turnOffAll()
{
    m_gates.closeAll();
    m_engine.stopAllTunnels();
}

namespace {

// The tunnel's name as a shell must be given it in "burrow up NAME".
QString upArgument(const Tunnel& tunnel)
{
    const QString name = tunnel.tunnelName();
    // Plain names cannot start with "-", because the first character class lacks it. For example,
    // "web/eu-1" is returned as it stands.
    static const QRegularExpression plain(QStringLiteral(R"(\A[A-Za-z0-9._@+:,/=][A-Za-z0-9._@+:,/=-]*\z)"));
    if (plain.match(name).hasMatch())
        return name;
    // Single-quotes the name, turning each ' into '\'', so that it's becomes 'it'\''s'. A leading
    // "-" is also preceded by "-- ", so the command line does not read the name as an option.
    QString quoted = u'\'' + QString(name).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    return name.startsWith(u'-') ? QStringLiteral("-- ") + quoted : quoted;
}

} // namespace

QString TunnelSession::unknownHostKeyMessage(const Tunnel& tunnel)
{
    // The first arg fills %1 with the port, defaulting to 22 when none is stored. The second fills
    // %2, %3 and %4 in order. For example, port 2222, user u and host h give "ssh -p 2222 u@h".
    return QCoreApplication::translate(
               "burrow::TunnelSession",
               "The server's key is not known (or has changed) and without a window no one can accept it: run "
               "“burrow up %4” at a terminal or keep “burrow answer” running, turn the tunnel on once in Burrow's "
               "window, or run “ssh -p %1 %2@%3” once")
        .arg(tunnel.has(TunnelField::ssh_port) ? tunnel.integer(TunnelField::ssh_port) : 22)
        .arg(tunnel.string(TunnelField::ssh_user), tunnel.string(TunnelField::ssh_host), upArgument(tunnel));
}

QString TunnelSession::noPasswordMessage(const Tunnel& tunnel)
{
    return QCoreApplication::translate("burrow::TunnelSession",
                                       "The server accepted no password (none is stored, or the stored one is "
                                       "wrong), and without a window no one can type one: run “burrow up %1” at a "
                                       "terminal or keep “burrow answer” running, or store the right password with "
                                       "secret-tool")
        .arg(upArgument(tunnel));
}

QString TunnelSession::noPassphraseMessage(const Tunnel& tunnel)
{
    return QCoreApplication::translate("burrow::TunnelSession",
                                       "The key's passphrase is not stored, and without a window no one can type it: "
                                       "run “burrow up %1” at a terminal or keep “burrow answer” running")
        .arg(upArgument(tunnel));
}

QString TunnelSession::codeNeededMessage(const Tunnel& tunnel)
{
    return QCoreApplication::translate("burrow::TunnelSession",
                                       "The server asks for a one-time code (or another answer that is never stored), "
                                       "and without a window no one can type it: run “burrow up %1” at a terminal, "
                                       "or keep “burrow answer” running")
        .arg(upArgument(tunnel));
}

void TunnelSession::explain(const QString& tunnelId)
{
    // The rewrite happens only in headless mode, and only for a tunnel that ended in ErrorStop.
    Tunnel* t = m_nobodyToAsk ? m_list.findTunnelById(tunnelId) : nullptr;
    if (!t || t->lastStatus() != TunnelState::ErrorStop)
        return;
    const QString alert = t->lastAlert();
    const FailureReason reason = t->runtime()->failureReason();
    QString said;
    // The checks run in order: a host-key failure first, then an unanswered code, then a
    // passphrase, then password authentication. Any other failure keeps its alert.
    if (t->hostKeyFailed() || reason == FailureReason::HostKeyChanged || reason == FailureReason::HostKeyRefused)
        said = unknownHostKeyMessage(*t);
    else if (reason == FailureReason::AuthenticationFailed && t->runtime()->unansweredQuestion() == QuestionKind::Code)
        said = codeNeededMessage(*t);
    else if (reason == FailureReason::AuthenticationFailed &&
             t->runtime()->unansweredQuestion() == QuestionKind::Passphrase)
        said = noPassphraseMessage(*t);
    else if (reason == FailureReason::AuthenticationFailed &&
             t->integer(TunnelField::auth_method) == SshConnection::Password)
        said = noPasswordMessage(*t);
    // The alert is set only when it differs, so another pass over a tunnel that already shows this
    // message changes nothing.
    if (!said.isEmpty() && said != alert)
        t->setLastAlert(said);
}

void TunnelSession::quit()
{
    // Repeated calls, for example a signal arriving during Quit, are no-ops.
    if (m_quitting)
        return;
    m_quitting = true;
    // The signal is emitted before anything stops, so listeners still see the tunnels as they
    // were.
    emit quitting();
    // Every way out turns the tunnels off first and lets their ssh end, so that none outlives
    // Burrow and the engine is never torn down under a running process.
    m_gates.closeAll();
    m_engine.stopAllTunnels();
    // The program exits with status 0 through this callback, passed to whenStopped with the 5 s
    // grace.
    m_engine.whenStopped(kStopGraceMs, [] { QCoreApplication::exit(0); });
}

} // namespace burrow
