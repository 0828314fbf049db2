/*
 * Checks how SshCommandLine turns a Tunnel and its SettingsStore into ssh's argument list, the
 * line logged for it, the folder ssh runs in and the environment ssh and its askpass helper get. A
 * fixture builds a password tunnel with one local forwarding and a settings store inside a
 * temporary home. Each test changes a few fields, then compares the list, or the error text that
 * arguments() fills in when it returns no list. Names, jump hosts, key names and paths that a
 * shell or ssh's own %-tokens and option parser could read another way must be refused or quoted.
 * A last test has the real ssh parse several lists with -G.
 */
#include "credentials/AskpassPayload.h"
#include "engine/SshCommandLine.h"
#include "model/SettingsStore.h"
#include "model/SshNames.h"
#include "model/Tunnel.h"
#include "model/TunnelRuntime.h"
#include "platform/Paths.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QProcess>

#include <QFile>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

// Shared by every test here and, through CommandLineOptions, by each parameterised case; each test
// gets a fresh home and store.
class CommandLine : public ::testing::Test
{
protected:
    Tunnel passwordTunnel() const
    {
        Tunnel t;
        t.set(TunnelField::ssh_host, QStringLiteral("host"));
        t.set(TunnelField::ssh_user, QStringLiteral("user"));
        Forwarding f;
        f.set(ForwardingField::port, 15001);
        f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
        f.set(ForwardingField::hostport, 5432);
        t.forwardings() << f;
        return t;
    }

    QStringList args(const Tunnel& t) const
    {
        return SshCommandLine::arguments(t, m_store).value_or(QStringList{"<none>"});
    }

    // Both UserKnownHostsFile and GlobalKnownHostsFile are expected to name this one file, in
    // double quotes, so a home path with spaces stays a single value.
    QString knownHosts() const { return u'"' + m_home.path() + QStringLiteral("/.ssh/known_hosts\""); }

    test::TempHome m_home;
    // Declared after m_home, so the home already exists when its settings path is taken; members
    // are built in declaration order.
    SettingsStore m_store{m_home.file(QStringLiteral("settings.json"))};
};

} // namespace

// The full list for the fixture tunnel, order included: the forwarding comes last and -F names the
// state folder's ssh_config.
TEST_F(CommandLine, NewPasswordTunnelWithOneLocalForwarding)
{
    const QStringList expected{"-2aTN",
                               "user@host",
                               "-p",
                               "22",
                               "-oUserKnownHostsFile=" + knownHosts(),
                               "-oGlobalKnownHostsFile=" + knownHosts(),
                               "-oIdentitiesOnly=yes",
                               "-oLogLevel=DEBUG",
                               "-oConnectionAttempts=1",
                               "-oExitOnForwardFailure=yes",
                               "-oNumberOfPasswordPrompts=1",
                               "-oControlMaster=no",
                               "-oControlPath=none",
                               "-F",
                               m_home.path() + "/.local/state/burrow/ssh_config",
                               "-oPreferredAuthentications=keyboard-interactive,password",
                               "-oPubkeyAuthentication=no",
                               "-oStrictHostKeyChecking=ask",
                               "-oTCPKeepAlive=no",
                               "-oConnectTimeout=15",
                               "-oServerAliveCountMax=3",
                               "-oServerAliveInterval=8",
                               "-L",
                               "127.0.0.1:15001:127.0.0.1:5432"};
    const Tunnel t = passwordTunnel();
    EXPECT_EQ(args(t), expected);
    // 24 is the size of the expected list above, so this count fails on its own if an argument is
    // added or lost.
    EXPECT_EQ(args(t).size(), 24);
    // The log line is the binary's path, one space, then the arguments joined by spaces with no
    // quoting beyond what the arguments already carry.
    EXPECT_EQ(SshCommandLine::forLog(t, m_store), QStringLiteral("/usr/bin/ssh ") + expected.join(u' '));
    // Building the list also makes ~/.ssh in the home, where the known-hosts file named in the
    // list will go.
    EXPECT_TRUE(QFileInfo(m_home.path() + QStringLiteral("/.ssh")).isDir());
}

// One parameterised case: change is applied to a fresh fixture tunnel, each present entry must be
// a whole argument of the list and no absent entry may be; matching is per argument, so "host"
// does not match "user@host".
struct OptionCase
{
    const char* name;
    std::function<void(Tunnel&)> change;
    QStringList present;
    QStringList absent;
};

class CommandLineOptions : public CommandLine, public ::testing::WithParamInterface<OptionCase>
{};

// Runs one OptionCase: builds the list after the change and reports the full list alongside any
// missing or unwanted argument.
TEST_P(CommandLineOptions, FollowTheSettings)
{
    Tunnel t = passwordTunnel();
    GetParam().change(t);
    const QStringList list = args(t);
    for (const QString& a : GetParam().present)
        EXPECT_TRUE(list.contains(a)) << a.toStdString() << " missing from " << list.join(u' ').toStdString();
    for (const QString& a : GetParam().absent)
        EXPECT_FALSE(list.contains(a)) << a.toStdString() << " in " << list.join(u' ').toStdString();
}

// Each case is named after its name field by the lambda at the end, so a failure names the setting
// that went wrong.
INSTANTIATE_TEST_SUITE_P(
    Settings, CommandLineOptions,
    ::testing::Values(
        OptionCase{"absent_booleans_read_false",
                   [](Tunnel& x) {
                       // Cleared booleans read as false: both checks become "no", where the
                       // fixture's defaults gave StrictHostKeyChecking=ask.
                       x.clear(TunnelField::check_host_ip);
                       x.clear(TunnelField::strict_hostkey_checking);
                   },
                   {"-oCheckHostIP=no", "-oStrictHostKeyChecking=no"},
                   {"-oStrictHostKeyChecking=ask"}},
        OptionCase{"switched_on",
                   [](Tunnel& x) {
                       x.set(TunnelField::compression, true);
                       x.set(TunnelField::gateway_ports, true);
                       x.set(TunnelField::no_host_auth_localhost, true);
                       x.set(TunnelField::tcp_keepalive, true);
                   },
                   {"-oCompression=yes", "-oGatewayPorts=yes", "-oNoHostAuthenticationForLocalhost=yes",
                    "15001:127.0.0.1:5432"},
                   {"-oTCPKeepAlive=no", "127.0.0.1:15001:127.0.0.1:5432"}},
        OptionCase{"address_family_absent_is_ipv4",
                   [](Tunnel& x) { x.clear(TunnelField::address_family); },
                   {"-oAddressFamily=inet"},
                   {}},
        OptionCase{"address_family_ipv6",
                   [](Tunnel& x) { x.set(TunnelField::address_family, 1); },
                   {"-oAddressFamily=inet6"},
                   {"-oAddressFamily=inet"}},
        OptionCase{"address_family_any",
                   [](Tunnel& x) { x.set(TunnelField::address_family, 2); },
                   {},
                   {"-oAddressFamily=inet", "-oAddressFamily=inet6"}},
        OptionCase{"zero_timeouts_pass_nothing",
                   [](Tunnel& x) {
                       // A zero or absent time-out or keep-alive setting leaves its option out
                       // rather than passing 0, so ssh keeps its own default.
                       x.set(TunnelField::connect_timeout, 0);
                       x.clear(TunnelField::server_alive_count_max);
                       x.set(TunnelField::server_alive_interval, 0);
                   },
                   {},
                   {"-oConnectTimeout=0", "-oConnectTimeout=15", "-oServerAliveCountMax=3", "-oServerAliveInterval=8"}},
        OptionCase{"host_based",
                   [](Tunnel& x) { x.set(TunnelField::auth_method, 2); },
                   {"-oEnableSSHKeysign=yes", "-oHostbasedAuthentication=yes", "-oPreferredAuthentications=hostbased"},
                   {"-oPubkeyAuthentication=no"}},
        OptionCase{"unknown_method_passes_none",
                   [](Tunnel& x) { x.set(TunnelField::auth_method, 9); },
                   {},
                   {"-oPubkeyAuthentication=no", "-oPreferredAuthentications=publickey"}},
        OptionCase{"disabled_forwarding",
                   [](Tunnel& x) { x.forwardings()[0].set(ForwardingField::enabled, false); },
                   {},
                   {"-L"}},
        OptionCase{"no_login_no_port",
                   [](Tunnel& x) {
                       // With no login the destination is the bare host, and with no port no -p is
                       // passed at all.
                       x.clear(TunnelField::ssh_user);
                       x.clear(TunnelField::ssh_port);
                   },
                   {"host"},
                   {"-p", "22", "@host"}},
        // On demand: the local forwarding's connections are handed to ssh through a socket that
        // only this ssh shares (a "%" in its path is no token), its SOCKS listener moves to where
        // Burrow carries that forwarding's connections, a remote forwarding stays as it is.
        OptionCase{"on_demand",
                   [](Tunnel& x) {
                       Forwarding socks;
                       socks.set(ForwardingField::type, Forwarding::Dynamic);
                       socks.set(ForwardingField::port, 1080);
                       Forwarding remote;
                       remote.set(ForwardingField::type, Forwarding::Remote);
                       remote.set(ForwardingField::port, 8080);
                       remote.set(ForwardingField::host, QStringLiteral("localhost"));
                       remote.set(ForwardingField::hostport, 80);
                       x.forwardings() << socks << remote;
                       x.runtime()->setDemandRoute({QStringLiteral("/run/user/1000/burrow%/demand-1.ctl"),
                                                    {{}, QStringLiteral("127.0.0.1:40001"), {}}});
                   },
                   {"-oControlMaster=yes", "-oControlPath=\"/run/user/1000/burrow%%/demand-1.ctl\"",
                    "-oControlPersist=no", "127.0.0.1:40001", "-R", "8080:localhost:80"},
                   {"-L", "-oControlMaster=no", "-oControlPath=none", "127.0.0.1:1080"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Proxy type picks the relay's flag: 1 gives -4 -S with port 0 filled in as 1080, 2 gives -H with
// the given port, 0 or absent give -5 -S, and an unknown 7 gives -S with no version flag; -w 8
// comes first each time.
TEST_F(CommandLine, ProxyArgumentAndVariables)
{
    Tunnel t = passwordTunnel();
    t.set(TunnelField::proxy_command, true);
    t.set(TunnelField::proxy_command_type, 1);
    t.set(TunnelField::proxy_command_host, QStringLiteral("proxy"));
    t.set(TunnelField::proxy_command_port, 0);
    EXPECT_EQ(t.getProxyCommandStr(),
              QStringLiteral("-oProxyCommand=\"/usr/bin/connect-proxy\" -w 8 -4 -S proxy:1080 %h %p"));
    // The ProxyCommand argument sits just before the last two entries, the fixture's -L and its
    // spec.
    EXPECT_EQ(args(t).last(3).first(), t.getProxyCommandStr());

    t.set(TunnelField::proxy_command_type, 2);
    t.set(TunnelField::proxy_command_port, 3128);
    EXPECT_EQ(t.getProxyCommandStr(),
              QStringLiteral("-oProxyCommand=\"/usr/bin/connect-proxy\" -w 8 -H proxy:3128 %h %p"));
    t.set(TunnelField::proxy_command_type, 0);
    EXPECT_TRUE(t.getProxyCommandStr().contains(QStringLiteral(" -5 -S proxy:3128 ")));
    t.clear(TunnelField::proxy_command_type);
    EXPECT_TRUE(t.getProxyCommandStr().contains(QStringLiteral(" -5 -S proxy:3128 ")));
    t.set(TunnelField::proxy_command_type, 7);
    EXPECT_TRUE(t.getProxyCommandStr().contains(QStringLiteral(" -w 8 -S proxy:3128 ")));

    // Without a host there is no proxy argument, but credentials still go to the environment.
    t.clear(TunnelField::proxy_command_host);
    t.set(TunnelField::proxy_command_auth, true);
    t.set(TunnelField::proxy_command_username, QStringLiteral("pu"));
    // With no proxy host the proxy string is empty and no ProxyCommand option reaches the list at
    // all.
    EXPECT_EQ(t.getProxyCommandStr(), QString());
    EXPECT_FALSE(args(t).join(u' ').contains(QStringLiteral("ProxyCommand")));
    // Proxy login goes to the relay through its environment: HTTP_PROXY_FORCE_AUTH=YES plus
    // CONNECT_USER, and no CONNECT_PASSWORD while the tunnel has none.
    auto env = t.getProxyCommandEnv();
    EXPECT_EQ(env.value(QStringLiteral("HTTP_PROXY_FORCE_AUTH")), QStringLiteral("YES"));
    EXPECT_EQ(env.value(QStringLiteral("CONNECT_USER")), QStringLiteral("pu"));
    EXPECT_FALSE(env.contains(QStringLiteral("CONNECT_PASSWORD")));
    // An empty password set on the tunnel still yields the variable, empty; the "absent" default
    // tells an empty value from a missing one.
    t.set(TunnelField::proxy_command_password, QStringLiteral(""));
    EXPECT_EQ(t.getProxyCommandEnv().value(QStringLiteral("CONNECT_PASSWORD"), QStringLiteral("absent")), QString());
    // With proxy auth off, none of these variables is set, even though the username is still
    // stored.
    t.set(TunnelField::proxy_command_auth, false);
    EXPECT_TRUE(t.getProxyCommandEnv().isEmpty());
}

// Each unbuildable list comes back empty, with one fixed sentence in error naming the reason.
TEST_F(CommandLine, UnbuildableListsSayWhy)
{
    QString error;
    Tunnel t = passwordTunnel();
    // Type 5 is no forwarding type, so the list cannot be built and the log line is only the
    // binary's path and a trailing space.
    t.forwardings()[0].set(ForwardingField::type, 5);
    EXPECT_FALSE(SshCommandLine::arguments(t, m_store, &error).has_value());
    EXPECT_EQ(error, QStringLiteral("Invalid port forwarding type"));
    EXPECT_EQ(SshCommandLine::forLog(t, m_store), QStringLiteral("/usr/bin/ssh "));
    // A disabled forwarding is not checked, so the same bad type no longer stops the list.
    t.forwardings()[0].set(ForwardingField::enabled, false);
    EXPECT_TRUE(SshCommandLine::arguments(t, m_store).has_value());

    Tunnel key = passwordTunnel();
    // Key login whose key id is not among the store's identities has no file to name.
    key.set(TunnelField::auth_method, 1);
    key.set(TunnelField::private_key, QStringLiteral("nope"));
    EXPECT_FALSE(SshCommandLine::arguments(key, m_store, &error).has_value());
    EXPECT_EQ(error, QStringLiteral("Private key not found"));

    Tunnel option = passwordTunnel();
    option.clear(TunnelField::ssh_user);
    // With no login, a host starting with '-' would be the first word after the options and read
    // by ssh as an option of its own.
    option.set(TunnelField::ssh_host, QStringLiteral("-oProxyCommand=touch /tmp/x"));
    EXPECT_FALSE(SshCommandLine::arguments(option, m_store, &error).has_value());
    EXPECT_EQ(error, QStringLiteral("Invalid server or login name"));
}

// Host, login and proxy host reach /bin/sh through the proxy relay's command and ssh's %h/%r in the
// user's own config: anything but a plain name makes the list unbuildable, with its reason.
TEST_F(CommandLine, NamesThatCouldRunACommandAreRefused)
{
    // One field, one value, and the exact error expected, or nullptr when the value must be
    // accepted.
    struct Case
    {
        TunnelField field;
        const char* value;
        const char* error; // nullptr: accepted
    };
    // A bare IPv6 address is refused as proxy host but accepted as ssh host; in brackets it is
    // accepted for the proxy too. A login may hold non-ASCII letters, dots, '+', '-' and '@', but
    // not start with '-'.
    const Case cases[] = {
        {TunnelField::proxy_command_host, "127.0.0.1$(touch /tmp/x)", "Invalid proxy server"},
        {TunnelField::proxy_command_host, "proxy`id`", "Invalid proxy server"},
        {TunnelField::proxy_command_host, "proxy;id", "Invalid proxy server"},
        {TunnelField::proxy_command_host, "proxy\nid", "Invalid proxy server"},
        {TunnelField::proxy_command_host, "-oProxyCommand=id", "Invalid proxy server"},
        {TunnelField::proxy_command_host, "proxy host", "Invalid proxy server"},
        {TunnelField::proxy_command_host, "::1", "Invalid proxy server"}, // unbracketed, the relay misreads it
        {TunnelField::proxy_command_host, "[::1]", nullptr},
        {TunnelField::proxy_command_host, "proxy-1.example.org", nullptr},
        {TunnelField::proxy_command_host, "10.0.0.1", nullptr},
        {TunnelField::ssh_host, "host$(id)", "Invalid server or login name"},
        {TunnelField::ssh_host, "host;id", "Invalid server or login name"},
        {TunnelField::ssh_host, "host\nid", "Invalid server or login name"},
        {TunnelField::ssh_host, "-oProxyCommand=id", "Invalid server or login name"},
        {TunnelField::ssh_host, "my_alias", nullptr},
        {TunnelField::ssh_host, "::1", nullptr},
        {TunnelField::ssh_host, "[fe80::1]", nullptr},
        {TunnelField::ssh_user, "me$(id)", "Invalid server or login name"},
        {TunnelField::ssh_user, "me;id", "Invalid server or login name"},
        {TunnelField::ssh_user, "me\nid", "Invalid server or login name"},
        {TunnelField::ssh_user, "-lroot", "Invalid server or login name"},
        {TunnelField::ssh_user, "jürgen.b-2+x@corp", nullptr},
    };
    // Every case starts from a proxy-enabled tunnel with a valid proxy host, so only the field
    // under test can make the list unbuildable.
    for (const Case& c : cases) {
        Tunnel t = passwordTunnel();
        t.set(TunnelField::proxy_command, true);
        t.set(TunnelField::proxy_command_host, QStringLiteral("proxy"));
        t.set(c.field, QString::fromUtf8(c.value));
        QString error;
        const auto list = SshCommandLine::arguments(t, m_store, &error);
        EXPECT_EQ(list.has_value(), c.error == nullptr) << c.value;
        if (c.error) {
            EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.value;
        }
    }
}

// ssh pastes the -F path into the shell command of each jump host's ssh: a state folder whose path
// a shell or ssh's tokens would read otherwise is named from the folder ssh runs in.
TEST_F(CommandLine, BurrowsSshConfigReachesAJumpHostsSshWhateverItsPath)
{
    // The variable is restored after the loop; no ASSERT inside can leave the test early and skip
    // that.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    // Two state folders: a plain one, and one whose path holds a space, $(...), "%h", ';' and
    // quotes.
    for (const QString& state :
         {m_home.file(QStringLiteral("plain")), m_home.file(QStringLiteral("my state $(id) 100%h; 'x'"))}) {
        SCOPED_TRACE(state.toStdString());
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        Tunnel t = passwordTunnel();
        t.set(TunnelField::proxy_jump, QStringLiteral("bastion"));
        const QStringList list = args(t);
        const QString given = list.value(list.indexOf(QStringLiteral("-F")) + 1);
        const QString folder = SshCommandLine::workingDirectory(t);
        const bool plain = state.endsWith(QStringLiteral("plain"));
        // A plain folder's full path goes to -F and workingDirectory() is empty; for the other, -F
        // gets the bare "ssh_config" and workingDirectory() gives the burrow state folder, so ssh
        // started there finds the file by its relative name.
        EXPECT_EQ(given, plain ? state + QStringLiteral("/burrow/ssh_config") : QStringLiteral("ssh_config"));
        EXPECT_EQ(folder, plain ? QString() : state + QStringLiteral("/burrow"));
        // Either way the config file itself is written at its full path.
        EXPECT_TRUE(QFile::exists(state + QStringLiteral("/burrow/ssh_config")));
    }
    qputenv("XDG_STATE_HOME", saved);
}

// Jump hosts reach ssh's command line as ssh's -J syntax only: nothing for a shell or ssh's option
// parser, and never together with the proxy relay.
TEST_F(CommandLine, JumpHostsAreSshSyntaxOnly)
{
    // Each jump value must come back unchanged after -J when accepted, or give "Invalid jump
    // host". Refused: ports 0, 65536, empty or with trailing letters; an unclosed, nested or empty
    // bracket; text after a closing bracket; an empty element; spaces; shell characters; and
    // anything starting with '-', also after a login.
    const struct
    {
        const char* jump;
        bool accepted;
    } cases[] = {
        {"bastion", true},
        {"jump@bastion.example.org:2222", true},
        {"a@one:22,two,me@corp@[fe80::1]:2200", true},
        {"::1", true},
        // As ssh -G prints them: addresses in brackets, with or without a port.
        {"u@[10.0.0.1]:22", true},
        {"[10.0.0.1]", true},
        {"u@[bastion.example]:2200,[::1]", true},
        {"[[::1]]:22", false},
        {"[10.0.0.1;id]:22", false},
        {"[-oProxyCommand=id]", false},
        {"[]:22", false},
        {"bastion$(touch /tmp/x)", false},
        {"bastion;id", false},
        {"bastion\nid", false},
        {"-oProxyCommand=id", false},
        {"me@-oProxyCommand=id", false},
        {"-lroot@bastion", false},
        {"bastion:0", false},
        {"bastion:65536", false},
        {"bastion:22x", false},
        {"bastion:", false},
        {"[::1", false},
        {"[::1]x", false},
        {"one,,two", false},
        {"b a", false},
    };
    for (const auto& c : cases) {
        Tunnel t = passwordTunnel();
        t.set(TunnelField::proxy_jump, QString::fromUtf8(c.jump));
        QString error;
        const auto list = SshCommandLine::arguments(t, m_store, &error);
        ASSERT_EQ(list.has_value(), c.accepted) << c.jump;
        if (c.accepted) {
            const qsizetype at = list->indexOf(QStringLiteral("-J"));
            ASSERT_GE(at, 0) << c.jump;
            EXPECT_EQ(list->value(at + 1), QString::fromUtf8(c.jump));
            // No connect time-out runs while a jump host's question waits for the person.
            EXPECT_FALSE(list->contains(QStringLiteral("-oConnectTimeout=15"))) << c.jump;
        } else {
            EXPECT_EQ(error, QStringLiteral("Invalid jump host")) << c.jump;
        }
    }
    // Jump host and proxy relay together cannot be built, whatever else the tunnel holds.
    Tunnel both = passwordTunnel();
    both.set(TunnelField::proxy_jump, QStringLiteral("bastion"));
    both.set(TunnelField::proxy_command, true);
    both.set(TunnelField::proxy_command_host, QStringLiteral("proxy"));
    QString error;
    EXPECT_FALSE(SshCommandLine::arguments(both, m_store, &error));
    EXPECT_EQ(error, QStringLiteral("Use either a jump host or a proxy, not both"));
    // A tunnel without proxy_jump gets no -J at all.
    EXPECT_FALSE(SshCommandLine::arguments(passwordTunnel(), m_store)->contains(QStringLiteral("-J")));
}

// The relay's path is one word for /bin/sh and no %-token for ssh, whatever folder it is in.
TEST_F(CommandLine, TheRelayPathIsQuotedForTheShell)
{
    // The word is put in double quotes; '$', '`', '"' and '\' get a backslash each, and '%' is
    // doubled for ssh.
    EXPECT_EQ(SshNames::proxyCommandWord(QStringLiteral("/opt/my apps/connect")),
              QStringLiteral("\"/opt/my apps/connect\""));
    EXPECT_EQ(SshNames::proxyCommandWord(QStringLiteral("/opt/$(id)/`x`/\"q\"/100%/\\")),
              QStringLiteral("\"/opt/\\$(id)/\\`x\\`/\\\"q\\\"/100%%/\\\\\""));
    // What /bin/sh makes of it, after ssh turned "%%" back into "%": the path, unchanged.
    const QString path = QStringLiteral("/opt/$(id)/`x`/\"q\"/100%/\\");
    // Undoes what ssh does to "%%", then has /bin/sh print the word with printf %s; the output
    // must be the original path, byte for byte.
    QString word = SshNames::proxyCommandWord(path);
    word.replace(QStringLiteral("%%"), QStringLiteral("%"));
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + word});
    ASSERT_TRUE(sh.waitForFinished(5000));
    EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), path);
}

TEST_F(CommandLine, KeyTunnelUsesTheImportedCopy)
{
    // Identities are stored by key_id; the copy used is ~/.ssh/identities/ followed by the
    // key_name.
    m_store.setIdentities(QJsonArray{QJsonObject{{"key_id", "abc"}, {"key_name", "my key"}}});
    Tunnel t = passwordTunnel();
    t.set(TunnelField::auth_method, 1);
    t.set(TunnelField::private_key, QStringLiteral("abc"));
    const QString path = m_home.path() + QStringLiteral("/.ssh/identities/my key");
    const QStringList list = args(t);
    // The IdentityFile path is quoted and is directly followed by
    // PreferredAuthentications=publickey.
    EXPECT_TRUE(list.contains(QStringLiteral("-oIdentityFile=\"%1\"").arg(path)));
    EXPECT_EQ(list.indexOf(QStringLiteral("-oPreferredAuthentications=publickey")),
              list.indexOf(QStringLiteral("-oIdentityFile=\"%1\"").arg(path)) + 1);

    // A key tunnel's environment carries encrypted key info that decrypts to the copy's path and
    // the key id, and no server info.
    const QProcessEnvironment env = SshCommandLine::environment(t, m_store, QProcessEnvironment());
    EXPECT_FALSE(env.contains(QLatin1StringView(AskpassPayload::serverInfoVariable)));
    const auto fields =
        AskpassPayload::decryptPrivateKeyInfo(env.value(QLatin1StringView(AskpassPayload::privateKeyInfoVariable)));
    EXPECT_EQ(fields.value(QStringLiteral("key_path")), path);
    EXPECT_EQ(fields.value(QStringLiteral("key_id")), QStringLiteral("abc"));
}

// A key an earlier version imported under a name ssh reads otherwise ("%h" expanded, a quote
// stripped) stops with what to do, rather than having ssh read another file.
TEST_F(CommandLine, AKeyNameSshWouldReadOtherwiseStops)
{
    Tunnel t = passwordTunnel();
    t.set(TunnelField::auth_method, 1);
    t.set(TunnelField::private_key, QStringLiteral("abc"));
    // A double quote, "%h" and "${HOME}" in a key name each stop the list with a message that
    // starts by naming the key to rename.
    for (const char* name : {"id \"work\"", "id_%h", "id_${HOME}"}) {
        m_store.setIdentities(QJsonArray{QJsonObject{{"key_id", "abc"}, {"key_name", name}}});
        QString error;
        EXPECT_FALSE(SshCommandLine::arguments(t, m_store, &error).has_value()) << name;
        EXPECT_TRUE(error.startsWith(
            QStringLiteral("Rename the private key “%1” in Preferences: ").arg(QString::fromUtf8(name))))
            << error.toStdString();
    }
}

// The inherited environment keeps DISPLAY and PATH, while HOME, INTERACTION and the askpass
// variables are set over it, stale payload variables are dropped, and fresh server info is
// encrypted for host, port and login.
TEST_F(CommandLine, EnvironmentPrecedence)
{
    Tunnel t = passwordTunnel();
    QProcessEnvironment inherited;
    inherited.insert(QStringLiteral("DISPLAY"), QStringLiteral(":3"));
    inherited.insert(QStringLiteral("SSH_ASKPASS"), QStringLiteral("/usr/lib/ssh/x11-ssh-askpass"));
    inherited.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("never"));
    inherited.insert(QStringLiteral("KESTRELHAVEN_SSH_PRIVATE_KEY_INFO"), QStringLiteral("stale"));
    inherited.insert(QStringLiteral("KESTRELHAVEN_SSH_SERVER_INFO"), QStringLiteral("stale"));
    inherited.insert(QStringLiteral("KESTRELHAVEN_SSH_KEY_TEST_INFO"), QStringLiteral("stale"));
    inherited.insert(QStringLiteral("CONNECT_USER"), QStringLiteral("mine"));
    inherited.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));

    const QProcessEnvironment env = SshCommandLine::environment(t, m_store, inherited);
    EXPECT_EQ(env.value(QStringLiteral("DISPLAY")), QStringLiteral(":3"));
    EXPECT_EQ(env.value(QStringLiteral("PATH")), QStringLiteral("/usr/bin"));
    EXPECT_EQ(env.value(QStringLiteral("HOME")), m_home.path());
    EXPECT_EQ(env.value(QStringLiteral("INTERACTION")), QStringLiteral("1"));
    EXPECT_EQ(env.value(QStringLiteral("SSH_ASKPASS")), Paths::resourceDir() + QStringLiteral("/burrow-askpass"));
    EXPECT_EQ(env.value(QStringLiteral("SSH_ASKPASS_REQUIRE")), QStringLiteral("force"));
    EXPECT_FALSE(env.contains(QStringLiteral("KESTRELHAVEN_SSH_PRIVATE_KEY_INFO")));
    EXPECT_FALSE(env.contains(QStringLiteral("KESTRELHAVEN_SSH_KEY_TEST_INFO")));
    const auto fields = AskpassPayload::decryptServerInfo(env.value(QStringLiteral("KESTRELHAVEN_SSH_SERVER_INFO")));
    EXPECT_EQ(fields.value(QStringLiteral("ssh_host")), QStringLiteral("host"));
    EXPECT_EQ(fields.value(QStringLiteral("ssh_port")), QStringLiteral("22"));
    EXPECT_EQ(fields.value(QStringLiteral("ssh_user")), QStringLiteral("user"));
    EXPECT_FALSE(fields.contains(QLatin1StringView(AskpassPayload::askAgainField)));
    // After the server refused the password, the next run asks the person.
    t.runtime()->noteSecretSent(QStringLiteral("refused"));
    t.runtime()->noteLoginRefused();
    EXPECT_TRUE(
        AskpassPayload::decryptServerInfo(
            SshCommandLine::environment(t, m_store, inherited).value(QStringLiteral("KESTRELHAVEN_SSH_SERVER_INFO")))
            .contains(QLatin1StringView(AskpassPayload::askAgainField)));

    // With nothing inherited, a fixed fallback DISPLAY is filled in.
    const QProcessEnvironment bare = SshCommandLine::environment(t, m_store, QProcessEnvironment());
    EXPECT_EQ(bare.value(QStringLiteral("DISPLAY")), QStringLiteral(":9999"));

    // A proxy login of the tunnel's own is the only one its proxy sees.
    EXPECT_EQ(env.value(QStringLiteral("CONNECT_USER")), QStringLiteral("mine")) << "the tunnel has none";
    // With proxy auth on, the tunnel's username replaces the inherited CONNECT_USER, and the
    // inherited CONNECT_PASSWORD is dropped until the tunnel holds a password of its own.
    inherited.insert(QStringLiteral("CONNECT_PASSWORD"), QStringLiteral("my-other-secret"));
    t.set(TunnelField::proxy_command, true);
    t.set(TunnelField::proxy_command_auth, true);
    t.set(TunnelField::proxy_command_username, QStringLiteral("pu"));
    const QProcessEnvironment proxied = SshCommandLine::environment(t, m_store, inherited);
    EXPECT_EQ(proxied.value(QStringLiteral("CONNECT_USER")), QStringLiteral("pu"));
    EXPECT_FALSE(proxied.contains(QStringLiteral("CONNECT_PASSWORD"))) << "asked for, not taken from elsewhere";
    t.set(TunnelField::proxy_command_password, QStringLiteral("pp"));
    EXPECT_EQ(SshCommandLine::environment(t, m_store, inherited).value(QStringLiteral("CONNECT_PASSWORD")),
              QStringLiteral("pp"));
    t.set(TunnelField::proxy_command, false);

    // Host-based login gets neither the server info nor the key info.
    t.set(TunnelField::auth_method, 2);
    const QProcessEnvironment hostBased = SshCommandLine::environment(t, m_store, inherited);
    EXPECT_FALSE(hostBased.contains(QStringLiteral("KESTRELHAVEN_SSH_SERVER_INFO")));
    EXPECT_FALSE(hostBased.contains(QStringLiteral("KESTRELHAVEN_SSH_PRIVATE_KEY_INFO")));
}

// ssh -G parses every option as it would for a connection, prints the result and exits without
// connecting or resolving anything.
TEST_F(CommandLine, RealSshAcceptsEveryList)
{
    // Skipped, not failed, where no ssh binary is installed at that path.
    if (!QFileInfo(QStringLiteral("/usr/bin/ssh")).isExecutable())
        GTEST_SKIP() << "no /usr/bin/ssh";
    // An identity named "id" lets the key tunnel below build.
    m_store.setIdentities(QJsonArray{QJsonObject{{"key_id", "abc"}, {"key_name", "id"}}});

    std::vector<Tunnel> tunnels;
    Tunnel t = passwordTunnel();
    t.set(TunnelField::ssh_host, QStringLiteral("127.0.0.1"));
    tunnels.push_back(t);
    // One tunnel switching on most settings at once: another port, key login, the proxy relay of
    // type 2, and a remote and a dynamic forwarding next to the local one.
    Tunnel every = t;
    every.set(TunnelField::ssh_port, 2222);
    every.set(TunnelField::auth_method, 1);
    every.set(TunnelField::private_key, QStringLiteral("abc"));
    every.set(TunnelField::check_host_ip, false);
    every.set(TunnelField::compression, true);
    every.set(TunnelField::gateway_ports, true);
    every.set(TunnelField::no_host_auth_localhost, true);
    every.set(TunnelField::tcp_keepalive, true);
    every.set(TunnelField::address_family, 0);
    every.set(TunnelField::proxy_command, true);
    every.set(TunnelField::proxy_command_host, QStringLiteral("127.0.0.1"));
    every.set(TunnelField::proxy_command_type, 2);
    Forwarding remote;
    remote.set(ForwardingField::type, 1);
    remote.set(ForwardingField::port, 15002);
    remote.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
    remote.set(ForwardingField::hostport, 80);
    Forwarding dynamic;
    dynamic.set(ForwardingField::type, 2);
    dynamic.set(ForwardingField::port, 1080);
    every.forwardings() << remote << dynamic;
    tunnels.push_back(every);
    // Host-based login with IPv6, no strict host-key checking and a dynamic forwarding.
    Tunnel hostBased = t;
    hostBased.set(TunnelField::auth_method, 2);
    hostBased.set(TunnelField::address_family, 1);
    hostBased.set(TunnelField::strict_hostkey_checking, false);
    hostBased.forwardings() << dynamic;
    tunnels.push_back(hostBased);
    Tunnel jumped = t;
    // Two hops, the second a bracketed IPv6 address with a port, as ssh -G prints them back.
    jumped.set(TunnelField::proxy_jump, QStringLiteral("jump@127.0.0.1:2222,[::1]:22"));
    tunnels.push_back(jumped);

    for (const Tunnel& tunnel : tunnels) {
        QStringList list = args(tunnel);
        // -G comes first, so ssh only parses and prints; the environment is built with the default
        // inherited one.
        list.prepend(QStringLiteral("-G"));
        QProcess ssh;
        ssh.setProcessEnvironment(SshCommandLine::environment(tunnel, m_store));
        ssh.start(QStringLiteral("/usr/bin/ssh"), list);
        ASSERT_TRUE(ssh.waitForFinished(10000));
        EXPECT_EQ(ssh.exitCode(), 0) << list.join(u' ').toStdString() << "\n"
                                     << ssh.readAllStandardError().toStdString();
        const QByteArray config = ssh.readAllStandardOutput();
        // -G prints lowercase keys and values as ssh holds them: ControlMaster=no shows as
        // "false", and the known-hosts file must start with the test home's path.
        EXPECT_TRUE(config.contains("exitonforwardfailure yes"));
        EXPECT_TRUE(config.contains("controlmaster false"));
        EXPECT_TRUE(config.contains("userknownhostsfile " + QFile::encodeName(m_home.path())));
        // Only the jumped tunnel has proxy_jump, and ssh must print it back unchanged.
        if (tunnel.has(TunnelField::proxy_jump)) {
            EXPECT_TRUE(config.contains("proxyjump jump@127.0.0.1:2222,[::1]:22")) << config.toStdString();
        }
    }
}
