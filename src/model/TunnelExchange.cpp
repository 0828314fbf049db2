#include "TunnelExchange.h"

#include "platform/AtomicFile.h"
#include "platform/BoundedFile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMultiHash>

namespace burrow::TunnelExchange {

QByteArray exportText(const QList<KHTunnel>& tunnels)
{
    QJsonArray array;
    for (const KHTunnel& tunnel : tunnels)
        array.append(tunnel.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

bool exportToFile(const QString& path, const QList<KHTunnel>& tunnels, QString* error)
{
    if (const auto refusal = AtomicFile::refusalToReplace(path)) {
        if (error)
            *error = *refusal;
        return false;
    }
    // The file can hold proxy passwords.
    return AtomicFile::write(path, exportText(tunnels), QFileDevice::ReadOwner | QFileDevice::WriteOwner, error);
}

namespace {

std::optional<KHTunnel> readTunnel(const QJsonValue& value, QString& error)
{
    if (!value.isObject()) {
        error = QCoreApplication::translate("TunnelExchange", "Missing JSON dictionary");
        return std::nullopt;
    }
    return KHTunnel::fromJson(value.toObject(), &error);
}

} // namespace

ReadResult readFile(const QString& path)
{
    QString error;
    const auto bytes = BoundedFile::read(path, maxFileSize, &error);
    if (!bytes)
        return {{}, error, true};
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
        if (auto tunnel = readTunnel(doc.object(), result.error))
            result.tunnels.append(*tunnel);
        return result;
    }
    if (!doc.isArray())
        return result;
    for (const QJsonValue& element : doc.array()) {
        auto tunnel = readTunnel(element, result.error);
        if (!tunnel) {
            result.tunnels.clear();
            return result;
        }
        result.tunnels.append(*tunnel);
    }
    return result;
}

ImportCounts classify(QList<KHTunnel>& list, const QList<KHTunnel>& read)
{
    // Tunnels by the hash of what equality compares: each read tunnel is compared with the few of
    // the same hash, not with the whole list.
    QMultiHash<size_t, qsizetype> byHash;
    byHash.reserve(list.size() + read.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        byHash.insert(list[i].settingsHash(), i);
    const auto contains = [&](const KHTunnel& tunnel, size_t hash) {
        for (auto it = byHash.constFind(hash); it != byHash.cend() && it.key() == hash; ++it) {
            if (list[it.value()] == tunnel)
                return true;
        }
        return false;
    };

    ImportCounts counts;
    for (const KHTunnel& tunnel : read) {
        const size_t hash = tunnel.settingsHash();
        if (contains(tunnel, hash)) {
            ++counts.existing;
        } else if (!tunnel.has(TunnelField::tunnel_name) || !tunnel.has(TunnelField::ssh_host)) {
            ++counts.malformed;
        } else {
            list.append(tunnel);
            byHash.insert(hash, list.size() - 1);
            ++counts.imported;
        }
    }
    return counts;
}

QString reportMessage(const TunnelExchange::ImportCounts& counts)
{
    // The report's words are used as they are, untranslated.
    return counts.imported > 0 ? QStringLiteral("Imported successfully") : QStringLiteral("Import failed!");
}

QString reportText(const TunnelExchange::ImportCounts& counts)
{
    const auto phrase = [](int n, bool zeroIsSingular) {
        return n == 1 || (zeroIsSingular && n == 0) ? QStringLiteral("tunnel is") : QStringLiteral("tunnels are");
    };
    QString text = QStringLiteral("%1 %2 imported").arg(counts.imported).arg(phrase(counts.imported, true));
    if (counts.existing > 0)
        text = QStringLiteral("%1, %2 %3 already exist")
                   .arg(text)
                   .arg(counts.existing)
                   .arg(phrase(counts.existing, false));
    if (counts.malformed > 0)
        text =
            QStringLiteral("%1, %2 %3 malformed").arg(text).arg(counts.malformed).arg(phrase(counts.malformed, false));
    return text + u'.';
}

} // namespace burrow::TunnelExchange
