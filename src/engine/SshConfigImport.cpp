/*
 * Turns the forwards in a person's ssh config into tunnels. importFile reads the file through
 * SshConfigReader; for any file but the default one, it writes the flattened copy to a temporary
 * file that ssh gets with -F. For each alias it asks ssh -G for the resolved options, and
 * tunnelFor builds a tunnel from them, with forwardsOf sorting the forwards. keyFor then picks or
 * copies a key from the alias's identity files. The existing list and keys map are local copies
 * that grow alias by alias, and storeKeys must run after a successful import to save the keys in
 * result.addedKeys.
 */
#include "SshConfigImport.h"

#include "SshConfigQuery.h"
#include "SshConfigReader.h"
#include "credentials/PrivateKeyFiles.h"
#include "model/SettingsStore.h"
#include "model/SshNames.h"
#include "platform/BoundedFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <pwd.h>
#include <unistd.h>

namespace burrow::SshConfigImport {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("burrow::SshConfigImport", text);
}

// The effective user's login name from the passwd database, for the %u token; empty when the uid
// has no entry.
QString localUser()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// Only "~" and "~/..." are expanded; "~name/..." stays as it is, is not absolute, and so is
// dropped by tunnelFor's identity file check.
QString expandTilde(const QString& path)
{
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        return SshConfigReader::sshHome() + path.mid(1);
    return path;
}

struct Endpoint
{
    // hasAddress tells "[]:8080" (an address given, and empty, which isEveryAddress takes as every
    // address) from "8080" (no address, taken as loopback).
    QString address; // without brackets; empty when none was given
    bool hasAddress = false;
    QString port; // or a Unix socket path
    bool socket = false;
};

// "8080", "[addr]:8080", "[]:8080" or "/path", as ssh -G writes a forward's ends.
Endpoint endpoint(const QString& text)
{
    // "[::1]:8080" gives close 4, address "::1" and port "8080"; "[]:8080" gives close 1 and an
    // empty address. Text with "[" but no "]:" gets an empty port, which portNumber then rejects.
    Endpoint e;
    if (text.startsWith(u'/')) {
        e.socket = true;
        e.port = text;
    } else if (text.startsWith(u'[')) {
        const qsizetype close = text.lastIndexOf(QStringLiteral("]:"));
        e.hasAddress = true;
        e.address = text.mid(1, close - 1);
        e.port = close > 0 ? text.mid(close + 2) : QString();
    } else {
        e.port = text;
    }
    return e;
}

// Rejects text that is not a number and anything outside 1..65535, so "0" (a port chosen by the
// server) gives nothing.
std::optional<qint64> portNumber(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 1 || n > 65535)
        return std::nullopt;
    return n;
}

// An endpoint with no address counts as loopback, so a bare "8080" stays on loopback.
bool isLoopback(const Endpoint& e)
{
    return !e.hasAddress || e.address == QStringLiteral("localhost") || e.address == QStringLiteral("127.0.0.1") ||
           e.address == QStringLiteral("::1");
}

bool isEveryAddress(const Endpoint& e)
{
    return e.hasAddress && (e.address.isEmpty() || e.address == QStringLiteral("*") ||
                            e.address == QStringLiteral("0.0.0.0") || e.address == QStringLiteral("::"));
}

// ssh's tokens in an IdentityFile that Burrow can know before connecting.
QString expandTokens(const QString& path, const QString& host, const QString& user)
{
    // Copies characters one at a time and replaces %%, %d, %u, %h and %r; a lone "%" at the end is
    // kept as it is. Example: "%d/.ssh/id_%r" with login "deploy" becomes the ssh home followed by
    // "/.ssh/id_deploy". Any other token makes the whole path empty, and tunnelFor drops it. Tilde
    // expansion runs after the tokens are replaced.
    QString out;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] != u'%' || i + 1 == path.size()) {
            out += path[i];
            continue;
        }
        switch (path[++i].unicode()) {
        case u'%':
            out += u'%';
            break;
        case u'd':
            out += SshConfigReader::sshHome();
            break;
        case u'u':
            out += localUser();
            break;
        case u'h':
            out += host;
            break;
        case u'r':
            out += user;
            break;
        default:
            return {}; // a token known only at connection time
        }
    }
    return expandTilde(out);
}

// The forwards the tunnel carries; everyAddress becomes the tunnel's gateway_ports.
struct Forwards
{
    QList<Forwarding> kept;
    bool everyAddress = false;
};

// The forwards of one alias, with a note for each one a tunnel cannot carry.
Forwards forwardsOf(const QString& alias, const QHash<QString, QStringList>& options, QStringList& notes)
{
    // Every forward left out adds one line to notes, naming the alias, the keyword and its value
    // as ssh wrote it.
    const auto skip = [&](const QString& keyword, const QString& value, const QString& why) {
        notes << tr("%1: %2 %3 left out: %4").arg(alias, keyword, value, why);
    };
    // Listeners are collected first and judged together, because the bind address of one local or
    // dynamic forward decides whether the others can be kept.
    struct Listener
    {
        Forwarding forward;
        Endpoint listen;
        QString keyword, value;
        bool onThisMachine; // local and dynamic: they share the tunnel's one choice of bind address
    };
    QList<Listener> listeners;
    QStringList localListens;
    Forwards result;

    // Parses a forward's destination and sets host and hostport on f. When the destination is a
    // socket or is not a host and port, it adds a note and returns false, and the caller drops the
    // forward.
    const auto target = [&](Forwarding& f, const QString& keyword, const QString& value, const QString& text) -> bool {
        const Endpoint to = endpoint(text);
        if (to.socket) {
            skip(keyword, value, tr("Unix sockets are not forwarded by Burrow"));
            return false;
        }
        const auto port = portNumber(to.port);
        if (!SshNames::isHost(to.address) || !port) {
            skip(keyword, value, tr("the destination is not a host and port Burrow takes"));
            return false;
        }
        f.set(ForwardingField::host, to.address);
        f.set(ForwardingField::hostport, *port);
        return true;
    };

    // The options keys are lower case, so each keyword is looked up as keyword.toLower().
    for (const QString& keyword : {QStringLiteral("LocalForward"), QStringLiteral("RemoteForward")}) {
        const bool local = keyword == QStringLiteral("LocalForward");
        for (const QString& value : options.value(keyword.toLower())) {
            const QStringList parts = value.split(u' ', Qt::SkipEmptyParts);
            const Endpoint listen = endpoint(parts.value(0));
            // Every local listen text is recorded before any check, so the later DynamicForward
            // loop can recognise the duplicate that ssh -G writes for a Unix-socket LocalForward.
            if (local)
                localListens << parts.value(0);
            if (listen.socket) {
                skip(keyword, value, tr("Unix sockets are not forwarded by Burrow"));
                continue;
            }
            const auto port = portNumber(listen.port);
            if (!port) {
                skip(keyword, value, tr("the port is chosen by the server or not a port"));
                continue;
            }
            // Remote forwards must bind to loopback on the server; any other address drops the
            // forward.
            if (!local && !isLoopback(listen)) {
                skip(keyword, value, tr("Burrow asks the server to listen on its loopback address only"));
                continue;
            }
            // "[socks]:0" as a RemoteForward's destination is ssh's server-side SOCKS proxy, which
            // has no counterpart here.
            if (!local && parts.value(1) == QStringLiteral("[socks]:0")) {
                skip(keyword, value, tr("the server-side SOCKS proxy is not a forward Burrow has"));
                continue;
            }
            Forwarding f;
            f.set(ForwardingField::type, qint64(local ? Forwarding::Local : Forwarding::Remote));
            f.set(ForwardingField::port, *port);
            if (!target(f, keyword, value, parts.value(1)))
                continue;
            // Remote listeners carry onThisMachine false, so the bind-address rule below always
            // keeps them.
            listeners << Listener{f, listen, keyword, value, local};
        }
    }
    // DynamicForward values have only a listen end, with no destination to check.
    for (const QString& value : options.value(QStringLiteral("dynamicforward"))) {
        // ssh -G lists a LocalForward to a Unix socket a second time as a DynamicForward.
        if (localListens.contains(value))
            continue;
        const Endpoint listen = endpoint(value);
        const auto port = portNumber(listen.port);
        if (listen.socket || !port) {
            skip(QStringLiteral("DynamicForward"), value, tr("the port is not one Burrow can listen on"));
            continue;
        }
        Forwarding f;
        f.set(ForwardingField::type, qint64(Forwarding::Dynamic));
        f.set(ForwardingField::port, *port);
        listeners << Listener{f, listen, QStringLiteral("DynamicForward"), value, true};
    }

    // A tunnel listens on loopback or on every address, all its forwards alike: every address only
    // when every listener asks for it, never widening one that asked for loopback.
    const bool allEvery =
        std::any_of(listeners.cbegin(), listeners.cend(), [](const Listener& l) { return l.onThisMachine; }) &&
        std::all_of(listeners.cbegin(), listeners.cend(),
                    [](const Listener& l) { return !l.onThisMachine || isEveryAddress(l.listen); });
    // Example: LocalForward "[*]:8080" with DynamicForward "1080". The dynamic one has no address,
    // so allEvery is false: the dynamic forward is kept and the local one is noted as
    // every-address. With both on "[*]", both are kept and everyAddress is set. When there are
    // only remote forwards, any_of fails and allEvery is false.
    for (const Listener& l : listeners) {
        if (!l.onThisMachine || allEvery || isLoopback(l.listen))
            result.kept << l.forward;
        else if (isEveryAddress(l.listen))
            skip(l.keyword, l.value, tr("it listens on every address, the host's other forwards on loopback"));
        else
            skip(l.keyword, l.value,
                 tr("Burrow listens on loopback or on every address, not on %1").arg(l.listen.address));
    }
    result.everyAddress = allEvery;
    return result;
}

QString sha1Of(const QString& path)
{
    // Reads at most maxKeyFileSize bytes; gives an empty id when the file cannot be read, which
    // keyFor treats as a file to skip.
    const auto bytes = BoundedFile::read(path, ImportedKey::maxKeyFileSize);
    return bytes ? QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha1).toHex()) : QString();
}

// The key of the first identity file that exists and loads (with or without a passphrase): one
// already imported, or a new copy added to keys and result.
std::optional<QString> keyFor(const QStringList& files, QHash<QString, ImportedKey>& keys, Result& result)
{
    // Files are tried in ssh's order; the first one that yields a key wins, and the rest are not
    // looked at.
    for (const QString& path : files) {
        if (!QFileInfo(path).isFile())
            continue;
        // The size is checked first so a large file gets a note rather than being skipped silently
        // by sha1Of.
        if (QFileInfo(path).size() > ImportedKey::maxKeyFileSize) {
            result.notes << tr("IdentityFile %1 left out: larger than %2, it is no key")
                                .arg(path, BoundedFile::sizeText(ImportedKey::maxKeyFileSize));
            continue;
        }
        const QString id = sha1Of(path);
        if (id.isEmpty())
            continue;
        // The hash of the file's bytes is looked up in keys, so a file whose bytes are already
        // known returns that id without being imported again.
        if (keys.contains(id))
            return id;
        auto key = PrivateKeyFiles::privateKeyFromFile(path);
        if (!key)
            continue;
        const auto test = PrivateKeyFiles::testWithPassphrase(*key, QString());
        // A file that neither loads nor asks for a passphrase has its imported file deleted, and
        // the next candidate is tried.
        if (test != PrivateKeyFiles::KeyLoads && test != PrivateKeyFiles::PassphraseNeeded) {
            PrivateKeyFiles::deleteImportedKeyFile(*key);
            continue;
        }
        // An encrypted key's passphrase is asked at its first use, and may be kept then.
        key->set(PrivateKeyField::encrypted, test == PrivateKeyFiles::PassphraseNeeded);
        key->set(PrivateKeyField::in_keychain, false);
        // When usableKeyName changes the file name, a note gives the name the key got and why.
        if (ImportedKey::usableKeyName(QFileInfo(path).fileName()) != QFileInfo(path).fileName())
            result.notes << tr("IdentityFile %1 imported as “%2”: %3")
                                .arg(path, key->keyName(), ImportedKey::sshNameProblem(QFileInfo(path).fileName()));
        // The key goes into both keys and result.addedKeys; importFile's abandon deletes the files
        // listed in result.addedKeys.
        keys.insert(key->keyId(), *key);
        result.addedKeys << *key;
        return key->keyId();
    }
    return std::nullopt;
}

} // namespace

// forwardsOf runs before the refusals, so notes on dropped forwards come before a refusal note. An
// alias with no forward keyword at all returns with neither tunnel nor malformed set, and
// importFile counts it as without forwards. An alias whose forwards are all dropped is refused
// instead.
Resolved tunnelFor(const QString& alias, const QHash<QString, QStringList>& options)
{
    Resolved r;
    // The first value of an option, or an empty string when ssh gave none.
    const auto first = [&options](const char* key) { return options.value(QLatin1StringView(key)).value(0); };
    const Forwards forwards = forwardsOf(alias, options, r.notes);
    const bool named = !options.value(QStringLiteral("localforward")).isEmpty() ||
                       !options.value(QStringLiteral("remoteforward")).isEmpty() ||
                       !options.value(QStringLiteral("dynamicforward")).isEmpty();
    if (!named)
        return r;

    const QString host = first("hostname");
    const QString user = first("user");
    const auto port = portNumber(first("port"));
    const QString jump = first("proxyjump");
    // Adds the note and sets malformed; the returned Resolved never has a tunnel.
    const auto refuse = [&](const QString& why) {
        r.notes << tr("%1: not imported: %2").arg(alias, why);
        r.malformed = true;
        return r;
    };
    if (!SshNames::isHost(host))
        return refuse(tr("the server “%1” is not a host name or address Burrow takes").arg(host));
    if (!SshNames::isLogin(user))
        return refuse(tr("the login “%1” has characters Burrow does not pass to ssh").arg(user));
    if (!port)
        return refuse(tr("the port is not a number from 1 to 65535"));
    // "none" is accepted and means no jump host; it is not stored on the tunnel.
    if (!jump.isEmpty() && jump != QStringLiteral("none") && !SshNames::isJumpHosts(jump))
        return refuse(tr("the jump hosts “%1” are not in the form user@host:port,... Burrow takes").arg(jump));
    if (forwards.kept.isEmpty())
        return refuse(tr("none of its forwards can be carried"));

    Tunnel tunnel;
    tunnel.set(TunnelField::tunnel_name, alias);
    tunnel.set(TunnelField::ssh_host, host);
    tunnel.set(TunnelField::ssh_user, user);
    tunnel.set(TunnelField::ssh_port, *port);
    // Password is the default; importFile switches the tunnel to PublicKey when keyFor finds a
    // key.
    tunnel.set(TunnelField::auth_method, qint64(SshConnection::Password));
    if (!jump.isEmpty() && jump != QStringLiteral("none"))
        tunnel.set(TunnelField::proxy_jump, jump);
    if (forwards.everyAddress)
        tunnel.set(TunnelField::gateway_ports, true);
    tunnel.setForwardings(forwards.kept);
    const QString proxyCommand = first("proxycommand");
    if (!proxyCommand.isEmpty() && proxyCommand != QStringLiteral("none"))
        r.notes << tr("%1: its ProxyCommand is not carried over; set a proxy or jump host in the editor").arg(alias);
    // "none" and paths that are still relative after expansion (including those with a token only
    // known at connection time) are dropped.
    for (const QString& file : options.value(QStringLiteral("identityfile"))) {
        const QString expanded = file == QStringLiteral("none") ? QString() : expandTokens(file, host, user);
        if (QDir::isAbsolutePath(expanded))
            r.identityFiles << expanded;
    }
    r.tunnel = tunnel;
    return r;
}

QString cancelledError()
{
    return tr("The import was cancelled");
}

// existing and keys are taken by value; they grow during the loop, and the caller's lists are left
// as they were.
Result importFile(const QString& path, QList<Tunnel> existing, QHash<QString, ImportedKey> keys,
                  const Progress& progress)
{
    Result result;
    // The default file is read as every ssh reads it; another one only as the copy Burrow checked.
    const bool ownConfig =
        QFileInfo(path).absoluteFilePath() == QFileInfo(SshConfigReader::defaultConfigPath()).absoluteFilePath();
    const SshConfigReader::Contents contents =
        SshConfigReader::read(path, ownConfig ? SshConfigReader::Trust::Own : SshConfigReader::Trust::Stranger);
    // error is used when the file could not be read; refusal is used when another file could not
    // be checked in full.
    if (!contents.error.isEmpty() || !contents.refusal.isEmpty()) {
        result.error = !contents.error.isEmpty()
                           ? contents.error
                           : tr("Burrow reads another file than your own ~/.ssh/config only when it can check all "
                                "of it: %1")
                                 .arg(contents.refusal);
        return result;
    }
    result.notes << contents.notes;
    // The temporary file stays until importFile returns, for every ssh -G run. For the person's
    // own config it is never opened, and ssh reads the config itself without -F.
    QTemporaryFile flat(QDir::tempPath() + QStringLiteral("/burrow-ssh-config-XXXXXX"));
    if (!ownConfig && (!flat.open() || flat.write(contents.flattened) != contents.flattened.size() || !flat.flush())) {
        result.error = tr("%1 could not be checked: %2").arg(path, flat.errorString());
        return result;
    }
    const QStringList config = ownConfig ? QStringList() : QStringList{QStringLiteral("-F"), flat.fileName()};
    int withoutForwards = 0;
    // Clears the tunnels added so far and deletes the key files copied so far, so a cancelled or
    // failed import leaves nothing behind.
    const auto abandon = [&result](const QString& why) {
        result.error = why;
        result.added.clear();
        for (const ImportedKey& key : std::as_const(result.addedKeys))
            PrivateKeyFiles::deleteImportedKeyFile(key);
        result.addedKeys.clear();
        return result;
    };
    for (qsizetype done = 0; done < contents.aliases.size(); ++done) {
        const QString& alias = contents.aliases[done];
        // progress gets the number of aliases done before each one; returning false abandons the
        // whole import.
        if (progress && !progress(done, contents.aliases.size()))
            return abandon(cancelledError());
        // The alias is checked before it is passed to ssh as an argument.
        if (!SshNames::isHost(alias)) {
            result.notes << tr("%1: not imported: the name has characters Burrow does not pass to ssh").arg(alias);
            ++result.counts.malformed;
            continue;
        }
        // "--" too: an alias is never an option, whatever the file says.
        QString error;
        const auto options = SshConfigQuery::resolve(config + QStringList{QStringLiteral("--"), alias}, 3000, &error);
        // A single failing alias abandons the whole import. originalWords replaces the temporary
        // file's name in ssh's message with the person's file and line.
        if (!options) {
            // A bad line makes ssh refuse the whole file, whichever alias is asked.
            return abandon(error.isEmpty() ? tr("ssh could not read %1").arg(path)
                                           : SshConfigReader::originalWords(error, flat.fileName(), path, contents));
        }
        Resolved resolved = tunnelFor(alias, *options);
        result.notes << resolved.notes;
        if (resolved.malformed) {
            ++result.counts.malformed;
            continue;
        }
        if (!resolved.tunnel) {
            ++withoutForwards;
            continue;
        }
        Tunnel& tunnel = *resolved.tunnel;
        // A tunnel matches an existing one only when both its name and its server are the same.
        // This check runs before keyFor, so no key is copied for a tunnel that is skipped.
        const bool known = std::any_of(existing.cbegin(), existing.cend(), [&tunnel](const Tunnel& t) {
            return t.tunnelName() == tunnel.tunnelName() &&
                   t.string(TunnelField::ssh_host) == tunnel.string(TunnelField::ssh_host);
        });
        if (known) {
            ++result.counts.existing;
            continue;
        }
        if (const auto keyId = keyFor(resolved.identityFiles, keys, result)) {
            tunnel.set(TunnelField::auth_method, qint64(SshConnection::PublicKey));
            tunnel.set(TunnelField::private_key, *keyId);
        }
        // Appending to existing lets the aliases that come later be checked against this tunnel
        // too.
        existing << tunnel;
        result.added << tunnel;
        ++result.counts.imported;
    }
    // One summary note replaces a note for each alias without forwards; %n picks the plural form.
    if (withoutForwards > 0)
        result.notes << QCoreApplication::translate("burrow::SshConfigImport", "%n host(s) without forwards left out",
                                                    nullptr, withoutForwards);
    return result;
}

// All the keys are appended first and the list is saved once; nothing is saved when the import
// copied no keys.
void storeKeys(SettingsStore& store, const Result& result)
{
    if (result.addedKeys.isEmpty())
        return;
    QJsonArray identities = store.identities();
    for (const ImportedKey& key : result.addedKeys)
        identities.append(key.toStored());
    store.setIdentities(identities);
}

QString reportMessage(const Result& result)
{
    // A failed import reports with empty counts, so the message shows the failure rather than
    // partial numbers.
    return result.error.isEmpty() ? TunnelExchange::reportMessage(result.counts)
                                  : TunnelExchange::reportMessage(TunnelExchange::ImportCounts{});
}

QString reportText(const Result& result)
{
    // On failure the report is only the error; otherwise it is the counts line followed by every
    // note.
    if (!result.error.isEmpty())
        return result.error;
    QStringList lines{TunnelExchange::reportText(result.counts)};
    lines << result.notes;
    return lines.join(u'\n');
}

} // namespace burrow::SshConfigImport
