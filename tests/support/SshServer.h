#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace burrow::test {

// A real sshd on a free loopback port, for the test login "burrowtest" (password "burrowpass",
// created by scripts/prepare-test-host.sh), accepting one generated client key. Needs root, as
// sshd does; available() says why not when it cannot run. Stopped by its PID.
class SshServer final
{
public:
    // extraConfig: sshd_config lines that take precedence over the defaults (sshd keeps the first
    // value it reads), to play a server configured differently from ours; "%1" in them stands for
    // the server's own directory.
    explicit SshServer(const QString& extraConfig = {});
    // The server inside a network namespace the test made, listening on one of its addresses.
    SshServer(const QString& extraConfig, const QString& netns, const QString& address);
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    static constexpr const char* user = "burrowtest";
    static constexpr const char* password = "burrowpass";

    // Empty when the server runs; otherwise why it cannot.
    QString unavailableReason() const { return m_unavailable; }
    bool available() const { return m_unavailable.isEmpty(); }

    quint16 port() const { return m_port; }
    // The client key the server accepts (mode 0600, owned by the test's user).
    QString clientKeyPath() const;
    // "[127.0.0.1]:port ssh-ed25519 AAAA..." (its own address) for a known_hosts file.
    QString knownHostsLine() const;
    QString log() const;

    // Ends every client session (the sessions' sshd processes, each with its descendants), as a
    // server restart or a dropped network would; the listener stays.
    int dropSessions();
    // Ends one client session chosen at random; false when there is none.
    bool dropOneSession(quint32 seed);
    qint64 pid() const { return m_sshd.processId(); }
    // Restarts on the same port with a new host key.
    bool changeHostKey();
    // Goes down (every session and the listener, as a server that stops), and comes back on the
    // same port with the same key.
    void goDown() { stop(); }
    bool comeBack() { return start(); }

private:
    void prepare();
    bool start();
    void stop();

    QTemporaryDir m_dir;
    QProcess m_sshd;
    quint16 m_port = 0;
    QString m_extraConfig;
    QString m_netns;
    QString m_address = QStringLiteral("127.0.0.1");
    QString m_unavailable;
};

// A dropbear server (not OpenSSH) on a free loopback port for the test login, accepting one
// generated client key through the login's ~/.ssh/authorized_keys (which it writes, and removes
// when it stops). Needs root and dropbear (Debian package dropbear-bin).
class DropbearServer final
{
public:
    // arguments: more dropbear options (-j: no local forwarding, -b FILE: a banner ...).
    explicit DropbearServer(const QStringList& arguments = {});
    ~DropbearServer();
    DropbearServer(const DropbearServer&) = delete;
    DropbearServer& operator=(const DropbearServer&) = delete;

    QString unavailableReason() const { return m_unavailable; }
    bool available() const { return m_unavailable.isEmpty(); }
    quint16 port() const { return m_port; }
    QString clientKeyPath() const;
    QString knownHostsLine() const;

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
    QString m_authorizedKeys;
    QString m_unavailable;
};

// A free TCP port on 127.0.0.1 at the time of the call, never one handed out before in this process.
quint16 freeLoopbackPort();

// A test suite that shares one SshServer; its tests skip, saying why, where sshd cannot run.
class WithSshServer : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new SshServer; }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        if (!s_server->available())
            GTEST_SKIP() << s_server->unavailableReason().toStdString();
    }

    static inline SshServer* s_server = nullptr;
};

} // namespace burrow::test
