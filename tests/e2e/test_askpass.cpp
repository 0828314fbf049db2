// burrow-askpass as ssh runs it: a prompt argument, the payload variables, standard output and
// the exit status. Run inside a private keyring session, without a display, so that every dialog
// counts as failed (the dialogs themselves are driven under Xvfb in test_askpass_dialog).

#include "askpass/AskpassProgram.h"
#include "askpass/AskpassPrompter.h"
#include "control/ControlProtocol.h"
#include "credentials/AskpassPayload.h"
#include "credentials/AskpassPrompt.h"
#include "credentials/KeyringItem.h"
#include "model/SshConnection.h"
#include "platform/Paths.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

using namespace burrow;

namespace {

struct AskpassRun
{
    QByteArray out;
    QByteArray err;
    int status = -1;
};

AskpassRun askpass(const QString& prompt, const QMap<QString, QString>& variables)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.start(SshConnection::askPassAppPath(), prompt.isNull() ? QStringList() : QStringList{prompt});
    p.waitForFinished(20000);
    return {p.readAllStandardOutput(), p.readAllStandardError(), p.exitCode()};
}

const QString kServer = QString::fromLatin1(AskpassPayload::serverInfoVariable);
const QString kKey = QString::fromLatin1(AskpassPayload::privateKeyInfoVariable);
const QString kTest = QString::fromLatin1(AskpassPayload::keyTestInfoVariable);
const QString kHostKeyPrompt =
    QStringLiteral("The authenticity of host '[127.0.0.1]:2222 ([127.0.0.1]:2222)' can't be established.\n"
                   "ED25519 key fingerprint is SHA256:n4F7fWyaZROlEBfra8oGRjXOxLO43OdZfTEJGaJlm88.\n"
                   "This key is not known by any other names.\n"
                   "Are you sure you want to continue connecting (yes/no/[fingerprint])? ");

class Askpass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("BURROW_TEST_KEYRING") != QStringLiteral("yes"))
            GTEST_SKIP() << "run through tests/support/run-with-keyring.sh";
        KeyringItem::forServer(QStringLiteral("db"), 2222, QStringLiteral("me"))
            ->setPassword(QStringLiteral("db password"));
        KeyringItem::forKeyFile(QStringLiteral("/k/id"), QStringLiteral("id"), QStringLiteral("k1"))
            ->setPassword(QStringLiteral("key phrase"));
        m_server = AskpassPayload::encryptServerInfo(QStringLiteral("db"), 2222, QStringLiteral("me"));
        m_key =
            AskpassPayload::encryptPrivateKeyInfo(QStringLiteral("/k/id"), QStringLiteral("id"), QStringLiteral("k1"));
    }

    QString m_server;
    QString m_key;
};

} // namespace

TEST_F(Askpass, AnswersTable)
{
    const QString unknownLogin = AskpassPayload::encryptServerInfo(QStringLiteral("db"), 22, QStringLiteral("nobody"));
    const QString askAgain = AskpassPayload::encryptServerInfo(QStringLiteral("db"), 2222, QStringLiteral("me"), true);
    const QString keyTest = AskpassPayload::encryptKeyTestInfo(QStringLiteral("tried"));
    KeyringItem::forPortlessLogin(QStringLiteral("bastion.example"), QStringLiteral("jump"))
        ->setPassword(QStringLiteral("jump secret"));
    QByteArray broken = QByteArray::fromBase64(m_server.toLatin1());
    broken[40] = static_cast<char>(broken[40] ^ 1);
    struct Case
    {
        const char* what;
        QString prompt;
        QMap<QString, QString> env;
        QByteArray out;
        int status;
    };
    // Without a display every question for the person fails: "no password" where the tunnel's own
    // login or key is asked about, nothing where another program asks.
    const Case cases[] = {
        {"password from the keyring", QStringLiteral("me@db's password: "), {{kServer, m_server}}, "db password", 0},
        {"keyboard-interactive prompt", QStringLiteral("(me@db) Password: "), {{kServer, m_server}}, "db password", 0},
        {"passphrase from the keyring",
         QStringLiteral("Enter passphrase for key '/k/id': "),
         {{kKey, m_key}},
         "key phrase",
         0},
        {"unknown login", QStringLiteral("nobody@db's password: "), {{kServer, unknownLogin}}, "no password", 255},
        {"broken payload",
         QStringLiteral("me@db's password: "),
         {{kServer, QString::fromLatin1(broken.toBase64())}},
         "no password",
         255},
        {"no payload", QStringLiteral("me@db's password: "), {}, "", 255},
        {"no prompt, no payload", QString(), {}, "", 255},
        // Questions from other logins never get the tunnel's password.
        {"jump host, password method",
         QStringLiteral("jump@bastion's password: "),
         {{kServer, m_server}},
         "no password",
         255},
        {"jump host, keyboard-interactive",
         QStringLiteral("(jump@bastion) Password: "),
         {{kServer, m_server}},
         "no password",
         255},
        {"another login on the same host",
         QStringLiteral("root@db's password: "),
         {{kServer, m_server}},
         "no password",
         255},
        {"the same login on another host",
         QStringLiteral("(me@db2) Password: "),
         {{kServer, m_server}},
         "no password",
         255},
        // A remembered jump login answers only the port it was kept for; this asker is no ssh, so
        // its port is unknown.
        {"a remembered jump login, asked by no ssh",
         QStringLiteral("(jump@bastion.example) Password: "),
         {{kServer, m_server}},
         "no password",
         255},
        {"a jump login in a key tunnel, asked by no ssh",
         QStringLiteral("jump@bastion.example's password: "),
         {{kKey, m_key}},
         "no password",
         255},
        // A one-time code in keyboard-interactive form, and the password module's other wordings.
        {"a code after the tunnel's login",
         QStringLiteral("(me@db) Verification code: "),
         {{kServer, m_server}},
         "",
         255},
        {"a code naming the login again",
         QStringLiteral("(me@db) (me@db) Password: OTP: "),
         {{kServer, m_server}},
         "",
         255},
        {"password and code in one", QStringLiteral("(me@db) Password + OTP: "), {{kServer, m_server}}, "", 255},
        {"password naming the login",
         QStringLiteral("(me@db) Password for me: "),
         {{kServer, m_server}},
         "db password",
         0},
        {"German password module", QStringLiteral("(me@db) Passwort: "), {{kServer, m_server}}, "db password", 0},
        {"another key's passphrase",
         QStringLiteral("Enter passphrase for key '/home/me/.ssh/id_ed25519': "),
         {{kKey, m_key}},
         "no password",
         255},
        // The server refused the stored password last time: the person is asked again.
        {"rejected password asked again",
         QStringLiteral("me@db's password: "),
         {{kServer, askAgain}},
         "no password",
         255},
        {"rejected passphrase asked again",
         QStringLiteral("Enter passphrase for key '/k/id': "),
         {{kKey, AskpassPayload::encryptPrivateKeyInfo(QStringLiteral("/k/id"), QStringLiteral("id"),
                                                       QStringLiteral("k1"), true)}},
         "no password",
         255},
        // The relay's question and a one-time code are the person's to answer; cancelled, nothing.
        {"proxy password",
         QStringLiteral("Enter proxy authentication password for pu@127.0.0.1: "),
         {{kServer, m_server}},
         "",
         255},
        {"SOCKS password", QStringLiteral("Enter SOCKS5 password for pu@127.0.0.1: "), {{kServer, m_server}}, "", 255},
        {"one-time code", QStringLiteral("Verification code: "), {{kServer, m_server}}, "", 255},
        // Host keys need the user: without a dialog the answer is no, whatever the environment holds.
        {"host key", kHostKeyPrompt, {{kServer, m_server}}, "NO", 255},
        {"host key with a key-test answer around", kHostKeyPrompt, {{kTest, keyTest}}, "NO", 255},
        {"host key asked again", QStringLiteral("Please type 'yes', 'no' or the fingerprint: "), {}, "NO", 255},
        {"classic host key wording",
         QStringLiteral("Are you sure you want to continue connecting (yes/no)? "),
         {},
         "NO",
         255},
        // ssh's hint says no secret is wanted, whatever the words: a yes or no nobody can give is no,
        // and a notice (touch the security key) asks nothing.
        {"a yes or no",
         QStringLiteral("Allow shared connection to db? "),
         {{kServer, m_server}, {QStringLiteral("SSH_ASKPASS_PROMPT"), QStringLiteral("confirm")}},
         "",
         1},
        {"a password prompt hinted as a yes or no",
         QStringLiteral("me@db's password: "),
         {{kServer, m_server}, {QStringLiteral("SSH_ASKPASS_PROMPT"), QStringLiteral("confirm")}},
         "",
         1},
        {"a security key's touch",
         QStringLiteral("Confirm user presence for key ED25519-SK SHA256:n4F7fWyaZROlEBfra8oGRjXOxLO43OdZfTEJGaJlm88"),
         {{kServer, m_server}, {QStringLiteral("SSH_ASKPASS_PROMPT"), QStringLiteral("none")}},
         "",
         0},
        {"a password prompt hinted as a notice",
         QStringLiteral("me@db's password: "),
         {{kServer, m_server}, {QStringLiteral("SSH_ASKPASS_PROMPT"), QStringLiteral("none")}},
         "",
         0},
        // Displays nobody can answer on count as none: the documented answer, never an abort or a wait.
        {"remote display",
         QStringLiteral("nobody@db's password: "),
         {{kServer, unknownLogin}, {QStringLiteral("DISPLAY"), QStringLiteral("localhost:5")}},
         "no password",
         255},
        {"missing local display",
         QStringLiteral("nobody@db's password: "),
         {{kServer, unknownLogin}, {QStringLiteral("DISPLAY"), QStringLiteral("unix:77")}},
         "no password",
         255},
        {"offscreen platform",
         QStringLiteral("nobody@db's password: "),
         {{kServer, unknownLogin}, {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}},
         "no password",
         255},
        // Both questions at once (no prompt given): password first, then passphrase.
        {"both payloads", QString(), {{kServer, m_server}, {kKey, m_key}}, "db passwordkey phrase", 0},
        // ssh-keygen trying a passphrase for Burrow; no other prompt gets that answer.
        {"key test", QStringLiteral("Enter passphrase: "), {{kTest, keyTest}}, "tried", 0},
        {"key test, newer wording", QStringLiteral("Enter passphrase for \"/k/id\": "), {{kTest, keyTest}}, "tried", 0},
        {"broken key test", QStringLiteral("Enter passphrase: "), {{kTest, QStringLiteral("AAAA")}}, "", 255},
        {"key-test answer to a password prompt",
         QStringLiteral("me@db's password: "),
         {{kTest, keyTest}, {kServer, m_server}},
         "db password",
         0},
        {"key-test answer to ssh's passphrase prompt",
         QStringLiteral("Enter passphrase for key '/k/other': "),
         {{kTest, keyTest}, {kKey, m_key}},
         "no password",
         255},
    };
    for (const Case& c : cases) {
        const AskpassRun r = askpass(c.prompt, c.env);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_TRUE(r.err.isEmpty()) << c.what << ": " << r.err.toStdString();
    }
}

TEST_F(Askpass, AKeyringAnswerIsQuick)
{
    QElapsedTimer clock;
    clock.start();
    const AskpassRun r = askpass(QStringLiteral("me@db's password: "), {{kServer, m_server}});
    EXPECT_EQ(r.out, QByteArray("db password"));
    // Key derivation and one keyring round trip; the measured figure is the benchmarks' business.
    EXPECT_LT(clock.elapsed(), 5000);
}

namespace {

// Records what the person would have been asked.
class RecordingPrompter final : public AskpassPrompter
{
public:
    std::optional<bool> confirmHostKey(const QString&, const AskpassPrompt::HostKeyDetails&, const QString&) override
    {
        return false;
    }
    std::optional<SecretAnswer> askSecret(const QString& header, const QString& rememberTitle,
                                          const std::function<bool()>&) override
    {
        headers << header;
        rememberTitles << rememberTitle;
        if (cancel)
            return std::nullopt;
        return SecretAnswer{QStringLiteral("typed"), remember};
    }
    std::optional<bool> confirm(const QString& text, const QString&) override
    {
        headers << text;
        return false;
    }
    void showNotice(const QString& text, const QString&) override { headers << text; }
    QStringList headers;
    QStringList rememberTitles;
    bool remember = false;
    bool cancel = false;
};

} // namespace

// The tunnel's host is an alias of the user's ssh config: ssh names the host it stands for, and
// that prompt is still the tunnel's own. Another login is asked of the person, saying who asks.
TEST_F(Askpass, AnAliasIsMatchedByTheHostSshResolvesItTo)
{
    QStringList resolvedFor;
    const auto resolver = [&](const QString& host, const QString& port, const QString& user) {
        resolvedFor << host + u' ' + port + u' ' + user;
        return QStringList{QStringLiteral("db.internal")};
    };
    const auto run = [&](const QString& prompt, RecordingPrompter& prompter) {
        QProcessEnvironment env;
        env.insert(kServer, m_server);
        return AskpassProgram({QStringLiteral("burrow-askpass"), prompt}, env, prompter, resolver, {},
                              [] { return std::optional<qint64>(22); })
            .run();
    };
    RecordingPrompter prompter;
    EXPECT_EQ(run(QStringLiteral("me@db.internal's password: "), prompter).output, QByteArray("db password"));
    EXPECT_EQ(run(QStringLiteral("(me@DB.Internal) Password: "), prompter).output, QByteArray("db password"));
    EXPECT_EQ(resolvedFor, QStringList(2, QStringLiteral("db 2222 me")));
    EXPECT_TRUE(prompter.headers.isEmpty());

    const auto other = run(QStringLiteral("(jump@gate.internal) Password: "), prompter);
    EXPECT_EQ(other.output, QByteArray("typed"));
    ASSERT_EQ(prompter.headers.size(), 1);
    EXPECT_TRUE(prompter.headers[0].contains(QStringLiteral("“jump” on “gate.internal:22”")));
    EXPECT_TRUE(prompter.headers[0].contains(QStringLiteral("not the tunnel's own")));
    EXPECT_FALSE(prompter.rememberTitles[0].isEmpty());
    // Answering the tunnel's own prompt needs no resolving at all.
    resolvedFor.clear();
    EXPECT_EQ(run(QStringLiteral("me@db's password: "), prompter).output, QByteArray("db password"));
    EXPECT_TRUE(resolvedFor.isEmpty());
}

// Another login's password is bound to the host and port the asking ssh connects to: what the
// person remembers is kept with its port, and an item of an earlier version, kept without one,
// answers port 22 alone. A one-time code is asked with the server's words, made harmless, and is
// never offered for keeping.
TEST_F(Askpass, AnotherLoginAnswersOnlyItsOwnPort)
{
    KeyringItem::forPortlessLogin(QStringLiteral("gate"), QStringLiteral("jump"))->setPassword(QStringLiteral("old"));
    const auto run = [&](const QString& prompt, std::optional<qint64> port, RecordingPrompter& prompter) {
        QProcessEnvironment env;
        env.insert(kServer, m_server);
        return AskpassProgram({QStringLiteral("burrow-askpass"), prompt}, env, prompter, {}, {},
                              [port] { return port; })
            .run();
    };
    const QString jump = QStringLiteral("(jump@gate) Password: ");
    RecordingPrompter none;
    EXPECT_EQ(run(jump, 22, none).output, QByteArray("old")) << "an earlier version's item stands for port 22";
    EXPECT_TRUE(none.headers.isEmpty());

    RecordingPrompter other;
    other.remember = true;
    EXPECT_EQ(run(jump, 2200, other).output, QByteArray("typed")) << "never the port 22 item on another port";
    ASSERT_EQ(other.headers.size(), 1);
    EXPECT_TRUE(other.headers[0].contains(QStringLiteral("“gate:2200”"))) << other.headers[0].toStdString();
    EXPECT_EQ(KeyringItem::forServer(QStringLiteral("gate"), 2200, QStringLiteral("jump"))->password(),
              QStringLiteral("typed"));
    RecordingPrompter again;
    EXPECT_EQ(run(jump, 2200, again).output, QByteArray("typed"));
    EXPECT_TRUE(again.headers.isEmpty());

    RecordingPrompter unknown;
    unknown.remember = true;
    EXPECT_EQ(run(jump, std::nullopt, unknown).output, QByteArray("typed"));
    ASSERT_EQ(unknown.rememberTitles.size(), 1);
    EXPECT_TRUE(unknown.rememberTitles[0].isEmpty()) << "without its port, nothing can be kept";

    RecordingPrompter code;
    code.remember = true;
    const auto coded = run(QStringLiteral("(me@db) Verification code:\x1b]0;owned\a\u202e "), 2222, code);
    EXPECT_EQ(coded.output, QByteArray("typed"));
    ASSERT_EQ(code.headers.size(), 1);
    EXPECT_TRUE(code.headers[0].contains(QStringLiteral("Verification code:\\x1b]0;owned\\x07\\u202e")))
        << code.headers[0].toStdString();
    EXPECT_TRUE(code.rememberTitles[0].isEmpty());
    EXPECT_EQ(KeyringItem::forServer(QStringLiteral("db"), 2222, QStringLiteral("me"))->password(),
              QStringLiteral("db password"));
}

// The default resolver is ssh -G, which reads the user's config and contacts nothing: without an
// alias there, "localhost" stands for itself, not for the address it would resolve to.
TEST(AskpassResolver, SshSaysWhichHostADestinationStandsFor)
{
    RecordingPrompter prompter;
    QProcessEnvironment env;
    env.insert(kServer, AskpassPayload::encryptServerInfo(QStringLiteral("localhost"), 22, QStringLiteral("nobody")));
    const auto answer =
        AskpassProgram({QStringLiteral("burrow-askpass"), QStringLiteral("nobody@127.0.0.1's password: ")}, env,
                       prompter)
            .run();
    ASSERT_EQ(prompter.headers.size(), 1);
    EXPECT_TRUE(prompter.headers[0].contains(QStringLiteral("not the tunnel's own")))
        << prompter.headers[0].toStdString();
    EXPECT_EQ(answer.output, QByteArray("typed"));
}

// The parts of ssh's question about an unknown key that the dialog shows, from ssh's own text.
TEST(HostKeyQuestion, NamesTheServerKeyTypeAndFingerprint)
{
    const AskpassPrompt::HostKeyDetails full = AskpassPrompt::hostKeyDetails(kHostKeyPrompt);
    EXPECT_EQ(full.host, QStringLiteral("[127.0.0.1]:2222"));
    EXPECT_EQ(full.keyType, QStringLiteral("ED25519"));
    EXPECT_EQ(full.fingerprint, QStringLiteral("SHA256:n4F7fWyaZROlEBfra8oGRjXOxLO43OdZfTEJGaJlm88"));
    const AskpassPrompt::HostKeyDetails reask =
        AskpassPrompt::hostKeyDetails(QStringLiteral("Please type 'yes', 'no' or the fingerprint: "));
    EXPECT_TRUE(reask.host.isEmpty() && reask.keyType.isEmpty() && reask.fingerprint.isEmpty());
}

// The proxy relay's question: never answered from the keyring (not even with the tunnel's own
// password at hand); what the person types may be kept with the tunnel, through the running Burrow.
TEST_F(Askpass, AProxyPasswordCanBeKeptWithTheTunnel)
{
    const QString prompt = QStringLiteral("Enter proxy authentication password for proxyuser@127.0.0.1: ");
    const QString id = QStringLiteral("0F8C0000-0000-4000-8000-000000000009");
    QStringList kept;
    const auto keeper = [&kept](const QString& tunnelId, const QString& password) {
        kept << tunnelId + u' ' + password;
        return true;
    };
    const auto run = [&](RecordingPrompter& prompter, bool withId) {
        QProcessEnvironment env;
        env.insert(kServer, m_server);
        if (withId)
            env.insert(QString::fromLatin1(AskpassPayload::tunnelIdVariable), id);
        return AskpassProgram({QStringLiteral("burrow-askpass"), prompt}, env, prompter, {}, keeper).run();
    };
    struct Case
    {
        bool withId, remember, cancel;
        QByteArray out;
        int status;
        QStringList kept;
        bool offered;
    } cases[] = {
        {true, true, false, "typed", 0, {id + QStringLiteral(" typed")}, true},
        {true, false, false, "typed", 0, {}, true},
        {true, true, true, "", 255, {}, true},
        {false, true, false, "typed", 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.withId << c.remember << c.cancel);
        kept.clear();
        RecordingPrompter prompter;
        prompter.remember = c.remember;
        prompter.cancel = c.cancel;
        const auto answer = run(prompter, c.withId);
        EXPECT_EQ(answer.output, c.out) << "never the keyring's password, never a made-up one";
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(kept, c.kept);
        ASSERT_EQ(prompter.headers.size(), 1);
        EXPECT_TRUE(prompter.headers[0].contains(QStringLiteral("proxyuser"))) << prompter.headers[0].toStdString();
        EXPECT_EQ(!prompter.rememberTitles[0].isEmpty(), c.offered);
    }
}

// The keeping goes to the running Burrow over its control socket, in one request that names the
// tunnel; here a stand-in server in the user's runtime folder takes it.
TEST_F(Askpass, AKeptProxyPasswordReachesTheRunningBurrow)
{
    const QString dir = Paths::runtimeDir(true);
    ASSERT_FALSE(dir.isEmpty());
    QJsonObject received;
    std::thread server([&] {
        QLocalServer listener;
        QLocalServer::removeServer(dir + QStringLiteral("/instance"));
        if (!listener.listen(dir + QStringLiteral("/instance")) || !listener.waitForNewConnection(10000))
            return;
        QLocalSocket* peer = listener.nextPendingConnection();
        if (const auto request = ControlProtocol::readFrame(*peer, 5000))
            received = *request;
        peer->write(
            ControlProtocol::frame({{QStringLiteral("v"), ControlProtocol::version}, {QStringLiteral("ok"), true}}));
        peer->waitForBytesWritten(5000);
        peer->disconnectFromServer();
    });
    QTest::qWait(200); // the stand-in listens
    RecordingPrompter prompter;
    prompter.remember = true;
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(AskpassPayload::tunnelIdVariable), QStringLiteral("T1"));
    env.insert(QStringLiteral("CONNECT_USER"), QStringLiteral("u")); // the tunnel has a proxy login
    const auto answer =
        AskpassProgram({QStringLiteral("burrow-askpass"), QStringLiteral("Enter SOCKS5 password for u@proxy: ")}, env,
                       prompter)
            .run();
    server.join();
    EXPECT_EQ(answer.output, QByteArray("typed"));
    EXPECT_EQ(received.value(QStringLiteral("request")), QStringLiteral("keep-proxy-password"));
    EXPECT_EQ(received.value(QStringLiteral("id")), QStringLiteral("T1"));
    EXPECT_EQ(received.value(QStringLiteral("password")), QStringLiteral("typed"));
}

// A key of the person's own that a jump host uses: its passphrase can be kept under an item of its
// own, and is then answered without a question.
TEST_F(Askpass, AnotherKeysPassphraseIsRememberedUnderItsOwnItem)
{
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("id_jump"));
    ASSERT_TRUE(test::makeKey(key, QStringLiteral("jump phrase")));
    const auto run = [&](RecordingPrompter& prompter) {
        QProcessEnvironment env;
        env.insert(kKey, m_key);
        return AskpassProgram(
                   {QStringLiteral("burrow-askpass"), QStringLiteral("Enter passphrase for key '%1': ").arg(key)}, env,
                   prompter)
            .run();
    };
    RecordingPrompter first;
    first.remember = true;
    EXPECT_EQ(run(first).output, QByteArray("typed"));
    ASSERT_EQ(first.headers.size(), 1);
    EXPECT_TRUE(first.headers[0].contains(QStringLiteral("not the tunnel's own")));
    EXPECT_FALSE(first.rememberTitles[0].isEmpty());
    RecordingPrompter second;
    EXPECT_EQ(run(second).output, QByteArray("typed"));
    EXPECT_TRUE(second.headers.isEmpty()) << "asked again although remembered";
}
