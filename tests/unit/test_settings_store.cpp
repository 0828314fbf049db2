/*
 * Tests SettingsStore against a throwaway home directory, checking what happens to the settings
 * JSON file as the store reads and writes it. A missing file reads as defaults and is not created.
 * Saves keep unknown keys, use private permissions and replace the file by rename. Unreadable or
 * mis-shaped files are moved aside and never overwritten. Batch folds changes into one write, and
 * background writes land in order and report success or failure through whenWritten and
 * writeFailed.
 */
#include "model/SettingsStore.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <optional>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace burrow;
using burrow::test::readFile;
using burrow::test::writeFile;

namespace {

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits, so a regular file with st_mode 0100600 yields 0600 and a directory with 040700 yields
// 0700.
mode_t modeOf(const QString& path)
{
    struct stat st
    {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// QJsonDocument::fromJson gives a null document on a parse error, and object() on that is empty,
// so a bad file makes later value() lookups fail their expectations rather than crash.
QJsonObject onDisk(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

} // namespace

TEST(SettingsStore, DefaultPathFollowsXdgConfigHome)
{
    test::TempHome home;
    // defaultPath is called after TempHome is constructed, so the expected path is built from the
    // temporary home, not the real one.
    EXPECT_EQ(SettingsStore::defaultPath(), home.path() + QStringLiteral("/.config/burrow/settings.json"));
}

TEST(SettingsStore, MissingFileReadsAsDefaults)
{
    test::TempHome home;
    SettingsStore store(SettingsStore::defaultPath());
    // Every accessor is checked against its empty or false default, so a missing file must leave
    // no field half-set.
    EXPECT_TRUE(store.tunnels().isEmpty());
    EXPECT_TRUE(store.identities().isEmpty());
    EXPECT_FALSE(store.currentVersion().has_value());
    EXPECT_EQ(store.iconMode(), 0);
    EXPECT_FALSE(store.autoLaunch());
    EXPECT_FALSE(store.doNotShowAlertTips());
    EXPECT_TRUE(store.corruptFileKeptAt().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(SettingsStore::defaultPath())) << "reading must not create the file";
}

TEST(SettingsStore, WritesThroughPrivatelyAndKeepsUnknownKeys)
{
    test::TempHome home;
    const QString path = SettingsStore::defaultPath();
    // The nested unknown key tests that structures the store does not model survive a save
    // untouched, while icon_mode checks that known keys are still read.
    ASSERT_TRUE(writeFile(path, R"({"future_key": {"x": [1, 2]}, "icon_mode": 1})"));
    ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755);
    ::chmod(QFile::encodeName(path).constData(), 0644);

    SettingsStore store(path);
    EXPECT_EQ(store.iconMode(), 1);
    ASSERT_TRUE(store.setAutoLaunch(true));
    ASSERT_TRUE(store.setTunnels(QJsonArray{QJsonObject{{"tunnel_id", "A"}}}));
    store.flush();

    const QJsonObject saved = onDisk(path);
    EXPECT_EQ(saved.value("future_key").toObject().value("x").toArray().size(), 2);
    EXPECT_TRUE(saved.value("auto_launch").toBool());
    EXPECT_EQ(saved.value("tunnels").toArray().size(), 1);
    // The file and folder were loosened to 0644 and 0755 first, so these checks prove the store
    // tightens permissions that already exist, not only on creation.
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);

    // A fresh store on the same path must read back what the first one saved.
    SettingsStore again(path);
    EXPECT_TRUE(again.autoLaunch());
    EXPECT_EQ(again.tunnels().size(), 1);
}

TEST(SettingsStore, ReplacesTheFileAtomically)
{
    test::TempHome home;
    const QString path = SettingsStore::defaultPath();
    SettingsStore store(path);
    ASSERT_TRUE(store.setIconMode(1));
    store.flush();
    struct stat before
    {};
    ::stat(QFile::encodeName(path).constData(), &before);
    ASSERT_TRUE(store.setIconMode(0));
    store.flush();
    struct stat after
    {};
    ::stat(QFile::encodeName(path).constData(), &after);
    // A new file renamed over the old one, never rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    // Only settings.json may remain in the folder, so the file written before the rename must not
    // be left behind.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"settings.json"});
}

// Each parameter is the raw content written as the settings file before the store opens it.
class CorruptSettings : public ::testing::TestWithParam<const char*>
{};

TEST_P(CorruptSettings, AreKeptAsideAndNeverOverwritten)
{
    test::TempHome home;
    const QString path = SettingsStore::defaultPath();
    const QByteArray corrupt(GetParam());
    ASSERT_TRUE(writeFile(path, corrupt));

    SettingsStore store(path);
    const QString aside = store.corruptFileKeptAt();
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QStringLiteral("settings.json.corrupt-")));
    // The suffix must be eight digits, a dash, then six digits, ending the name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("corrupt-\\d{8}-\\d{6}$")).match(aside).hasMatch())
        << aside.toStdString();
    // The copy kept aside is byte-for-byte what was on disk.
    EXPECT_EQ(readFile(aside), corrupt);
    EXPECT_TRUE(store.tunnels().isEmpty());

    ASSERT_TRUE(store.setIconMode(1));
    store.flush();
    // Saving after the corrupt load writes a new settings.json and leaves the aside copy
    // unchanged.
    EXPECT_EQ(readFile(aside), corrupt);
    EXPECT_EQ(onDisk(path).value("icon_mode").toInt(), 1);

    // A second corrupt file in the same second gets its own name.
    ASSERT_TRUE(writeFile(path, corrupt));
    SettingsStore second(path);
    EXPECT_NE(second.corruptFileKeptAt(), aside);
    EXPECT_EQ(readFile(second.corruptFileKeptAt()), corrupt);
    EXPECT_EQ(readFile(aside), corrupt);
}

// Valid JSON of a shape this version cannot keep whole counts as unreadable: saving would write
// it back with less in it.
INSTANTIATE_TEST_SUITE_P(Files, CorruptSettings,
                         ::testing::Values("{\"tunnels\": [", "[1, 2]", "", "\xff\xfe garbage",
                                           "{\"tunnels\": {\"tunnel_name\": \"db\"}}", "{\"tunnels\": \"db\"}",
                                           "{\"tunnels\": [{\"tunnel_name\": \"db\"}, 7]}",
                                           "{\"tunnels\": [{\"tunnel_name\": \"db\", \"forwardings\": {\"port\": 1}}]}",
                                           "{\"tunnels\": [{\"tunnel_name\": \"db\", \"forwardings\": [3]}]}",
                                           "{\"identities\": {\"key_id\": \"k\"}}", "{\"identities\": [null]}"));

TEST(SettingsStore, TheReasonIsGivenForAFileKeptAside)
{
    test::TempHome home;
    const QString path = SettingsStore::defaultPath();
    ASSERT_TRUE(writeFile(path, "{\"tunnels\": [{\"tunnel_name\": \"db\"}, \"x\"]}"));
    SettingsStore store(path);
    // Element indices are zero-based: the string "x" is the second element, so the reason names
    // element 1.
    EXPECT_EQ(store.corruptReason(), QStringLiteral("element 1 of \"tunnels\" is not an object"));
}

TEST(SettingsStore, UnreadableFileIsLeftAlone)
{
    test::TempHome home;
    const QString path = SettingsStore::defaultPath();
    // A folder where the file should be cannot be read (even by root) and must not be replaced.
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(writeFile(path + QStringLiteral("/inside"), "keep"));
    SettingsStore store(path);
    // Outside a batch the setter reports false at once here, whereas inside a batch the same
    // folder case is accepted and only fails at finish.
    EXPECT_FALSE(store.setIconMode(1));
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_EQ(readFile(path + QStringLiteral("/inside")), QByteArray("keep"));
}

TEST(SettingsStore, ABatchMakesItsChangesOneWrite)
{
    test::TempHome home;
    const QString path = SettingsStore::defaultPath();
    SettingsStore store(path);
    ASSERT_TRUE(store.setIconMode(1));
    store.flush();
    const QByteArray before = readFile(path);
    {
        SettingsStore::Batch outer(store);
        {
            SettingsStore::Batch inner(store);
            store.setIdentities(QJsonArray{QJsonObject{{"key_id", "K"}}});
            // The inner finish returns true without writing, because the enclosing batch is still
            // open.
            EXPECT_TRUE(inner.finish()) << "an inner batch leaves the write to the outer one";
        }
        store.setTunnels(QJsonArray{QJsonObject{{"tunnel_id", "A"}}});
        EXPECT_EQ(readFile(path), before) << "nothing reaches the file while the batch is open";
        EXPECT_EQ(store.tunnels().size(), 1) << "but the store reads its own changes";
        EXPECT_TRUE(outer.finish());
        // Calling finish again after a successful write returns true and writes nothing.
        EXPECT_TRUE(outer.finish()) << "a second finish writes nothing more";
    }
    // flush waits for the write to complete so the file can be read back.
    store.flush();
    const QJsonObject saved = onDisk(path);
    EXPECT_EQ(saved.value("identities").toArray().size(), 1);
    EXPECT_EQ(saved.value("tunnels").toArray().size(), 1);
}

TEST(SettingsStore, ABatchReportsTheWriteThatFailed)
{
    test::TempHome home;
    const QString path = SettingsStore::defaultPath();
    ASSERT_TRUE(QDir().mkpath(path));
    SettingsStore store(path);
    SettingsStore::Batch batch(store);
    EXPECT_TRUE(store.setIconMode(1)) << "held back, not yet tried";
    // The deferred write is tried at finish, fails on the folder, and the failure shows in both
    // the return value and lastError.
    EXPECT_FALSE(batch.finish());
    EXPECT_FALSE(store.lastError().isEmpty());
}

// Writes happen on the store's own thread: changes made while one is under way all reach the
// file, in order; whoever waits for them hears once they are there, or why they are not.
TEST(SettingsStore, WritesInTheBackgroundInOrderAndTellWhenDone)
{
    test::TempHome home;
    const QString path = SettingsStore::defaultPath();
    SettingsStore store(path);
    QList<Tunnel> tunnels;
    for (int i = 0; i < 2000; ++i) { // a file big enough to be under way as the next change comes
        Tunnel t;
        t.set(TunnelField::tunnel_name, QStringLiteral("t%1").arg(i));
        tunnels << t;
    }
    // setTunnelList takes Tunnel values, whereas setTunnels takes raw JSON objects.
    ASSERT_TRUE(store.setTunnelList(tunnels));
    for (int mode = 0; mode < 50; ++mode) {
        // Changed here while the writer reads the list it was given.
        tunnels[mode].set(TunnelField::tunnel_name, QStringLiteral("renamed"));
        // Each call hands over the list as it stands then: the file must end with entries 0 to 49
        // renamed and entry 50 still "t50".
        ASSERT_TRUE(store.setTunnelList(tunnels));
        // icon_mode runs 0 to 49, so a file showing 49 proves the last change was written after
        // all earlier ones.
        ASSERT_TRUE(store.setIconMode(mode));
    }
    std::optional<QString> told;
    QObject context;
    // The callback receives an empty string on success and the error text on failure; context
    // scopes its lifetime.
    store.whenWritten(&context, [&](const QString& error) { told = error; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.has_value(); }, 20000));
    // value_or("never told") makes a timeout fail this check distinctly from a reported error.
    EXPECT_EQ(told.value_or(QStringLiteral("never told")), QString());
    const QJsonObject saved = onDisk(path);
    EXPECT_EQ(saved.value("icon_mode").toInt(), 49);
    EXPECT_EQ(saved.value("tunnels").toArray().size(), 2000);
    EXPECT_EQ(saved.value("tunnels").toArray().at(49).toObject().value("tunnel_name").toString(), "renamed");
    EXPECT_EQ(saved.value("tunnels").toArray().at(50).toObject().value("tunnel_name").toString(), "t50");
    // Nothing on its way: told at once.
    told.reset();
    store.whenWritten(&context, [&](const QString& error) { told = error; });
    // With no write pending, the callback runs before whenWritten returns, so no wait is needed.
    EXPECT_TRUE(told.has_value());

    // The file turned into a folder under it: the write fails on its way, what is there stays, and
    // both the waiting caller and the signal say why.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(writeFile(path + QStringLiteral("/inside"), "keep"));
    QSignalSpy failed(&store, &SettingsStore::writeFailed);
    told.reset();
    ASSERT_TRUE(store.setIconMode(7));
    store.whenWritten(&context, [&](const QString& error) { told = error; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.has_value(); }, 20000));
    // The error text must name the path that could not be written.
    EXPECT_TRUE(told.value_or(QString()).contains(path)) << told.value_or(QString()).toStdString();
    // writeFailed is emitted exactly once for the failed write.
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(store.lastError(), told.value_or(QString()));
    EXPECT_EQ(readFile(path + QStringLiteral("/inside")), QByteArray("keep"));
    // A caller gone before the write is done hears nothing.
    ASSERT_TRUE(store.setIconMode(8));
    {
        QObject gone;
        // gone is destroyed at the end of this block, before the write finishes, so its callback
        // must never run.
        store.whenWritten(&gone, [&](const QString&) { ADD_FAILURE() << "told a caller that is gone"; });
    }
    // flush drives the pending write to completion, so a callback wrongly kept would fire before
    // the test ends.
    store.flush();
}
