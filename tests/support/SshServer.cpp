/*
 * Runs OpenSSH and dropbear servers as root on loopback ports, each with its own temporary folder
 * of freshly made host and client keys. SshServer::prepare checks for root, sshd and the test
 * login, makes the keys and authorized_keys, picks a port and calls start. start writes
 * sshd_config, launches sshd (inside a network namespace when one is given) and waits until the
 * port answers. Sessions are found as the listening sshd's children under /proc and ended branch
 * by branch. DropbearServer installs its client key in the login's real ~/.ssh instead. A failed
 * step leaves a reason in m_unavailable.
 */
#include "SshServer.h"

#include "platform/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace burrow::test {

namespace {

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // Success only when the program finished within 30 seconds, exited normally and returned 0.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<pid_t> childrenOf(pid_t pid)
{
    QList<pid_t> children;
    // The file lists child PIDs separated by spaces. The trailing separator leaves a word that
    // parses to 0 and is skipped.
    const QString path = QStringLiteral("/proc/%1/task/%1/children").arg(pid);
    for (const QByteArray& child : readAll(path).split(' ')) {
        if (const pid_t p = pid_t(child.trimmed().toLongLong()); p > 0)
            children << p;
    }
    return children;
}

// Each connection is served by a child of the listening sshd, the privileged monitor, and the
// user's own sshd below it. The monitor passes a SIGTERM on to that one only once it has set the
// session up; killed just before, it would leave the user's sshd holding the connection open. So the
// whole branch gets one, and the connection closes whatever moment it is caught in.
bool endSession(pid_t session)
{
    // The loop reads branch.size() anew each round, so appended children are visited in turn.
    // Session 100 with child 101 and grandchild 102 gives [100, 101, 102].
    QList<pid_t> branch{session};
    for (qsizetype i = 0; i < branch.size(); ++i)
        branch += childrenOf(branch.at(i));
    bool ended = false;
    for (const pid_t p : branch)
        ended = ::kill(p, SIGTERM) == 0 || ended;
    return ended;
}

bool waitForPort(quint16 port, int timeoutMs, const QString& address = QStringLiteral("127.0.0.1"))
{
    // Each attempt may wait up to 200 ms to connect, then sleeps 50 ms. The count only adds the
    // 50, so a 10000 ms timeout allows 200 attempts and can take longer in wall time.
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        QTcpSocket socket;
        socket.connectToHost(address, port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

quint16 freeLoopbackPort()
{
    // The kernel may hand out a port it just gave back: a test that asks for several ports before
    // binding any would then give two tunnels the same one. Never the same port twice per process.
    static std::mutex mutex;
    // given lives for the whole process and is guarded by the mutex, so callers on different
    // threads also get distinct ports.
    static QSet<quint16> given;
    const std::lock_guard lock(mutex);
    for (;;) {
        QTcpServer server;
        // The server closes at the end of each round, so the returned port is unbound until the
        // caller binds it.
        server.listen(QHostAddress::LocalHost, 0);
        const quint16 port = server.serverPort();
        if (port == 0 || !given.contains(port)) {
            given.insert(port);
            return port;
        }
    }
}

SshServer::SshServer(const QString& extraConfig) : m_extraConfig(extraConfig)
{
    prepare();
}

SshServer::SshServer(const QString& extraConfig, const QString& netns, const QString& address)
    : m_extraConfig(extraConfig), m_netns(netns), m_address(address)
{
    prepare();
}

void SshServer::prepare()
{
    if (::geteuid() != 0) {
        m_unavailable = QStringLiteral("sshd needs root");
        return;
    }
    if (!QFile::exists(QStringLiteral("/usr/sbin/sshd"))) {
        m_unavailable = QStringLiteral("/usr/sbin/sshd is not installed (scripts/install-deps.sh)");
        return;
    }
    if (!::getpwnam(user)) {
        m_unavailable = QStringLiteral("no user burrowtest (run scripts/prepare-test-host.sh as root)");
        return;
    }
    QDir().mkpath(QStringLiteral("/run/sshd"));
    // The login reads its authorized_keys file in here.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup);
    const QString dir = m_dir.path();
    if (!run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", dir + "/host_key"}) ||
        !run(QStringLiteral("ssh-keygen"),
             {"-q", "-t", "ed25519", "-N", "", "-C", "burrow-test", "-f", dir + "/client_key"})) {
        m_unavailable = QStringLiteral("ssh-keygen failed");
        return;
    }
    // The new client public key becomes the only key sshd accepts for the login. It is readable by
    // others because sshd reads it as that login.
    QFile::copy(dir + "/client_key.pub", dir + "/authorized_keys");
    QFile::setPermissions(dir + "/authorized_keys",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // Chosen once and kept across start calls, so changeHostKey brings sshd back on the same port.
    m_port = freeLoopbackPort();
    if (!start())
        m_unavailable = QStringLiteral("sshd did not start:\n") + log();
}

SshServer::~SshServer()
{
    stop();
}

bool SshServer::start()
{
    const QString dir = m_dir.path();
    QFile config(dir + "/sshd_config");
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Written before the defaults below. sshd keeps the first value it reads for most keywords, so
    // a test's lines take precedence. Each %1 in them becomes the server's folder.
    QString extra = m_extraConfig;
    config.write(extra.replace(QStringLiteral("%1"), dir).append(u'\n').toUtf8());
    // .arg(m_port) fills %1. .arg(dir, m_address) then fills the lowest remaining markers in
    // order: %2 with the folder and %3 with the listen address.
    config.write(QStringLiteral("Port %1\n"
                                "ListenAddress %3\n"
                                "HostKey %2/host_key\n"
                                "PidFile none\n"
                                "AllowUsers burrowtest\n"
                                "PermitRootLogin no\n"
                                "AuthorizedKeysFile %2/authorized_keys\n"
                                "StrictModes no\n"
                                "PubkeyAuthentication yes\n"
                                "PasswordAuthentication yes\n"
                                "KbdInteractiveAuthentication yes\n"
                                "UsePAM yes\n"
                                "AllowTcpForwarding yes\n"
                                "MaxStartups 200:30:400\n"
                                "MaxAuthTries 10\n"
                                "LogLevel DEBUG\n")
                     .arg(m_port)
                     .arg(dir, m_address)
                     .toUtf8());
    config.close();
    // A test that crashes must not leave its sshd behind.
    ChildProcess::configure(m_sshd);
    m_sshd.setProcessChannelMode(QProcess::MergedChannels);
    m_sshd.setStandardOutputFile(dir + "/sshd.log", QIODevice::Append);
    const QStringList sshd{"/usr/sbin/sshd", "-D", "-e", "-f", dir + "/sshd_config"};
    if (m_netns.isEmpty())
        m_sshd.start(sshd.first(), sshd.mid(1));
    else // ip execs sshd in the namespace: the process stays the one started here.
        m_sshd.start(QStringLiteral("/usr/sbin/ip"), QStringList{"netns", "exec", m_netns} + sshd);
    // Started only once the process runs and the listen address accepts a TCP connection, waiting
    // up to 5 s and then 10 s.
    return m_sshd.waitForStarted(5000) && waitForPort(m_port, 10000, m_address);
}

void SshServer::stop()
{
    if (m_sshd.state() == QProcess::NotRunning)
        return;
    // Sessions are ended first, because they are found as children of the running sshd's PID.
    dropSessions();
    m_sshd.terminate();
    if (!m_sshd.waitForFinished(5000)) {
        m_sshd.kill();
        m_sshd.waitForFinished(2000);
    }
}

QString SshServer::clientKeyPath() const
{
    return m_dir.path() + "/client_key";
}

QString SshServer::knownHostsLine() const
{
    const QList<QByteArray> parts = readAll(m_dir.path() + "/host_key.pub").trimmed().split(' ');
    return QStringLiteral("[%1]:%2 %3 %4")
        .arg(m_address)
        .arg(m_port)
        .arg(QString::fromLatin1(parts.value(0)), QString::fromLatin1(parts.value(1)));
}

QString SshServer::log() const
{
    return QString::fromUtf8(readAll(m_dir.path() + "/sshd.log"));
}

int SshServer::dropSessions()
{
    int dropped = 0;
    // Each direct child of the listening sshd is one connection. The count is of those where at
    // least one process took the signal.
    for (const pid_t session : childrenOf(pid_t(m_sshd.processId())))
        dropped += endSession(session) ? 1 : 0;
    return dropped;
}

bool SshServer::dropOneSession(quint32 seed)
{
    const QList<pid_t> sessions = childrenOf(pid_t(m_sshd.processId()));
    if (sessions.isEmpty())
        return false;
    // The seed picks a session by remainder: seed 7 with 3 sessions ends the one at index 1.
    return endSession(sessions.at(static_cast<qsizetype>(seed % static_cast<quint32>(sessions.size()))));
}

DropbearServer::DropbearServer(const QStringList& arguments)
{
    const passwd* login = ::getpwnam(SshServer::user);
    if (::geteuid() != 0 || !login) {
        m_unavailable = QStringLiteral("needs root and the user burrowtest (scripts/prepare-test-host.sh)");
        return;
    }
    if (!QFile::exists(QStringLiteral("/usr/sbin/dropbear"))) {
        m_unavailable = QStringLiteral("/usr/sbin/dropbear is not installed (scripts/install-deps.sh)");
        return;
    }
    const QString dir = m_dir.path();
    if (!run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", dir + "/host_key"}) ||
        !run(QStringLiteral("dropbearconvert"),
             {"openssh", "dropbear", dir + "/host_key", dir + "/host_key.dropbear"}) ||
        !run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", dir + "/client_key"})) {
        m_unavailable = QStringLiteral("could not make the keys");
        return;
    }
    // dropbear reads the login's own authorized_keys, which must belong to it.
    const QString ssh = QString::fromLocal8Bit(login->pw_dir) + QStringLiteral("/.ssh");
    QDir().mkpath(ssh);
    m_authorizedKeys = ssh + QStringLiteral("/authorized_keys");
    QFile keys(m_authorizedKeys);
    if (!keys.open(QIODevice::WriteOnly | QIODevice::Truncate) || keys.write(readAll(dir + "/client_key.pub")) <= 0) {
        m_unavailable = QStringLiteral("cannot write ") + m_authorizedKeys;
        return;
    }
    keys.close();
    for (const QString& path : {ssh, m_authorizedKeys}) {
        if (::chown(QFile::encodeName(path).constData(), login->pw_uid, login->pw_gid) != 0)
            m_unavailable = QStringLiteral("cannot hand ") + path + QStringLiteral(" to burrowtest");
    }
    QFile::setPermissions(ssh, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(m_authorizedKeys, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_port = freeLoopbackPort();
    ChildProcess::configure(m_server);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(dir + "/dropbear.log");
    m_server.start(QStringLiteral("/usr/sbin/dropbear"),
                   QStringList{"-F", "-E", "-r", dir + "/host_key.dropbear", "-p",
                               QStringLiteral("127.0.0.1:%1").arg(m_port), "-P", dir + "/dropbear.pid"} +
                       arguments);
    if (!m_server.waitForStarted(5000) || !waitForPort(m_port, 10000))
        m_unavailable = QStringLiteral("dropbear did not start:\n") + QString::fromUtf8(readAll(dir + "/dropbear.log"));
}

DropbearServer::~DropbearServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
    }
    // Empty when setup stopped before the key file was named. The folder it may have made stays.
    if (!m_authorizedKeys.isEmpty())
        QFile::remove(m_authorizedKeys);
}

QString DropbearServer::clientKeyPath() const
{
    return m_dir.path() + "/client_key";
}

QString DropbearServer::knownHostsLine() const
{
    const QList<QByteArray> parts = readAll(m_dir.path() + "/host_key.pub").trimmed().split(' ');
    return QStringLiteral("[127.0.0.1]:%1 %2 %3")
        .arg(m_port)
        .arg(QString::fromLatin1(parts.value(0)), QString::fromLatin1(parts.value(1)));
}

bool SshServer::changeHostKey()
{
    // sshd is stopped before the key files are replaced. start then serves the new key on the same
    // port, so a known_hosts line taken earlier no longer matches.
    stop();
    const QString dir = m_dir.path();
    QFile::remove(dir + "/host_key");
    QFile::remove(dir + "/host_key.pub");
    if (!run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", dir + "/host_key"}))
        return false;
    return start();
}

} // namespace burrow::test
