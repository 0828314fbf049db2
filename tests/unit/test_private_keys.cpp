/*
 * Tests importing, naming, renaming, deleting and passphrase-testing SSH private keys inside a
 * temporary home. Keys are made with ssh-keygen under "src/" and imported into ".ssh/identities".
 * Each copy is named after its source file, numbered on collision, and identified by the SHA-1 of
 * its bytes. Names that would leave the key directory, or that ssh would read differently, are
 * refused or rewritten. The passphrase check is skipped unless the askpass helper is built.
 */
#include "credentials/PrivateKeyFiles.h"
#include "model/ImportedKey.h"
#include "model/SshConnection.h"
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

class PrivateKeys : public ::testing::Test
{
protected:
    // A real key made by ssh-keygen, outside the key directory.
    QString makeKey(const QString& name, const QString& passphrase = {})
    {
        const QString path = m_home.file(QStringLiteral("src/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QProcess keygen;
        // An empty -N value gives a key with no passphrase, which the passphrase cases rely on.
        keygen.start(QStringLiteral("/usr/bin/ssh-keygen"),
                     {"-q", "-t", "ed25519", "-N", passphrase, "-C", "test", "-f", path});
        // These expectations are not fatal, so the path is still returned and later checks report
        // what went wrong.
        EXPECT_TRUE(keygen.waitForFinished(20000));
        EXPECT_EQ(keygen.exitCode(), 0);
        return path;
    }

    ImportedKey import(const QString& path)
    {
        const auto key = PrivateKeyFiles::privateKeyFromFile(path);
        EXPECT_TRUE(key.has_value()) << path.toStdString();
        // A default ImportedKey keeps the test running after a failed import, because the
        // expectation above has already recorded the failure.
        return key.value_or(ImportedKey());
    }

    test::TempHome m_home;
};

mode_t modeOf(const QString& path)
{
    // The struct is zero-filled, so a failed stat reports mode 0.
    struct stat st
    {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Keeps only the permission, setuid, setgid and sticky bits and masks off the file type.
    return st.st_mode & 07777;
}

} // namespace

TEST_F(PrivateKeys, ImportCopiesPrivatelyAndNamesByContent)
{
    const QString source = makeKey(QStringLiteral("id_ed25519"));
    ::chmod(QFile::encodeName(source).constData(), 0644);
    const ImportedKey key = import(source);
    EXPECT_EQ(key.keyName(), QStringLiteral("id_ed25519"));
    EXPECT_EQ(key.string(PrivateKeyField::imported_from), source);
    // The id is the lower-case hex SHA-1 of the file's bytes, 40 characters long, so it depends on
    // content alone.
    EXPECT_EQ(key.keyId(),
              QString::fromLatin1(QCryptographicHash::hash(test::readFile(source), QCryptographicHash::Sha1).toHex()));
    EXPECT_EQ(key.keyId().size(), 40);
    EXPECT_FALSE(key.has(PrivateKeyField::encrypted));
    EXPECT_FALSE(key.has(PrivateKeyField::in_keychain));
    EXPECT_EQ(key.absolutePath(), m_home.path() + QStringLiteral("/.ssh/identities/id_ed25519"));
    EXPECT_EQ(test::readFile(key.absolutePath()), test::readFile(source));
    EXPECT_EQ(modeOf(key.absolutePath()), 0600u);
}

TEST_F(PrivateKeys, TakenNamesGetANumberAndContentGivesTheSameId)
{
    const QString first = makeKey(QStringLiteral("a/id_rsa"));
    QDir().mkpath(m_home.file(QStringLiteral("src/b")));
    const QString copy = m_home.file(QStringLiteral("src/b/id_rsa"));
    QFile::copy(first, copy);
    const ImportedKey one = import(first);
    const ImportedKey two = import(copy);
    // Importing the same file again makes a third copy with the next free number instead of
    // reusing the first.
    const ImportedKey three = import(first);
    EXPECT_EQ(one.keyName(), QStringLiteral("id_rsa"));
    EXPECT_EQ(two.keyName(), QStringLiteral("id_rsa (1)"));
    EXPECT_EQ(three.keyName(), QStringLiteral("id_rsa (2)"));
    EXPECT_EQ(one.keyId(), two.keyId());
    EXPECT_FALSE(PrivateKeyFiles::privateKeyFromFile(m_home.file(QStringLiteral("src/none"))).has_value());
    EXPECT_FALSE(ImportedKey::keyFileExists(QStringLiteral("none")));
}

// ssh strips double quotes from the key's path and expands "%" tokens and "${...}" in it: such a file
// is kept under a name where each is "_", and no key may be renamed to one.
TEST_F(PrivateKeys, NamesSshWouldReadOtherwiseAreMadeUsable)
{
    // Each double quote, "%", "$" and the trailing escape control character becomes "_", while
    // "{HOME}" and the spaces remain.
    const ImportedKey key = import(makeKey(QStringLiteral("id \"work\" %h ${HOME}\x1b")));
    EXPECT_EQ(key.keyName(), QStringLiteral("id _work_ _h _{HOME}_"));
    EXPECT_TRUE(ImportedKey::sshNameProblem(key.keyName()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(key.absolutePath()));
    // Each name has one offending part: a quote, a "%" token, a "${...}" form or a newline.
    for (const char* name : {"a\"b", "a%hb", "a${HOME}", "a\nb"})
        EXPECT_FALSE(ImportedKey::sshNameProblem(QString::fromUtf8(name)).isEmpty()) << name;
    // Spaces, parentheses and "~" raise no problem.
    EXPECT_TRUE(ImportedKey::sshNameProblem(QStringLiteral("work key (1)~")).isEmpty());
}

TEST_F(PrivateKeys, RenameNeverReplacesAFileAndDeleteRemovesIt)
{
    const ImportedKey a = import(makeKey(QStringLiteral("a")));
    const ImportedKey b = import(makeKey(QStringLiteral("b")));
    const QByteArray bBytes = test::readFile(b.absolutePath());
    // Renaming onto an existing key fails and leaves both files as they were.
    EXPECT_FALSE(PrivateKeyFiles::renamePrivateKeyFile(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_EQ(test::readFile(b.absolutePath()), bBytes);
    EXPECT_TRUE(QFileInfo::exists(a.absolutePath()));
    EXPECT_TRUE(PrivateKeyFiles::renamePrivateKeyFile(QStringLiteral("a"), QStringLiteral("work key")));
    EXPECT_FALSE(QFileInfo::exists(a.absolutePath()));
    EXPECT_TRUE(ImportedKey::keyFileExists(QStringLiteral("work key")));
    EXPECT_FALSE(PrivateKeyFiles::renamePrivateKeyFile(QStringLiteral("gone"), QStringLiteral("x")));

    PrivateKeyFiles::deleteImportedKeyFile(b);
    EXPECT_FALSE(QFileInfo::exists(b.absolutePath()));
    PrivateKeyFiles::deleteImportedKeyFile(b); // a second time only logs
}

// Key names come from settings.json too: one that is not a plain file name never moves, opens or
// deletes anything outside the key directory.
TEST_F(PrivateKeys, NamesThatLeaveTheKeyDirectoryAreRefused)
{
    import(makeKey(QStringLiteral("a")));
    const QString outside = m_home.file(QStringLiteral(".ssh/outside"));
    ASSERT_TRUE(test::writeFile(outside, "mine"));
    // Tests the empty name, ".", "..", a parent path, a subdirectory and an absolute path. Each
    // must report a problem and make the rename fail.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../escape"),
                                QStringLiteral("sub/key"), QStringLiteral("/tmp/key")}) {
        EXPECT_FALSE(ImportedKey::keyNameProblem(name).isEmpty()) << name.toStdString();
        EXPECT_FALSE(PrivateKeyFiles::renamePrivateKeyFile(QStringLiteral("a"), name)) << name.toStdString();
    }
    EXPECT_TRUE(ImportedKey::keyFileExists(QStringLiteral("a")));
    EXPECT_FALSE(QFileInfo::exists(m_home.file(QStringLiteral(".ssh/escape"))));
    // The source name is checked too: "../outside" would resolve to the file written above.
    EXPECT_FALSE(PrivateKeyFiles::renamePrivateKeyFile(QStringLiteral("../outside"), QStringLiteral("taken")));
    EXPECT_EQ(ImportedKey::keyNameProblem(QStringLiteral("..")), QStringLiteral("“..” cannot name a private key."));

    ImportedKey stored;
    // A name set directly, as one read from settings would be, bypasses import. absolutePath then
    // gives an empty string, and deleting leaves the outside file alone.
    stored.set(PrivateKeyField::key_name, QStringLiteral("../outside"));
    EXPECT_EQ(stored.absolutePath(), QString());
    PrivateKeyFiles::deleteImportedKeyFile(stored);
    EXPECT_EQ(test::readFile(outside), QByteArray("mine"));
}

TEST_F(PrivateKeys, PassphraseTests)
{
    if (!QFileInfo(SshConnection::askPassAppPath()).isExecutable())
        GTEST_SKIP() << "burrow-askpass is not built";
    const ImportedKey plain = import(makeKey(QStringLiteral("plain")));
    const ImportedKey locked = import(makeKey(QStringLiteral("locked"), QStringLiteral("right horse")));
    struct Case
    {
        const ImportedKey* key;
        QString passphrase;
        PrivateKeyFiles::TestResult expected;
    };
    // A key without a passphrase loads whatever passphrase is given. A locked key loads only with
    // its own; a wrong or empty one reports PassphraseNeeded.
    const Case cases[] = {
        {&plain, QString(), PrivateKeyFiles::KeyLoads},
        {&plain, QStringLiteral("anything"), PrivateKeyFiles::KeyLoads},
        {&locked, QStringLiteral("right horse"), PrivateKeyFiles::KeyLoads},
        {&locked, QStringLiteral("wrong"), PrivateKeyFiles::PassphraseNeeded},
        {&locked, QString(), PrivateKeyFiles::PassphraseNeeded},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrivateKeyFiles::testWithPassphrase(*c.key, c.passphrase), c.expected)
            << c.key->keyName().toStdString() << " with '" << c.passphrase.toStdString() << "'";

    // The passphrase is never an argument of the tool.
    EXPECT_FALSE(PrivateKeyFiles::taskArgs(locked).join(u' ').contains(QStringLiteral("right horse")));
    // The environment built for the tool does not carry the passphrase as plain text either, even
    // though it was given.
    EXPECT_FALSE(PrivateKeyFiles::taskEnv(locked, QStringLiteral("right horse"))
                     .toStringList()
                     .join(u' ')
                     .contains(QStringLiteral("right horse")));

    // With the file gone the result is KeyFileMissing. Garbage written with owner-only permissions
    // then gives TestFailed, so only the content is at fault.
    QFile::remove(plain.absolutePath());
    EXPECT_EQ(PrivateKeyFiles::testWithPassphrase(plain, QString()), PrivateKeyFiles::KeyFileMissing);
    test::writeFile(plain.absolutePath(), "not a key\n");
    QFile::setPermissions(plain.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(PrivateKeyFiles::testWithPassphrase(plain, QString()), PrivateKeyFiles::TestFailed);
}
