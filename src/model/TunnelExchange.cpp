#include "TunnelExchange.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The file can hold proxy passwords.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(exportText(tunnels));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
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
    ImportCounts counts;
    for (const KHTunnel& tunnel : read) {
        if (list.contains(tunnel)) {
            ++counts.existing;
        } else if (!tunnel.has(TunnelField::tunnel_name) || !tunnel.has(TunnelField::ssh_host)) {
            ++counts.malformed;
        } else {
            list.append(tunnel);
            ++counts.imported;
        }
    }
    return counts;
}

} // namespace burrow::TunnelExchange
