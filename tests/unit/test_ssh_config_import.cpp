// Tunnels from ssh config files, resolved by the real ssh -G.
#include "credentials/PrivateKeyFiles.h"
#include "engine/SshConfigImport.h"
#include "engine/SshConfigReader.h"
#include "model/Tunnel.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

class SshConfigImportTest : public ::testing::Test
{
protected:
    QString write(const QString& name, const QString& text)
    {
        const QString path = m_home.file(QStringLiteral("cfg/") + name);
        EXPECT_TRUE(test::writeFile(path, text.toUtf8()));
        return path;
    }

    QString makeKey(const QString& name, const QString& passphrase = {})
    {
        const QString path = m_home.file(QStringLiteral("keys/") + name);
        EXPECT_TRUE(test::makeKey(path, passphrase)) << path.toStdString();
        return path;
    }

    SshConfigImport::Result import(const QString& text, QList<Tunnel> existing = {},
                                   QHash<QString, ImportedKey> keys = {})
    {
        return SshConfigImport::importFile(write(QStringLiteral("config"), text), existing, keys);
    }

    static const Tunnel* named(const SshConfigImport::Result& r, const QString& name)
    {
        for (const Tunnel& t : r.added) {
            if (t.tunnelName() == name)
                return &t;
        }
        return nullptr;
    }

    // "L 8080 localhost:80" per forward, in the tunnel's order.
    static QStringList forwards(const Tunnel& t)
    {
        QStringList out;
        for (const Forwarding& f : t.forwardings()) {
            const qint64 type = f.integer(ForwardingField::type);
            QString line =
                QStringLiteral("%1 %2").arg(QStringLiteral("LRD")[int(type)]).arg(f.integer(ForwardingField::port));
            if (type != Forwarding::Dynamic)
                line += QStringLiteral(" %1:%2")
                            .arg(f.string(ForwardingField::host))
                            .arg(f.integer(ForwardingField::hostport));
            out << line;
        }
        return out;
    }

    test::TempHome m_home;
};

TEST_F(SshConfigImportTest, EveryForwardFormSshTakesBecomesAForwardOrANote)
{
    const auto r = import(QStringLiteral(R"cfg(# forwards of every form
Host web
  HostName 127.0.0.1
  User alice
  Port 2222
  IdentityFile /nonexistent/key
  LocalForward 8080 localhost:80
  LocalForward 127.0.0.1:8081 10.0.0.1:81
  LocalForward [::1]:8082 [fe80::1]:82
  LocalForward /tmp/web.sock 127.0.0.1:83
  LocalForward 8084 /run/app.sock
  LocalForward 192.168.1.5:8085 a:85
  LocalForward *:8086 a:86
  RemoteForward 9090 localhost:90
  RemoteForward 9091
  RemoteForward 0.0.0.0:9092 b:92
  DynamicForward 1080
  DynamicForward 127.0.0.1:1081
)cfg"));
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.counts.imported, 1);
    const Tunnel* web = named(r, QStringLiteral("web"));
    ASSERT_TRUE(web);
    EXPECT_EQ(web->string(TunnelField::ssh_host), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(web->string(TunnelField::ssh_user), QStringLiteral("alice"));
    EXPECT_EQ(web->integer(TunnelField::ssh_port), 2222);
    EXPECT_EQ(web->integer(TunnelField::auth_method), SshConnection::Password); // the key file is missing
    EXPECT_FALSE(web->boolean(TunnelField::gateway_ports));
    EXPECT_EQ(forwards(*web), (QStringList{"L 8080 localhost:80", "L 8081 10.0.0.1:81", "L 8082 fe80::1:82",
                                           "R 9090 localhost:90", "D 1080", "D 1081"}));
    // Each forward left out is named with its reason; the spurious DynamicForward that ssh -G
    // prints for a forward to a Unix socket is not one of them.
    const QString report = SshConfigImport::reportText(r);
    EXPECT_TRUE(report.startsWith(QStringLiteral("1 tunnel imported."))) << report.toStdString();
    for (const char* left :
         {"LocalForward /tmp/web.sock", "LocalForward 8084 /run/app.sock", "LocalForward [192.168.1.5]:8085",
          "LocalForward [*]:8086", "RemoteForward 9091 [socks]:0", "RemoteForward [0.0.0.0]:9092"})
        EXPECT_TRUE(report.contains(QLatin1StringView(left))) << left << "\n" << report.toStdString();
    EXPECT_EQ(r.notes.size(), 6) << report.toStdString();
}

TEST_F(SshConfigImportTest, AliasesAreResolvedAsSshDoes)
{
    write(QStringLiteral("conf.d/10-db.conf"), QStringLiteral("Host db\n  HostName db.internal\n  LocalForward 5432 "
                                                              "localhost:5432\n"));
    write(QStringLiteral("conf.d/20-cache.conf"), QStringLiteral("Host cache\n  DynamicForward *:1090\n"));
    // Included inside a Host block: for that host alone.
    write(QStringLiteral("inner.conf"), QStringLiteral("LocalForward 4000 localhost:4000\n"));
    const auto r = import(QStringLiteral(R"cfg(Include %1/cfg/conf.d/*.conf
Host *.example.com !bastion other-*
  LocalForward 7000 localhost:7000
Host plain
  HostName example.org
Host = jumped
  HostName 10.1.2.3
  ProxyJump bob@bastion:2200,[::1]:22,dan@10.0.0.1:2201
  LocalForward 3000 localhost:3000
Host plain2
  HostName 10.9.9.9
  Include %1/cfg/inner.conf
Host *
  User carol
  IdentityFile /nonexistent/key
)cfg")
                              .arg(m_home.path()));
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    QStringList names;
    for (const Tunnel& t : r.added)
        names << t.tunnelName();
    // In file order, Include first; patterns are never tunnels, nor hosts without forwards.
    EXPECT_EQ(names, (QStringList{"db", "cache", "jumped", "plain2"}));
    EXPECT_EQ(named(r, "db")->string(TunnelField::ssh_host), QStringLiteral("db.internal"));
    EXPECT_EQ(named(r, "db")->string(TunnelField::ssh_user), QStringLiteral("carol"));
    EXPECT_EQ(named(r, "db")->integer(TunnelField::ssh_port), 22);
    // Every forward asks for every address: the tunnel's gateway ports.
    EXPECT_TRUE(named(r, "cache")->boolean(TunnelField::gateway_ports));
    // As ssh prints it: an IPv4 address in brackets.
    EXPECT_EQ(named(r, "jumped")->string(TunnelField::proxy_jump),
              QStringLiteral("bob@bastion:2200,[::1]:22,dan@[10.0.0.1]:2201"));
    EXPECT_FALSE(named(r, "db")->has(TunnelField::proxy_jump));
    EXPECT_EQ(forwards(*named(r, "plain2")), QStringList{"L 4000 localhost:4000"});
    EXPECT_TRUE(r.notes.contains(QStringLiteral("1 host without forwards left out")))
        << r.notes.join(u'|').toStdString();

    // Imported once: the same names and servers again are existing tunnels.
    const auto again = import(QStringLiteral("Include %1/cfg/conf.d/*.conf\n").arg(m_home.path()), r.added);
    EXPECT_EQ(again.counts.imported, 0);
    EXPECT_EQ(again.counts.existing, 2);
    EXPECT_EQ(SshConfigImport::reportMessage(again), QStringLiteral("Nothing new to import"));
}

TEST_F(SshConfigImportTest, TheFirstIdentityFileThatExistsBecomesTheTunnelsKey)
{
    const QString plain = makeKey(QStringLiteral("id_plain"));
    const QString locked = makeKey(QStringLiteral("id_locked"), QStringLiteral("secret phrase"));
    const auto r = import(QStringLiteral(R"cfg(Host a b
  HostName 127.0.0.1
  IdentityFile /nonexistent/id
  IdentityFile %1
  LocalForward 15001 localhost:1
Host c
  HostName 127.0.0.2
  IdentityFile %2
  LocalForward 15002 localhost:1
Host d
  HostName 127.0.0.3
  IdentityFile /nonexistent/id
  LocalForward 15003 localhost:1
)cfg")
                              .arg(plain, locked));
    ASSERT_EQ(r.counts.imported, 4) << SshConfigImport::reportText(r).toStdString();
    // Two hosts with one key: one copy.
    ASSERT_EQ(r.addedKeys.size(), 2);
    const ImportedKey& plainKey = r.addedKeys[0];
    const ImportedKey& lockedKey = r.addedKeys[1];
    EXPECT_FALSE(plainKey.boolean(PrivateKeyField::encrypted));
    EXPECT_TRUE(lockedKey.boolean(PrivateKeyField::encrypted)); // its passphrase is asked at first use
    EXPECT_TRUE(QFileInfo::exists(plainKey.absolutePath()));
    for (const char* name : {"a", "b"}) {
        EXPECT_EQ(named(r, name)->integer(TunnelField::auth_method), SshConnection::PublicKey);
        EXPECT_EQ(named(r, name)->string(TunnelField::private_key), plainKey.keyId());
    }
    EXPECT_EQ(named(r, "c")->string(TunnelField::private_key), lockedKey.keyId());
    EXPECT_EQ(named(r, "d")->integer(TunnelField::auth_method), SshConnection::Password);

    // A huge file is no key: never read whole nor copied, and said.
    const QString huge = m_home.file(QStringLiteral("keys/huge"));
    QFile sparse(huge);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(2LL * 1024 * 1024 * 1024));
    sparse.close();
    const auto big = import(QStringLiteral("Host h\n  HostName 127.0.0.9\n  IdentityFile %1\n  LocalForward 15009 "
                                           "localhost:1\n")
                                .arg(huge));
    EXPECT_TRUE(big.addedKeys.isEmpty());
    EXPECT_EQ(named(big, "h")->integer(TunnelField::auth_method), SshConnection::Password);
    EXPECT_TRUE(big.notes.join(u'\n').contains(QStringLiteral("larger than 1 MiB")))
        << big.notes.join(u'\n').toStdString();
    EXPECT_FALSE(PrivateKeyFiles::privateKeyFromFile(huge));

    // A key already imported is used as it is, never copied again.
    QHash<QString, ImportedKey> keys{{plainKey.keyId(), plainKey}};
    const auto later = import(QStringLiteral("Host e\n  HostName 127.0.0.5\n  IdentityFile %1\n  LocalForward 15005 "
                                             "localhost:1\n")
                                  .arg(plain),
                              {}, keys);
    EXPECT_TRUE(later.addedKeys.isEmpty());
    EXPECT_EQ(named(later, "e")->string(TunnelField::private_key), plainKey.keyId());
}

TEST_F(SshConfigImportTest, FilesSshRefusesOrThatWouldRunCommandsGiveTheReportsErrorLine)
{
    const QString marker = m_home.file(QStringLiteral("ran"));
    struct Case
    {
        const char* what;
        QString text;
        const char* error;
    } cases[] = {
        {"an unknown option", QStringLiteral("Host x\n  Bogus yes\n  LocalForward 1 a:2\n"),
         "Bad configuration option: bogus"},
        {"a forward without target", QStringLiteral("Host x\n  LocalForward abc\n"), "Missing target argument"},
        {"a Match exec", QStringLiteral("Match exec \"touch %1\"\nHost x\n  LocalForward 1 a:2\n").arg(marker),
         "config line 1: a Match block"},
    };
    for (const Case& c : cases) {
        const auto r = import(c.text);
        EXPECT_TRUE(r.added.isEmpty()) << c.what;
        EXPECT_EQ(SshConfigImport::reportMessage(r), QStringLiteral("Import failed!")) << c.what;
        EXPECT_TRUE(SshConfigImport::reportText(r).contains(QLatin1StringView(c.error)))
            << c.what << ": " << SshConfigImport::reportText(r).toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(marker)) << "ssh -G ran the file's command";
    // ssh's words name the line of the file the person chose, never Burrow's checked copy of it,
    // whichever form they take; an included file's line is named in that file.
    ASSERT_TRUE(test::writeFile(m_home.file(QStringLiteral("cfg/inc.conf")), "  ConnectTimeout xx\n"));
    const struct
    {
        QString text;
        QString said;
    } forms[] = {
        {QStringLiteral("Host x\n  Bogus yes\n"), QStringLiteral("cfg/config: line 2: Bad configuration option")},
        {QStringLiteral("Host x\n  Port abc\n"), QStringLiteral("cfg/config line 2: Bad port 'abc'.")},
        {QStringLiteral("Host x\n  Compression maybe\n"), QStringLiteral("cfg/config line 2: unsupported option")},
        {QStringLiteral("\nHost x\n  HostName \"open\n"), QStringLiteral("cfg/config line 3: invalid quotes")},
        {QStringLiteral("Host x\n  Include %1\n").arg(m_home.file(QStringLiteral("cfg/inc.conf"))),
         QStringLiteral("cfg/inc.conf line 1: invalid time value")},
    };
    for (const auto& form : forms) {
        const auto located = import(form.text);
        EXPECT_TRUE(located.error.startsWith(m_home.file(form.said))) << located.error.toStdString();
        EXPECT_FALSE(located.error.contains(QStringLiteral("burrow-ssh-config"))) << located.error.toStdString();
    }

    // A device is never read (it would never end): refused as the file; as an include, ssh refuses
    // it too, in its own words.
    const auto device = SshConfigImport::importFile(QStringLiteral("/dev/zero"), {}, {});
    EXPECT_TRUE(device.error.contains(QStringLiteral("not a file"))) << device.error.toStdString();
    const auto included = import(QStringLiteral("Include /dev/zero\nHost x\n  LocalForward 15020 a:2\n"));
    EXPECT_TRUE(included.error.contains(QStringLiteral("/dev/zero"))) << included.error.toStdString();

    const auto missing = SshConfigImport::importFile(m_home.file(QStringLiteral("nope")), {}, {});
    EXPECT_TRUE(missing.error.contains(QStringLiteral("nope"))) << missing.error.toStdString();
    // Not a config at all: nothing to import, no crash.
    static const char elf[] = "\x7f"
                              "ELF\x02\x01\x01\0\0\0Host\0\xff\xfe";
    const auto binary = import(QString::fromLatin1(QByteArray(elf, sizeof elf - 1)));
    EXPECT_EQ(binary.counts.imported, 0);
}

// Someone else's file reaches ssh only as the copy Burrow checked: each way a command could still
// run, and each file Burrow cannot follow, refuses the import instead.
TEST_F(SshConfigImportTest, AnotherFileRunsNoCommandWhateverItIncludes)
{
    const QString marker = m_home.file(QStringLiteral("ran"));
    const QByteArray exec = QStringLiteral("Match exec \"touch %1\"\n").arg(marker).toUtf8();
    const QByteArray host = "Host x\n  HostName 127.0.0.1\n  LocalForward 15030 localhost:1\n";

    write(QStringLiteral("big.conf"), QByteArray(5 * 1024 * 1024, '#') + '\n' + exec);
    for (int i = 0; i < 300; ++i)
        write(QStringLiteral("many/%1.conf").arg(i, 3, 10, QLatin1Char('0')), i == 299 ? exec : QByteArray("\n"));
    // ~name/ of an existing user; the test's own account's home is the one it may write in.
    const passwd* me = ::getpwuid(::geteuid());
    QTemporaryFile inUserHome(QFile::decodeName(me->pw_dir) + QStringLiteral("/.burrow-test-XXXXXX"));
    ASSERT_TRUE(inUserHome.open());
    inUserHome.write(exec);
    inUserHome.flush();
    QTemporaryFile inShm(QStringLiteral("/dev/shm/burrow-test-XXXXXX"));
    ASSERT_TRUE(inShm.open());
    inShm.write(exec);
    inShm.flush();
    write(QStringLiteral("deep0.conf"), "Include " + m_home.file(QStringLiteral("cfg/deep0.conf")).toUtf8() + '\n');

    struct Case
    {
        const char* what;
        QByteArray text;
        const char* reason;
    } cases[] = {
        {"an = after exec", QStringLiteral("Match exec=\"touch %1\"\n").arg(marker).toUtf8(), "a Match block"},
        {"a keyword in quotes after =", QStringLiteral(" = \"Match\" exec \"touch %1\"\n").arg(marker).toUtf8(),
         "a Match block"},
        {"an include over 4 MiB", "Include " + m_home.file(QStringLiteral("cfg/big.conf")).toUtf8() + '\n',
         "larger than an ssh config"},
        {"more than 256 files", "Include " + m_home.file(QStringLiteral("cfg/many/*.conf")).toUtf8() + '\n',
         "45 included files were not read"},
        {"~user/",
         QStringLiteral("Include ~%1/%2\n")
             .arg(QFile::decodeName(me->pw_name), QFileInfo(inUserHome.fileName()).fileName())
             .toUtf8(),
         "a Match block"},
        {"/dev/shm", "Include " + inShm.fileName().toUtf8() + '\n', "not a file"},
        {"an include of itself", "Include " + m_home.file(QStringLiteral("cfg/deep0.conf")).toUtf8() + '\n',
         "nested more than 16 deep"},
        {"a Host inside an included file inside a Host block",
         "Host y\n  Include " + m_home.file(QStringLiteral("cfg/host.conf")).toUtf8() + '\n',
         "a Host line in a file included inside a Host block"},
    };
    write(QStringLiteral("host.conf"), host);
    for (const Case& c : cases) {
        const auto r = import(QString::fromUtf8(c.text + host));
        EXPECT_TRUE(r.added.isEmpty()) << c.what;
        EXPECT_EQ(SshConfigImport::reportMessage(r), QStringLiteral("Import failed!")) << c.what;
        EXPECT_TRUE(r.error.contains(QLatin1StringView(c.reason))) << c.what << ": " << r.error.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(marker)) << "ssh -G ran a command of the file";

    // The own config is read by ssh itself: what Burrow could not read for hosts is named.
    const auto own = SshConfigReader::read(
        write(QStringLiteral("own"), "Include " + m_home.file(QStringLiteral("cfg/many/*.conf")) + u'\n'),
        SshConfigReader::Trust::Own);
    EXPECT_TRUE(own.error.isEmpty() && own.refusal.isEmpty());
    EXPECT_TRUE(own.notes.join(u'\n').contains(QStringLiteral("45 included files were not read")))
        << own.notes.join(u'\n').toStdString();
}

TEST_F(SshConfigImportTest, NamesAndValuesThatCouldReachAShellOrAnOptionAreRefused)
{
    const auto r = import(QStringLiteral(R"cfg(Host -oProxyCommand=touch$IFS/tmp/x web;id "a$(id)" b`id`
  HostName 127.0.0.1
  LocalForward 15010 localhost:1
Host evilhost
  HostName 127.0.0.1
  User "-oProxyCommand=x"
  LocalForward 15011 localhost:1
Host evildest
  HostName 127.0.0.1
  LocalForward 15012 $(id):80
  LocalForward 15013 localhost:80
Host eviljump
  HostName 127.0.0.1
  ProxyJump "a;b"
  LocalForward 15014 localhost:1
)cfg"));
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    QStringList names;
    for (const Tunnel& t : r.added)
        names << t.tunnelName();
    // Only the tunnel whose one bad forward is left out remains.
    EXPECT_EQ(names, QStringList{"evildest"});
    EXPECT_EQ(forwards(*named(r, "evildest")), QStringList{"L 15013 localhost:80"});
    EXPECT_EQ(r.counts.malformed, 6) << SshConfigImport::reportText(r).toStdString();
}

} // namespace
