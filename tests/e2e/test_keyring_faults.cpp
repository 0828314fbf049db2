// A session without a Secret Service, and one whose service never answers.

#include "credentials/KeyringItem.h"
#include "platform/Keyring.h"
#include "platform/Paths.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

class KeyringFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This test runs only when the wrapper script sets the variable to no, meaning there is no
        // Secret Service in the session.
        if (qEnvironmentVariable("BURROW_TEST_KEYRING") != QStringLiteral("no"))
            GTEST_SKIP() << "run through tests/support/run-with-keyring.sh --no-keyring";
    }
};

} // namespace

TEST_F(KeyringFaults, AbsentAndSilentServicesReadAsNoSecret)
{
    // forServer still returns an item when no service exists. Reads then yield no secret, storing
    // has no effect, and deleteItem reports success.
    const auto item = KeyringItem::forServer(QStringLiteral("h"), 22, QStringLiteral("u"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(KeyringItem::isServiceAvailable());
    EXPECT_FALSE(item->password().has_value());
    item->setPassword(QStringLiteral("x"));
    EXPECT_TRUE(item->deleteItem());
    EXPECT_LT(clock.elapsed(), 3000) << "an absent service answers at once";

    // Now a service that owns the name and never replies.
    QProcess silent;
    // The helper is started from the test binary's own directory. Waiting for its first output
    // ensures it owns the name before the deadline is measured.
    silent.start(QCoreApplication::applicationDirPath() + QStringLiteral("/silent_secret_service"));
    ASSERT_TRUE(silent.waitForReadyRead(10000)) << silent.readAllStandardError().toStdString();
    clock.restart();
    // This lookup has an explicit 1000 ms deadline. The elapsed time must be at least 900 ms,
    // showing that it really waited, and under 3000 ms, showing that the deadline ended the wait.
    EXPECT_FALSE(
        Keyring::lookup(Keyring::Schema::NetworkPassword, {{QStringLiteral("server"), QStringLiteral("h")}}, {}, 1000)
            .has_value());
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(elapsed, 3000) << "the deadline bounds the wait";
    clock.restart();
    // password() gives up after Keyring::defaultDeadlineMs, and two seconds of slack are allowed
    // on top.
    EXPECT_FALSE(item->password().has_value());
    EXPECT_LT(clock.elapsed(), Keyring::defaultDeadlineMs + 2000);
    silent.kill();
    silent.waitForFinished(5000);
}
