#include "TunnelExchange.h"

#include "platform/AtomicFile.h"
#include "platform/BoundedFile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMultiHash>
#include <QSet>

#include <cmath>
#include <optional>

namespace burrow::TunnelExchange {

QByteArray exportText(const QList<Tunnel>& tunnels)
{
    QJsonArray array;
    for (const Tunnel& tunnel : tunnels)
        array.append(tunnel.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

bool exportToFile(const QString& path, const QList<Tunnel>& tunnels, QString* error)
{
    // The file can hold proxy passwords.
    return AtomicFile::writeNamedFile(path, exportText(tunnels), QFileDevice::ReadOwner | QFileDevice::WriteOwner,
                                      error);
}

namespace {

std::optional<Tunnel> readTunnel(const QJsonValue& value, QString& error)
{
    if (!value.isObject()) {
        error = QCoreApplication::translate("TunnelExchange", "Missing JSON dictionary");
        return std::nullopt;
    }
    return Tunnel::fromJson(value.toObject(), &error);
}

// Why the object's ports cannot be taken, or nothing: every port present must be a whole number
// from 1 to 65535 (0 stands for none, as an absent one), or it would reach ssh as another port.
std::optional<QString> portProblem(const QJsonObject& object)
{
    const auto bad = [](const QJsonValue& value) {
        if (value.isUndefined() || value.isNull())
            return false;
        const double n = value.toDouble(-1);
        // The range first: a cast of 1e20 to an integer would be undefined.
        return !value.isDouble() || !(n >= 0 && n <= 65535) || n != std::floor(n);
    };
    const auto text = [](const QJsonValue& value) {
        return value.isDouble() ? QString::number(value.toDouble(), 'g', 17)
                                : QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
                                      .mid(1)
                                      .chopped(1);
    };
    if (bad(object.value(QStringLiteral("ssh_port"))))
        return QStringLiteral("ssh_port %1").arg(text(object.value(QStringLiteral("ssh_port"))));
    for (const QJsonValue& f : object.value(QStringLiteral("forwardings")).toArray()) {
        for (const char* key : {"port", "hostport"}) {
            const QJsonValue value = f.toObject().value(QLatin1StringView(key));
            if (bad(value))
                return QStringLiteral("forwarding %1 %2").arg(QLatin1StringView(key), text(value));
        }
    }
    return std::nullopt;
}

} // namespace

ReadResult readFile(const QString& path)
{
    QString error;
    const auto bytes = BoundedFile::read(path, maxFileSize, &error);
    if (!bytes) {
        ReadResult unreadable;
        unreadable.error = error;
        unreadable.unreadable = true;
        return unreadable;
    }
    return read(*bytes);
}

ReadResult read(const QByteArray& json)
{
    ReadResult result;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Qt's parser refuses a bare value at the top level; that is valid JSON holding no tunnels.
        if (QJsonDocument::fromJson('[' + json + ']').array().size() == 1)
            return result;
        result.error = QCoreApplication::translate("TunnelExchange", "%1 (at character %2)")
                           .arg(parseError.errorString())
                           .arg(parseError.offset);
        return result;
    }
    if (doc.isObject()) {
        if (const auto problem = portProblem(doc.object())) {
            ++result.outOfRange;
            result.notes << QStringLiteral("“%1”: not imported: %2 is not a port from 1 to 65535")
                                .arg(doc.object().value(QStringLiteral("tunnel_name")).toString(), *problem);
            return result;
        }
        if (auto tunnel = readTunnel(doc.object(), result.error))
            result.tunnels.append(*tunnel);
        return result;
    }
    if (!doc.isArray())
        return result;
    for (const QJsonValue& element : doc.array()) {
        // A port that is not one: the tunnel is left out and named, the rest is read.
        if (const auto problem = element.isObject() ? portProblem(element.toObject()) : std::nullopt) {
            ++result.outOfRange;
            result.notes << QStringLiteral("“%1”: not imported: %2 is not a port from 1 to 65535")
                                .arg(element.toObject().value(QStringLiteral("tunnel_name")).toString(), *problem);
            continue;
        }
        auto tunnel = readTunnel(element, result.error);
        if (!tunnel) {
            result.tunnels.clear();
            return result;
        }
        result.tunnels.append(*tunnel);
    }
    return result;
}

ImportCounts classify(QList<Tunnel>& list, const QList<Tunnel>& read)
{
    // Tunnels by the hash of what equality compares: each read tunnel is compared with the few of
    // the same hash, not with the whole list.
    QMultiHash<size_t, qsizetype> byHash;
    byHash.reserve(list.size() + read.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        byHash.insert(list[i].settingsHash(), i);
    // Tunnels added under another name, as the file had them: the file's duplicate of one is there.
    QHash<qsizetype, Tunnel> asRead;
    const auto contains = [&](const Tunnel& tunnel, size_t hash) {
        for (auto it = byHash.constFind(hash); it != byHash.cend() && it.key() == hash; ++it) {
            const auto original = asRead.constFind(it.value());
            if ((original != asRead.cend() ? *original : list[it.value()]) == tunnel)
                return true;
        }
        return false;
    };

    // A name picks one tunnel (`burrow up NAME`): a new tunnel whose name is taken gets the first
    // free "NAME 2", "NAME 3", and the report says so.
    QSet<QString> names;
    names.reserve(list.size() + read.size());
    for (const Tunnel& t : std::as_const(list))
        names.insert(t.tunnelName());
    const auto freeName = [&names](const QString& name) {
        for (int n = 2;; ++n) {
            const QString candidate = QStringLiteral("%1 %2").arg(name).arg(n);
            if (!names.contains(candidate))
                return candidate;
        }
    };

    // Imported before under a free name: the same file imported again brings nothing new.
    const auto thereRenamed = [&](const Tunnel& tunnel) {
        if (!names.contains(tunnel.tunnelName()))
            return false;
        Tunnel renamed = tunnel;
        for (int n = 2;; ++n) {
            const QString candidate = QStringLiteral("%1 %2").arg(tunnel.tunnelName()).arg(n);
            if (!names.contains(candidate))
                return false;
            renamed.set(TunnelField::tunnel_name, candidate);
            if (contains(renamed, renamed.settingsHash()))
                return true;
        }
    };

    ImportCounts counts;
    for (const Tunnel& tunnel : read) {
        const size_t hash = tunnel.settingsHash();
        if (contains(tunnel, hash) || thereRenamed(tunnel)) {
            ++counts.existing;
        } else if (!tunnel.has(TunnelField::tunnel_name) || !tunnel.has(TunnelField::ssh_host)) {
            ++counts.malformed;
        } else {
            list.append(tunnel);
            if (const QString name = tunnel.tunnelName(); names.contains(name)) {
                const QString renamed = freeName(name);
                asRead.insert(list.size() - 1, tunnel);
                list.last().set(TunnelField::tunnel_name, renamed);
                counts.notes << QCoreApplication::translate("TunnelExchange",
                                                            "“%1” was imported as “%2”: another tunnel has that name")
                                    .arg(name, renamed);
            }
            names.insert(list.last().tunnelName());
            byHash.insert(hash, list.size() - 1);
            ++counts.imported;
        }
    }
    return counts;
}

ImportCounts classify(QList<Tunnel>& list, const ReadResult& read)
{
    ImportCounts counts = classify(list, read.tunnels);
    counts.malformed += read.outOfRange;
    counts.notes = read.notes + counts.notes;
    return counts;
}

bool failed(const ImportCounts& counts)
{
    return counts.imported == 0 && (counts.existing == 0 || counts.malformed > 0);
}

QString reportMessage(const TunnelExchange::ImportCounts& counts)
{
    if (counts.imported > 0)
        return QStringLiteral("Imported successfully");
    if (failed(counts))
        return QStringLiteral("Import failed!");
    return QCoreApplication::translate("TunnelExchange", "Nothing new to import");
}

QString reportText(const TunnelExchange::ImportCounts& counts)
{
    const auto count = [](const char* text, int n) {
        return QCoreApplication::translate("TunnelExchange", text, nullptr, n);
    };
    QStringList parts{count(QT_TRANSLATE_N_NOOP("TunnelExchange", "%n tunnel(s) imported"), counts.imported)};
    if (counts.existing > 0)
        parts << count(QT_TRANSLATE_N_NOOP("TunnelExchange", "%n already there"), counts.existing);
    if (counts.malformed > 0)
        parts << count(QT_TRANSLATE_N_NOOP("TunnelExchange", "%n malformed"), counts.malformed);
    QStringList lines{parts.join(QStringLiteral(", ")) + u'.'};
    lines << counts.notes;
    return lines.join(u'\n');
}

} // namespace burrow::TunnelExchange
