/*
 * Builds and reads length-prefixed JSON frames, each a 4-byte big-endian payload size followed by
 * compact JSON text. frame and rawFrame produce them. readRawFrame pulls exactly one frame from a
 * blocking local socket, and readFrame adds parsing through parseMessage. takeFrame does the same
 * on a byte buffer an event-driven reader fills, consuming only whole frames.
 */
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
    // For example, a 10-byte payload gets the prefix 00 00 00 0A.
    qToBigEndian<quint32>(static_cast<quint32>(json.size()), out.data());
    return out + json;
}

std::optional<QByteArray> readRawFrame(QLocalSocket& socket, int timeoutMs)
{
    QByteArray length;
    while (length.size() < 4) {
        // The timeout applies to each wait, not to the whole frame, so a slow trickle may take
        // longer than timeoutMs in total.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            return std::nullopt;
        // Asking only for the missing header bytes leaves the payload in the socket for the loop
        // below.
        length += socket.read(4 - length.size());
    }
    const quint32 size = qFromBigEndian<quint32>(length.constData());
    // The length is checked before reserving, so a bogus header cannot make it allocate up to 4
    // GiB.
    if (size > maxFrame)
        return std::nullopt;
    // Only what this frame needs is taken from the socket: the next frame stays there.
    QByteArray payload;
    payload.reserve(size);
    while (quint32(payload.size()) < size) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            return std::nullopt;
        payload += socket.read(size - payload.size());
    }
    return payload;
}

std::optional<QJsonObject> parseMessage(const QByteArray& payload)
{
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    // Valid JSON that is an array or a scalar is refused too, as are empty or broken payloads.
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QJsonObject> readFrame(QLocalSocket& socket, int timeoutMs)
{
    const auto payload = readRawFrame(socket, timeoutMs);
    return payload ? parseMessage(*payload) : std::nullopt;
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
    auto message = parseMessage(buffer.mid(4, length));
    // The frame is dropped even when its JSON fails to parse, so the next frame can still be read.
    buffer.remove(0, 4 + length);
    if (!message)
        *malformed = true;
    return message;
}

} // namespace burrow::MessageFraming
