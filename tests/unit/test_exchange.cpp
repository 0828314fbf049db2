/*
 * Tests for exchange files, the settings store and upgrades. TunnelExchange::read parses JSON into
 * tunnels plus an error text, classify merges them into a list while counting imported, existing
 * and malformed entries, and reportText words those counts. TunnelStore saves and loads through
 * SettingsStore, whose changes reach disk only on flush, which is why each store test flushes
 * before opening a second store on the same path. Tests that use the default settings path hold a
 * TempHome, so the file lands in a temporary home.
 */
#include "engine/SshCommandLine.h"
#include "model/SettingsStore.h"
#include "model/TunnelExchange.h"
#include "model/TunnelLogger.h"
#include "model/TunnelStore.h"
#include "model/VersionComparator.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace burrow;

namespace {

Tunnel tunnel(const char* name, const char* host)
{
    Tunnel t;
    t.set(TunnelField::tunnel_name, QString::fromUtf8(name));
    t.set(TunnelField::ssh_host, QString::fromUtf8(host));
    Forwarding f;
    f.set(ForwardingField::port, 15001);
    f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
    f.set(ForwardingField::hostport, 22);
    t.forwardings() << f;
    return t;
}

} // namespace

TEST(Exchange, ExportCarriesSettingsNotIdentity)
{
    Tunnel t = tunnel("db", "db.example.org");
    t.set(TunnelField::fingerprint, QStringLiteral("SHA256:x"));
    t.set(TunnelField::lan_share, true);
    t.set(TunnelField::enable_compression, true);
    // Export leaves out the id, fingerprint and last status, and the old lan_share and
    // enable_compression fields that the upgrade converts away, yet writes retryRemains.
    const QByteArray text = TunnelExchange::exportText({t});
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    ASSERT_TRUE(doc.isArray());
    EXPECT_EQ(doc.array().size(), 1);
    EXPECT_TRUE(text.contains("\n    ")) << "pretty-printed";
    for (const char* key : {"tunnel_id", "fingerprint", "lastStatus", "lan_share", "enable_compression"})
        EXPECT_FALSE(text.contains(key)) << key;
    EXPECT_TRUE(text.contains("\"retryRemains\""));
}

TEST(Exchange, ExportThenImportIntoTheSameListAddsNothing)
{
    test::TempHome home;
    QList<Tunnel> list{tunnel("a", "h1"), tunnel("b", "h2")};
    const QString path = home.file(QStringLiteral("Burrow_exported.json"));
    ASSERT_TRUE(TunnelExchange::exportToFile(path, list));
    // The exported file must be readable by neither group nor others.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    const auto read = TunnelExchange::read(test::readFile(path));
    ASSERT_TRUE(read.error.isEmpty());
    ASSERT_EQ(read.tunnels.size(), 2);
    // classify appends only new tunnels to list and returns the counts; both read tunnels match
    // ones already there, so the list keeps its two.
    const auto counts = TunnelExchange::classify(list, read.tunnels);
    EXPECT_EQ(counts.existing, 2);
    EXPECT_EQ(counts.imported, 0);
    EXPECT_EQ(list.size(), 2);

    QList<Tunnel> empty;
    EXPECT_EQ(TunnelExchange::classify(empty, read.tunnels).imported, 2);
    EXPECT_EQ(empty.size(), 2);
    // Into an empty list both come in, each with a new id rather than the original's.
    EXPECT_NE(empty[0].tunnelId(), list[0].tunnelId());
}

TEST(Exchange, ClassificationOfGoodHostlessNamelessAndDuplicates)
{
    const auto read = TunnelExchange::read(R"([
        {"tunnel_name": "good", "ssh_host": "h"},
        {"tunnel_name": "no host"},
        {"tunnel_name": "null host", "ssh_host": null},
        {"ssh_host": "no name"},
        {"tunnel_name": "", "ssh_host": "empty name"},
        {"tunnel_name": "good", "ssh_host": "h"}
    ])");
    ASSERT_TRUE(read.error.isEmpty());
    QList<Tunnel> list;
    // Of six entries, the three missing a host or with a null host or with no usable name count as
    // malformed, the repeated "good" counts as existing, and one nameless entry comes in with an
    // empty name.
    const auto counts = TunnelExchange::classify(list, read.tunnels);
    EXPECT_EQ(counts.imported, 2);
    EXPECT_EQ(counts.malformed, 3);
    EXPECT_EQ(counts.existing, 1);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].tunnelName(), QStringLiteral(""));
}

// A name picks one tunnel: a new tunnel whose name is taken comes in as "web 2" (or the next free
// number), and the report says so; the file's own duplicate of it is still the same tunnel.
TEST(Exchange, ANewTunnelWithATakenNameIsRenamed)
{
    // "web" and "web 2" are taken: the first file entry comes in as "web 3", the second equals it
    // and counts as existing, and the third, with another host, becomes "web 4" because "web 3" is
    // now taken too.
    QList<Tunnel> list{tunnel("web", "h1"), tunnel("web 2", "h2")};
    const auto read = TunnelExchange::read(R"([
        {"tunnel_name": "web", "ssh_host": "other"},
        {"tunnel_name": "web", "ssh_host": "other"},
        {"tunnel_name": "web", "ssh_host": "third"}
    ])");
    const auto counts = TunnelExchange::classify(list, read);
    EXPECT_EQ(counts.imported, 2);
    EXPECT_EQ(counts.existing, 1);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[2].tunnelName(), QStringLiteral("web 3"));
    EXPECT_EQ(list[3].tunnelName(), QStringLiteral("web 4"));
    EXPECT_EQ(TunnelExchange::reportText(counts),
              QStringLiteral("2 tunnels imported, 1 was already there.\n"
                             "“web” was imported as “web 3”: another tunnel has that name\n"
                             "“web” was imported as “web 4”: another tunnel has that name"));
    // The same file again brings nothing new.
    EXPECT_EQ(TunnelExchange::classify(list, read).existing, 3);
    EXPECT_EQ(list.size(), 4);
}

// A port a file gives that is not one never becomes another port (or none): the tunnel is left
// out as malformed and named in the report; the rest of the file is imported.
TEST(Exchange, OutOfRangePortsAreNamedAndLeftOut)
{
    // Each rejected port fails differently: too large, negative, 65536, a fraction, a string, or a
    // forwarding port of 70000; "fine" shows 65535 and a hostport of 0 are accepted.
    const auto read = TunnelExchange::read(R"([
        {"tunnel_name": "huge", "ssh_host": "h", "ssh_port": 1e20},
        {"tunnel_name": "negative", "ssh_host": "h", "ssh_port": -1},
        {"tunnel_name": "above", "ssh_host": "h", "ssh_port": 65536},
        {"tunnel_name": "fraction", "ssh_host": "h", "ssh_port": 22.5},
        {"tunnel_name": "text", "ssh_host": "h", "ssh_port": "22"},
        {"tunnel_name": "forward", "ssh_host": "h", "forwardings": [{"type": 0, "port": 70000, "host": "x", "hostport": 80}]},
        {"tunnel_name": "fine", "ssh_host": "h", "ssh_port": 65535,
         "forwardings": [{"type": 2, "port": 1080, "hostport": 0}]}
    ])");
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    QList<Tunnel> list;
    const auto counts = TunnelExchange::classify(list, read);
    EXPECT_EQ(counts.imported, 1);
    EXPECT_EQ(counts.malformed, 6);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].integer(TunnelField::ssh_port), 65535);
    const QString report = TunnelExchange::reportText(counts);
    EXPECT_TRUE(report.startsWith(QStringLiteral("1 tunnel imported, 6 were malformed.\n"))) << report.toStdString();
    // The report quotes each value as JSON writes it back: 1e20 appears as 1e+20 and the string
    // keeps its quotes.
    for (const char* named :
         {"“huge”: not imported: ssh_port 1e+20", "“negative”: not imported: ssh_port -1",
          "“above”: not imported: ssh_port 65536", "“fraction”: not imported: ssh_port 22.5",
          "“text”: not imported: ssh_port \"22\"", "“forward”: not imported: forwarding port 70000"})
        EXPECT_TRUE(report.contains(QString::fromUtf8(named))) << named << "\n" << report.toStdString();
}

TEST(Exchange, SingleObjectAndDefaults)
{
    // A lone object reads as one tunnel; ssh_port and connect_timeout read as 22 and 15 without
    // being in the file, while retryRemains comes from it.
    const auto one = TunnelExchange::read(R"({"tunnel_name": "x", "ssh_host": "h", "retryRemains": 4})");
    ASSERT_EQ(one.tunnels.size(), 1);
    EXPECT_EQ(one.tunnels[0].integer(TunnelField::ssh_port), 22);
    EXPECT_EQ(one.tunnels[0].integer(TunnelField::connect_timeout), 15);
    EXPECT_EQ(one.tunnels[0].retryRemains(), 4);
    // A null ssh_port leaves the field absent, and the file's tunnel_id is not kept; read returns
    // this entry though it has no name or host, leaving that to classify.
    const auto nullPort = TunnelExchange::read(R"({"ssh_port": null, "tunnel_id": "KEEP-OUT"})");
    ASSERT_EQ(nullPort.tunnels.size(), 1);
    EXPECT_FALSE(nullPort.tunnels[0].has(TunnelField::ssh_port));
    EXPECT_NE(nullPort.tunnels[0].tunnelId(), QStringLiteral("KEEP-OUT"));
}

TEST(Exchange, ErrorsAbandonTheWholeFile)
{
    struct Case
    {
        const char* json;
        const char* error; // nullptr: no error and no tunnels
    };
    // A non-object in the array, or forwardings that are not an array of objects, rejects the
    // whole file with the given message; a top-level string or number gives neither tunnels nor an
    // error.
    const Case cases[] = {
        {R"([{"tunnel_name": "a", "ssh_host": "h"}, 42])", "Missing JSON dictionary"},
        {R"([{"tunnel_name": "a", "ssh_host": "h", "forwardings": "x"}])", "Invalid JSON dictionary"},
        {R"([{"forwardings": [{"port": 1}, true]}])", "Invalid JSON dictionary"},
        {R"("just text")", nullptr},
        {R"(42)", nullptr},
    };
    for (const Case& c : cases) {
        const auto read = TunnelExchange::read(QByteArray(c.json));
        EXPECT_TRUE(read.tunnels.isEmpty()) << c.json;
        EXPECT_EQ(read.error, c.error ? QString::fromUtf8(c.error) : QString()) << c.json;
    }
    // A trailing comma is a JSON syntax error; the test asks for some error text without pinning
    // its wording.
    const auto syntax = TunnelExchange::read(R"([{"tunnel_name": "a",}])");
    EXPECT_TRUE(syntax.tunnels.isEmpty());
    EXPECT_FALSE(syntax.error.isEmpty());
}

TEST(Store, SavesAndReadsTheOrderedList)
{
    test::TempHome home;
    // defaultPath lies under the TempHome, so the store starts with no tunnels.
    SettingsStore store(SettingsStore::defaultPath());
    EXPECT_TRUE(TunnelStore::getAllTunnels(store).isEmpty());
    Tunnel a = tunnel("a", "h1");
    a.set(TunnelField::auth_method, 1);
    const QList<Tunnel> list{a, tunnel("b", "h2"), tunnel("c", "h3")};
    ASSERT_TRUE(TunnelStore::saveTunnels(store, list));
    store.flush();

    // A second store on the same path reads what the flush put on disk, not the first store's
    // memory.
    SettingsStore reread(SettingsStore::defaultPath());
    const QList<Tunnel> back = TunnelStore::getAllTunnels(reread);
    ASSERT_EQ(back.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].tunnelId(), list[i].tunnelId());
        EXPECT_EQ(back[i], list[i]);
    }
    const QJsonObject stored = reread.tunnels().at(0).toObject();
    EXPECT_EQ(stored.value("auth_method").toInt(), 1) << "values as held, not their exchange names";
    EXPECT_FALSE(stored.contains("comment")) << "absent fields are left out, never null";
}

// A field imported as null is absent, and stays absent through the store and through an export
// imported into the same list: the command line does not change with a restart.
TEST(Store, NullStaysAbsentAcrossARestartAndAnExport)
{
    test::TempHome home;
    const auto read = TunnelExchange::read(R"([{"tunnel_name": "n", "ssh_host": "h", "ssh_user": "u",
        "strict_hostkey_checking": null, "ssh_port": null, "connect_timeout": null, "auth_method": null,
        "forwardings": [{"type": 0, "port": 15001, "host": "db", "hostport": 5432, "enabled": null}]}])");
    ASSERT_TRUE(read.error.isEmpty());
    ASSERT_EQ(read.tunnels.size(), 1);
    // A reference into read.tunnels, which stays unchanged for the rest of the test.
    const Tunnel& imported = read.tunnels[0];
    EXPECT_FALSE(imported.has(TunnelField::strict_hostkey_checking));
    EXPECT_FALSE(imported.forwardings()[0].has(ForwardingField::enabled));

    SettingsStore store(SettingsStore::defaultPath());
    ASSERT_TRUE(TunnelStore::saveTunnels(store, read.tunnels));
    store.flush();
    SettingsStore restarted(SettingsStore::defaultPath());
    const QList<Tunnel> again = TunnelStore::getAllTunnels(restarted);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0], imported);
    for (const TunnelField field : {TunnelField::strict_hostkey_checking, TunnelField::ssh_port,
                                    TunnelField::connect_timeout, TunnelField::auth_method})
        EXPECT_FALSE(again[0].has(field)) << static_cast<int>(field);
    EXPECT_FALSE(again[0].forwardings()[0].has(ForwardingField::enabled));
    // The ssh arguments built from the reloaded tunnel and from the imported one must match, so
    // absent fields turn into the same command line either way.
    EXPECT_EQ(SshCommandLine::arguments(again[0], restarted), SshCommandLine::arguments(imported, store));

    QList<Tunnel> list = again;
    // Export, reread and classify against the reloaded list: the absent fields still match, so the
    // tunnel counts as existing and nothing is added.
    const auto counts = TunnelExchange::classify(list, TunnelExchange::read(TunnelExchange::exportText(again)).tunnels);
    EXPECT_EQ(counts.imported, 0);
    EXPECT_EQ(counts.existing, 1);
    EXPECT_EQ(list.size(), 1);
}

// tunnel_id names the log file: one that is not an identity is replaced when the store is read,
// and saved, so the tunnel keeps working and nothing outside the log folder is touched.
TEST(Store, TunnelIdsThatAreNotIdentitiesAreReplaced)
{
    test::TempHome home;
    const QString notes = home.file(QStringLiteral("notes.log"));
    ASSERT_TRUE(test::writeFile(notes, "my notes"));
    SettingsStore store(SettingsStore::defaultPath());
    const QString good = QStringLiteral("0F8C5E2A-1B3D-4C5E-8F90-A1B2C3D4E5F6");
    QJsonArray stored;
    // Four stored ids: a path that climbs out of the log folder, an empty one, a well-formed one
    // and one with a slash; the fifth entry has none. Only good is kept.
    for (const QString& id : {QStringLiteral("../../../../notes"), QString(), good, QStringLiteral("x/y")})
        stored.append(QJsonObject{{"tunnel_id", id}, {"tunnel_name", "t"}, {"ssh_host", "h"}});
    stored.append(QJsonObject{{"tunnel_name", "no id"}, {"ssh_host", "h"}});
    ASSERT_TRUE(store.setTunnels(stored));

    const QList<Tunnel> tunnels = TunnelStore::loadTunnels(store);
    ASSERT_EQ(tunnels.size(), 5);
    EXPECT_EQ(tunnels[2].tunnelId(), good);
    QSet<QString> ids;
    for (const Tunnel& t : tunnels) {
        EXPECT_TRUE(Tunnel::isTunnelId(t.tunnelId())) << t.tunnelId().toStdString();
        ids.insert(t.tunnelId());
        // Logging a line for each tunnel checks that every log path stays inside the logs folder
        // of the temporary home.
        t.logger()->log(QStringLiteral("hello"));
        EXPECT_TRUE(t.logFilePath().startsWith(home.path() + QStringLiteral("/.local/state/burrow/logs/")));
    }
    // Five distinct ids, so no two replacements collided.
    EXPECT_EQ(ids.size(), 5);
    // Saved: the next start reads the same identities.
    store.flush();
    SettingsStore restarted(SettingsStore::defaultPath());
    const QList<Tunnel> again = TunnelStore::getAllTunnels(restarted);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(again[i].tunnelId(), tunnels[i].tunnelId());
    EXPECT_EQ(test::readFile(notes), QByteArray("my notes"));
    // The logger on its own also refuses the climbing id, giving an empty path.
    EXPECT_EQ(TunnelLogger::logFilePath(QStringLiteral("../../../../notes")), QString());
}

TEST(Versions, Comparison)
{
    using VersionComparator::isVersionGreaterThan;
    // Components compare as numbers: 14.06 is above 14.05, 14 and 13.99.99, and above an empty or
    // non-numeric version.
    for (const char* older : {"14.05", "14", "", "13.99.99", "abc"})
        EXPECT_TRUE(isVersionGreaterThan(QStringLiteral("14.06"), QString::fromUtf8(older))) << older;
    for (const char* newer : {"14.06", "14.6", "14.10", "15", "26.12.0", "14.06.0.1"})
        EXPECT_FALSE(isVersionGreaterThan(QStringLiteral("14.06"), QString::fromUtf8(newer))) << newer;
    EXPECT_TRUE(isVersionGreaterThan(QStringLiteral("26.12.0"), QStringLiteral("14.06")));
    EXPECT_FALSE(isVersionGreaterThan(QStringLiteral("1.2.3.9"), QStringLiteral("1.2.3")));
    EXPECT_TRUE(isVersionGreaterThan(QStringLiteral("1.2b.4"), QStringLiteral("1.1.9")));
    EXPECT_TRUE(isVersionGreaterThan(QStringLiteral("0"), QStringLiteral("-1")));
}

class Upgrade : public ::testing::Test
{
protected:
    // Declared before m_store, so HOME already points at the temporary home when the store reads
    // its default path.
    test::TempHome m_home;
    SettingsStore m_store{SettingsStore::defaultPath()};
};

TEST_F(Upgrade, RunsOnOlderVersionsOnly)
{
    // nullptr means the stored version is removed altogether; each older or missing version is
    // upgraded and stamped 26.12.0.
    for (const char* version : std::initializer_list<const char*>{"14.05", "14", nullptr}) {
        if (version)
            m_store.setCurrentVersion(QString::fromUtf8(version));
        else
            m_store.remove(QLatin1StringView("current_version"));
        QList<Tunnel> list;
        EXPECT_TRUE(TunnelStore::upgrade(m_store, list)) << (version ? version : "none");
        EXPECT_EQ(m_store.currentVersion(), QStringLiteral("26.12.0"));
    }
    // 14.06 and anything not below it is left alone: upgrade returns false and the stored version
    // is unchanged.
    for (const char* version : {"14.06", "14.6", "14.10", "15"}) {
        m_store.setCurrentVersion(QString::fromUtf8(version));
        QList<Tunnel> list;
        EXPECT_FALSE(TunnelStore::upgrade(m_store, list)) << version;
        EXPECT_EQ(m_store.currentVersion(), QString::fromUtf8(version));
    }
}

TEST_F(Upgrade, MovesOldFieldsAndGlobalProxy)
{
    // Global proxy settings at store level, which the upgrade moves into each tunnel.
    m_store.setValue(QLatin1StringView("proxy_command"), true);
    m_store.setValue(QLatin1StringView("proxy_command_host"), QStringLiteral("socks.local"));
    m_store.setValue(QLatin1StringView("proxy_command_port"), 1081);
    m_store.setValue(QLatin1StringView("proxy_command_auth"), false);

    Tunnel old;
    old.set(TunnelField::tunnel_type, 1);
    old.set(TunnelField::forward_port, 922);
    old.set(TunnelField::forward_host, QStringLiteral("db"));
    old.set(TunnelField::forward_hostport, 22);
    old.set(TunnelField::lan_share, true);
    old.set(TunnelField::proxy_command_username, QStringLiteral("cleared"));
    Tunnel plain;
    plain.set(TunnelField::enable_compression, true);
    QList<Tunnel> list{old, plain};

    // The old single forwarding fields become one enabled forwarding of type 1, lan_share becomes
    // gateway_ports, and every old field is removed.
    ASSERT_TRUE(TunnelStore::upgrade(m_store, list));
    const Tunnel& a = list[0];
    ASSERT_EQ(a.forwardings().size(), 1);
    const Forwarding& f = a.forwardings()[0];
    EXPECT_EQ(f.integer(ForwardingField::type), 1);
    EXPECT_EQ(f.integer(ForwardingField::port), 922);
    EXPECT_EQ(f.string(ForwardingField::host), QStringLiteral("db"));
    EXPECT_EQ(f.integer(ForwardingField::hostport), 22);
    EXPECT_TRUE(f.isEnabled());
    EXPECT_TRUE(a.boolean(TunnelField::gateway_ports));
    EXPECT_FALSE(a.has(TunnelField::compression)) << "absent enable_compression gives absent compression";
    for (const TunnelField gone :
         {TunnelField::tunnel_type, TunnelField::forward_port, TunnelField::forward_host, TunnelField::forward_hostport,
          TunnelField::lan_share, TunnelField::enable_compression})
        EXPECT_FALSE(a.has(gone));
    EXPECT_TRUE(a.boolean(TunnelField::proxy_command));
    EXPECT_EQ(a.string(TunnelField::proxy_command_host), QStringLiteral("socks.local"));
    EXPECT_EQ(a.integer(TunnelField::proxy_command_port), 1081);
    // The tunnel's own proxy username is gone after the upgrade.
    EXPECT_FALSE(a.has(TunnelField::proxy_command_username));

    const Tunnel& b = list[1];
    EXPECT_TRUE(b.forwardings().isEmpty());
    // A set enable_compression becomes compression, and the plain tunnel also receives the global
    // proxy host.
    EXPECT_TRUE(b.boolean(TunnelField::compression));
    EXPECT_EQ(b.string(TunnelField::proxy_command_host), QStringLiteral("socks.local"));
    // Once copied into the tunnels, the global proxy keys are removed from the store.
    EXPECT_FALSE(m_store.contains(QLatin1StringView("proxy_command_host")));
    EXPECT_FALSE(m_store.contains(QLatin1StringView("proxy_command")));
}

// Converted tunnels, the removal of the global proxy and the version reach the file in one write:
// there is no moment at which the version is set and the tunnels are not converted.
TEST_F(Upgrade, IsSavedInOneWrite)
{
    m_store.setValue(QLatin1StringView("proxy_command_host"), QStringLiteral("socks.local"));
    Tunnel old = tunnel("a", "h");
    old.set(TunnelField::forward_port, 922);
    TunnelStore::saveTunnels(m_store, {old});
    m_store.flush();
    const QString path = SettingsStore::defaultPath();
    // The inode is taken before, so a different inode after the flush shows the file was replaced
    // by a new one rather than rewritten in place.
    struct stat before
    {};
    ::stat(QFile::encodeName(path).constData(), &before);

    SettingsStore restarted(path);
    QList<Tunnel> list = TunnelStore::getAllTunnels(restarted);
    ASSERT_TRUE(TunnelStore::upgrade(restarted, list));
    restarted.flush();
    struct stat after
    {};
    ::stat(QFile::encodeName(path).constData(), &after);
    EXPECT_NE(before.st_ino, after.st_ino);
    // What is on disk now is the whole upgrade, read back as the next start would.
    SettingsStore next(path);
    EXPECT_EQ(next.currentVersion(), QStringLiteral("26.12.0"));
    EXPECT_FALSE(next.contains(QLatin1StringView("proxy_command_host")));
    const QList<Tunnel> stored = TunnelStore::getAllTunnels(next);
    ASSERT_EQ(stored.size(), 1);
    // Two forwardings: the helper's own and the one converted from forward_port.
    EXPECT_EQ(stored[0].forwardings().size(), 2); // its own and the converted one
    EXPECT_EQ(stored[0].string(TunnelField::proxy_command_host), QStringLiteral("socks.local"));
    // A second upgrade on what was stored does nothing, as the version is now current.
    EXPECT_FALSE(TunnelStore::upgrade(next, list));
}

TEST_F(Upgrade, LaterStartsLeavePerTunnelProxySettingsAlone)
{
    QList<Tunnel> list{tunnel("a", "h")};
    // The first upgrade stamps the version, so the per-tunnel proxy settings made afterwards must
    // survive a restart untouched.
    ASSERT_TRUE(TunnelStore::upgrade(m_store, list));
    list[0].set(TunnelField::proxy_command, true);
    list[0].set(TunnelField::proxy_command_host, QStringLiteral("mine"));
    TunnelStore::saveTunnels(m_store, list);
    m_store.flush();

    SettingsStore restarted(SettingsStore::defaultPath());
    QList<Tunnel> again = TunnelStore::getAllTunnels(restarted);
    EXPECT_FALSE(TunnelStore::upgrade(restarted, again));
    EXPECT_EQ(again[0].string(TunnelField::proxy_command_host), QStringLiteral("mine"));
    EXPECT_TRUE(again[0].boolean(TunnelField::proxy_command));
}

// A tunnel's group travels with it through the exchange file; a file without groups (an older
// version's) reads as tunnels without one.
TEST(Exchange, TheGroupTravelsWithItsTunnel)
{
    Tunnel t = tunnel("web", "h1");
    t.set(TunnelField::group, QStringLiteral("eu west"));
    const QByteArray text = TunnelExchange::exportText({t});
    EXPECT_TRUE(text.contains("\"group\": \"eu west\"")) << text.toStdString();
    const auto read = TunnelExchange::read(text);
    ASSERT_EQ(read.tunnels.size(), 1);
    EXPECT_EQ(read.tunnels[0].groupName(), QStringLiteral("eu west"));
    // A file with no group field reads as a tunnel with an empty group name.
    EXPECT_TRUE(TunnelExchange::read(R"([{"tunnel_name": "old", "ssh_host": "h"}])").tunnels[0].groupName().isEmpty());
}
