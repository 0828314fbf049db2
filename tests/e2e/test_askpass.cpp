// burrow-askpass as ssh runs it: a prompt argument, the payload variables, standard output and
// the exit status. Run inside a private keyring session, without a display, so that every dialog
// counts as failed (the dialogs themselves are driven under Xvfb in test_askpass_dialog).

#include "credentials/AskpassPayload.h"
#include "credentials/KHSSHAuthHelper.h"
#include "model/KHSSHBaseInfo.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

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
    p.start(KHSSHBaseInfo::askPassAppPath(), prompt.isNull() ? QStringList() : QStringList{prompt});
    p.waitForFinished(20000);
    return {p.readAllStandardOutput(), p.readAllStandardError(), p.exitCode()};
}

const QString kServer = QString::fromLatin1(AskpassPayload::serverInfoVariable);
const QString kKey = QString::fromLatin1(AskpassPayload::privateKeyInfoVariable);
const QString kTest = QString::fromLatin1(AskpassPayload::keyTestInfoVariable);
const QString kHostKeyPrompt = QStringLiteral(
    "The authenticity of host '[127.0.0.1]:2222 ([127.0.0.1]:2222)' can't be established.\n"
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
        KHSSHAuthHelper::initWithServer(QStringLiteral("db"), 2222, QStringLiteral("me"))
            ->setPassword(QStringLiteral("db password"));
        KHSSHAuthHelper::initWithPrivateKeyPath(QStringLiteral("/k/id"), QStringLiteral("id"), QStringLiteral("k1"))
            ->setPassword(QStringLiteral("key phrase"));
        m_server = AskpassPayload::encryptServerInfo(QStringLiteral("db"), 2222, QStringLiteral("me"));
        m_key = AskpassPayload::encryptPrivateKeyInfo(QStringLiteral("/k/id"), QStringLiteral("id"),
                                                      QStringLiteral("k1"));
    }

    QString m_server;
    QString m_key;
};

} // namespace

TEST_F(Askpass, AnswersTable)
{
    const QString unknownLogin = AskpassPayload::encryptServerInfo(QStringLiteral("db"), 22, QStringLiteral("nobody"));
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
    const Case cases[] = {
        {"password from the keyring", QStringLiteral("me@db's password: "), {{kServer, m_server}}, "db password", 0},
        {"keyboard-interactive prompt", QStringLiteral("(me@db) Password: "), {{kServer, m_server}}, "db password", 0},
        {"passphrase from the keyring", QStringLiteral("Enter passphrase for key '/k/id': "), {{kKey, m_key}},
         "key phrase", 0},
        // Nothing stored and no display for the dialog.
        {"unknown login", QStringLiteral("nobody@db's password: "), {{kServer, unknownLogin}}, "no password", 255},
        {"broken payload", QStringLiteral("me@db's password: "),
         {{kServer, QString::fromLatin1(broken.toBase64())}}, "no password", 255},
        {"no payload", QStringLiteral("me@db's password: "), {}, "", 255},
        {"no prompt, no payload", QString(), {}, "", 255},
        // The relay's question must never get the SSH password.
        {"proxy password", QStringLiteral("Enter proxy authentication password for pu@127.0.0.1: "),
         {{kServer, m_server}}, "no password", 255},
        {"one-time code", QStringLiteral("Verification code: "), {{kServer, m_server}}, "no password", 255},
        {"password prompt with only a key payload", QStringLiteral("me@db's password: "), {{kKey, m_key}}, "", 255},
        // Host keys need the user: without a dialog the answer is no, whatever the keyring holds.
        {"host key", kHostKeyPrompt, {{kServer, m_server}}, "NO", 255},
        {"host key asked again", QStringLiteral("Please type 'yes', 'no' or the fingerprint: "), {}, "NO", 255},
        {"classic host key wording", QStringLiteral("Are you sure you want to continue connecting (yes/no)? "), {},
         "NO", 255},
        // Both questions at once (no prompt given): password first, then passphrase.
        {"both payloads", QString(), {{kServer, m_server}, {kKey, m_key}}, "db passwordkey phrase", 0},
        // ssh-keygen trying a passphrase for Burrow.
        {"key test", QStringLiteral("Enter passphrase: "),
         {{kTest, AskpassPayload::encryptKeyTestInfo(QStringLiteral("tried"))}}, "tried", 0},
        {"broken key test", QStringLiteral("Enter passphrase: "), {{kTest, QStringLiteral("AAAA")}}, "", 255},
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
