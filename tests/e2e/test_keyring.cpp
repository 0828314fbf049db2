// The Secret Service store against a real GNOME Keyring in a private D-Bus session
// (support/run-with-keyring.sh).

#include "credentials/KeyringItem.h"
#include "model/ImportedKey.h"
#include "platform/Keyring.h"
#include "support/TempHome.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

// What another program (secret-tool) sees.
QString secretTool(const QStringList& args, const QByteArray& input = {})
{
    // Runs secret-tool to completion: the input is written and the write channel closed so that a
    // store command reads its secret up to end of input. It waits up to ten seconds, then returns
    // standard output followed by standard error, so the tool's error text also shows up in
    // assertion messages.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), args);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}

class KeyringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the wrapper script sets this variable to yes. Once it is set, a missing service is
        // asserted rather than skipped, so a broken keyring fails the run instead of reading as
        // "no secret".
        if (qEnvironmentVariable("BURROW_TEST_KEYRING") != QStringLiteral("yes"))
            GTEST_SKIP() << "run through tests/support/run-with-keyring.sh";
        ASSERT_TRUE(KeyringItem::isServiceAvailable());
    }
};

} // namespace

TEST_F(KeyringTest, PasswordItemsAreSharedWithOtherPrograms)
{
    // A server, port and user describe an item. A new item has no secret until setPassword stores
    // one.
    const auto item = KeyringItem::forServer(QStringLiteral("db.example.org"), 2222, QStringLiteral("me"));
    ASSERT_TRUE(item.has_value());
    EXPECT_FALSE(item->password().has_value());
    item->setPassword(QStringLiteral("s3cret pässword"));
    EXPECT_EQ(item->password(), QStringLiteral("s3cret pässword"));

    // This searches by server and user only. The checks then show that the item also carries a
    // label of the form host:port (user), port and protocol attributes, and the NetworkPassword
    // schema.
    const QString seen = secretTool({"search", "--all", "server", "db.example.org", "user", "me"});
    EXPECT_TRUE(seen.contains(QStringLiteral("label = db.example.org:2222 (me)"))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("attribute.port = 2222")));
    EXPECT_TRUE(seen.contains(QStringLiteral("attribute.protocol = ssh")));
    EXPECT_TRUE(seen.contains(QStringLiteral("schema = org.gnome.keyring.NetworkPassword")));

    // Stored by another program with the same attributes: found.
    secretTool({"store", "--label=x", "server", "other", "user", "u", "port", "22", "protocol", "ssh"}, "from outside");
    // secret-tool is given all four attributes (server, user, port and protocol ssh), and
    // forServer for the same server, port and user finds that item.
    EXPECT_EQ(KeyringItem::forServer(QStringLiteral("other"), 22, QStringLiteral("u"))->password(),
              QStringLiteral("from outside"));
}

TEST_F(KeyringTest, StoringOverAnItemKeepsOneItem)
{
    // Storing twice for the same description replaces the secret. The search below counts label
    // lines to prove there is still only one item.
    const auto item = KeyringItem::forServer(QStringLiteral("h1"), 22, QStringLiteral("u"));
    item->setPassword(QStringLiteral("first"));
    item->setPassword(QStringLiteral("second"));
    EXPECT_EQ(item->password(), QStringLiteral("second"));
    EXPECT_EQ(secretTool({"search", "--all", "server", "h1"}).count(QStringLiteral("label = ")), 1);

    // An empty text stores nothing and deletes nothing.
    item->setPassword(QString());
    EXPECT_EQ(item->password(), QStringLiteral("second"));
    // deleteItem reports success both when it removes the item and when no item is left to remove,
    // so absence is not treated as a failure.
    EXPECT_TRUE(item->deleteItem());
    EXPECT_FALSE(item->password().has_value());
    EXPECT_TRUE(item->deleteItem());
}

TEST_F(KeyringTest, DescriptionsThatNameNoItem)
{
    // A null host, user or key name gives no item at all.
    EXPECT_FALSE(KeyringItem::forServer(QString(), 22, QStringLiteral("u")).has_value());
    EXPECT_FALSE(KeyringItem::forServer(QStringLiteral("h"), 22, QString()).has_value());
    EXPECT_FALSE(KeyringItem::forKeyFile(QStringLiteral("/k"), QString(), QStringLiteral("id")).has_value());
    // Empty but non-null strings still give an item, unlike the null QString() cases above.
    // Storing through such an item has no effect, so no secret comes back and no item for h2 shows
    // up in the keyring.
    for (const auto& [server, user] :
         {std::pair{QStringLiteral(""), QStringLiteral("u")}, std::pair{QStringLiteral("h2"), QStringLiteral("")}}) {
        const auto item = KeyringItem::forServer(server, 22, user);
        ASSERT_TRUE(item.has_value());
        item->setPassword(QStringLiteral("x"));
        EXPECT_FALSE(item->password().has_value());
    }
    EXPECT_FALSE(secretTool({"search", "--all", "protocol", "ssh"}).contains(QStringLiteral("h2")));

    auto odd = KeyringItem::forServer(QStringLiteral("h3"), 22, QStringLiteral("u"));
    // With auth method 7 the item stores nothing. deleteItem still reports success, and the
    // keyring holds no item for h3.
    odd->setAuthMethod(7);
    odd->setPassword(QStringLiteral("x"));
    EXPECT_FALSE(odd->password().has_value());
    EXPECT_TRUE(odd->deleteItem());
    EXPECT_FALSE(secretTool({"search", "--all", "server", "h3"}).contains(QStringLiteral("label")));
}

TEST_F(KeyringTest, PortsAreSearchedByTheirLowSixteenBits)
{
    // 65536 + 22 = 65558, which is outside the 16-bit port range.
    const auto big = KeyringItem::forServer(QStringLiteral("h4"), 65536 + 22, QStringLiteral("u"));
    big->setPassword(QStringLiteral("wrapped"));
    // A lookup with port 22 finds the secret stored under port 65558, because the port attribute
    // keeps only the low 16 bits (65558 mod 65536 = 22).
    EXPECT_EQ(KeyringItem::forServer(QStringLiteral("h4"), 22, QStringLiteral("u"))->password(),
              QStringLiteral("wrapped"));
    const QString seen = secretTool({"search", "--all", "server", "h4"});
    // The trailing newline makes the check fail if any more digits follow 22. The label, by
    // contrast, keeps the full number 65558.
    EXPECT_TRUE(seen.contains(QStringLiteral("attribute.port = 22\n"))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("label = h4:65558 (u)")));
}

TEST_F(KeyringTest, PassphrasesAreFoundByKeyIdAndKeepTheirComment)
{
    // The arguments are the key file's path, its name and its key id. Lookup goes by the id, which
    // secret-tool sees as the account attribute.
    const auto original =
        KeyringItem::forKeyFile(QStringLiteral("/keys/id_a"), QStringLiteral("id_a"), QStringLiteral("abc123"));
    original->setPassword(QStringLiteral("phrase one"));
    // After a rename the same key has another path and name.
    const auto renamed =
        KeyringItem::forKeyFile(QStringLiteral("/keys/work"), QStringLiteral("work"), QStringLiteral("abc123"));
    EXPECT_EQ(renamed->password(), QStringLiteral("phrase one"));
    renamed->setPassword(QStringLiteral("phrase two"));
    // After storing through the renamed description there is still one item. Its comment attribute
    // keeps the first path, while its label takes the new name.
    const QString seen = secretTool({"search", "--all", "account", "abc123"});
    EXPECT_EQ(seen.count(QStringLiteral("label = ")), 1) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("attribute.comment = /keys/id_a")));
    EXPECT_TRUE(seen.contains(QStringLiteral("label = work (abc123)")));
    // Both descriptions name the same item, so the first one now reads the new passphrase too.
    EXPECT_EQ(original->password(), QStringLiteral("phrase two"));
}

TEST_F(KeyringTest, LongSecretsComeBackWhole)
{
    QString longSecret;
    // The loop builds 2000 characters cycling a to z, to check that nothing is cut off on the way
    // in or out.
    for (int i = 0; i < 2000; ++i)
        longSecret += QChar(u'a' + i % 26);
    const auto item = KeyringItem::forServer(QStringLiteral("h5"), 22, QStringLiteral("u"));
    item->setPassword(longSecret);
    EXPECT_EQ(item->password(), longSecret);
}

// Storing and deleting touch Burrow's own items only: an item of another program that happens to
// carry the same attributes keeps its secret.
TEST_F(KeyringTest, OtherProgramsItemsAreNeverOverwrittenOrDeleted)
{
    // This is another program's item whose attributes are identical to what forServer uses for
    // this login.
    secretTool({"store", "--label=mail", "server", "shared.example", "user", "me", "port", "22", "protocol", "ssh"},
               "mail secret");
    const auto item = KeyringItem::forServer(QStringLiteral("shared.example"), 22, QStringLiteral("me"));
    item->setPassword(QStringLiteral("burrow secret"));
    EXPECT_EQ(item->password(), QStringLiteral("burrow secret")); // Burrow's own item is found first
    // Deleting removes only Burrow's own item. The lookup then still returns the other program's
    // secret.
    item->deleteItem();
    EXPECT_EQ(secretTool({"lookup", "server", "shared.example", "user", "me"}), QStringLiteral("mail secret"));
}

// A login that some other program asks about (a jump host) has an item of its own, without a port:
// it never answers for, replaces or removes the tunnel's password of the same login, nor they it.
TEST_F(KeyringTest, ALoginWithoutPortIsItsOwnItem)
{
    const auto tunnel = KeyringItem::forServer(QStringLiteral("bastion"), 22, QStringLiteral("me"));
    // The portless login shares host and user with the tunnel. Each reads only its own secret, and
    // deleting the login leaves the tunnel's secret in place.
    const auto login = KeyringItem::forPortlessLogin(QStringLiteral("bastion"), QStringLiteral("me"));
    tunnel->setPassword(QStringLiteral("tunnel secret"));
    EXPECT_FALSE(login->password().has_value());
    login->setPassword(QStringLiteral("jump secret"));
    EXPECT_EQ(tunnel->password(), QStringLiteral("tunnel secret"));
    EXPECT_EQ(login->password(), QStringLiteral("jump secret"));
    // The portless item's label is host (user), with no port.
    EXPECT_TRUE(secretTool({"search", "--all", "server", "bastion", "user", "me"})
                    .contains(QStringLiteral("label = bastion (me)")));
    login->deleteItem();
    EXPECT_EQ(tunnel->password(), QStringLiteral("tunnel secret"));
    EXPECT_FALSE(login->password().has_value());
}
