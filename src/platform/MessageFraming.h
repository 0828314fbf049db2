#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

class QLocalSocket;

namespace burrow::MessageFraming {

// The messages on the single-instance socket: each a frame of a 4-byte big-endian length and a
// compact JSON object carrying "v", the protocol version of its sender.
//
// Version 1 knew "show" and "ping" and answered {"v", "ok"}. Version 2 adds the command-line
// requests; a request names its command in "request" and a reply says "ok", or "error" with an
// exit "code". A version-1 Burrow answers a version-2 request without the "v": 2 of a reply, so a
// client tells an older running Burrow from a failure.
inline constexpr int version = 2;
// A frame holds a whole exchange file at most.
inline constexpr quint32 maxFrame = 32 * 1024 * 1024;
// A request names tunnels or a path: a few hundred bytes.
inline constexpr quint32 maxRequestFrame = 64 * 1024;

// The exit status of a command-line client.
// AlreadyRunning: a Burrow started while another has the settings (the user unit does not restart
// on it).
enum ExitCode { Done = 0, Failed = 1, UsageError = 2, NoInstance = 3, AlreadyRunning = 4 };

QByteArray frame(const QJsonObject& message);
// The frame of a JSON object already written out.
QByteArray rawFrame(const QByteArray& json);
// One whole frame from the socket, waiting up to timeoutMs for each part (-1: no limit); nothing
// when it does not come, or is not a JSON object.
std::optional<QJsonObject> readFrame(QLocalSocket& socket, int timeoutMs);
// The same, its JSON text unparsed; nothing when it does not come or is longer than maxFrame.
std::optional<QByteArray> readRawFrame(QLocalSocket& socket, int timeoutMs);
// The JSON object a frame holds; nothing when it holds none.
std::optional<QJsonObject> parseMessage(const QByteArray& json);
// The first whole frame in the buffer, taken out of it; nothing while it is incomplete. A frame
// that cannot be one (longer than limit, not an object) sets malformed.
std::optional<QJsonObject> takeFrame(QByteArray& buffer, bool* malformed, quint32 limit = maxFrame);

} // namespace burrow::MessageFraming
