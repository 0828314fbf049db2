#include "MessageFraming.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <QtEndian>

namespace burrow::MessageFraming {

QByteArray frame(const QJsonObject& message)
{
    return rawFrame(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

QByteArray rawFrame(const QByteArray& json)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(json.size()), out.data());
    return out + json;
}

std::optional<QJsonObject> readFrame(QLocalSocket& socket, int timeoutMs)
{
    QByteArray buffer;
    while (true) {
        bool malformed = false;
        if (auto message = takeFrame(buffer, &malformed))
            return message;
        if (malformed)
            return std::nullopt;
        // Only what this frame still needs is taken from the socket: the next frame stays there.
        const qint64 need = buffer.size() < 4 ? 4 - buffer.size()
                                              : qint64(qFromBigEndian<quint32>(buffer.constData())) + 4 - buffer.size();
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            return std::nullopt;
        buffer += socket.read(need);
    }
}

std::optional<QJsonObject> takeFrame(QByteArray& buffer, bool* malformed, quint32 limit)
{
    *malformed = false;
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > limit) {
        *malformed = true;
        return std::nullopt;
    }
    if (quint32(buffer.size() - 4) < length)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(buffer.mid(4, length));
    buffer.remove(0, 4 + length);
    if (!doc.isObject()) {
        *malformed = true;
        return std::nullopt;
    }
    return doc.object();
}

} // namespace burrow::MessageFraming
