/*
 * Sends one JSON request to the running Burrow over the Unix socket named "instance" in the
 * runtime folder and reads back one framed reply. exchange builds the address, stamps the protocol
 * version, writes the frame, then reads a 4-byte length header and the body through readFully,
 * which polls before each read so that a deadline applies.
 */
#include "BurrowConnection.h"

#include "control/ControlProtocol.h"
#include "platform/Paths.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace burrow::BurrowConnection {

namespace {

// Reads exactly size bytes within the deadline (-1: none); false when they do not come.
bool readFully(int fd, char* to, size_t size, int timeoutMs)
{
    // Loops because a stream read may return fewer bytes than asked: a 4-byte header can arrive as
    // 1 then 3, each pass moving to forward and shrinking size.
    while (size > 0) {
        pollfd waiting{fd, POLLIN, 0};
        // Zero means the deadline passed and negative a poll error; either fails the read. The
        // timeout applies to each wait, not to the whole read.
        if (::poll(&waiting, 1, timeoutMs) <= 0)
            return false;
        const ssize_t got = ::read(fd, to, size);
        // Zero bytes means Burrow closed the connection before the rest came.
        if (got <= 0)
            return false;
        to += got;
        size -= size_t(got);
    }
    return true;
}

// A reply holds a typed answer at most.
constexpr quint32 kMaxReply = 65536;

} // namespace

std::optional<QJsonObject> exchange(QJsonObject request, int replyTimeoutMs)
{
    const QString dir = Paths::runtimeDir();
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/instance"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path plus its ending zero must fit sun_path; address is zero-filled, so copying only the
    // path bytes leaves that zero in place.
    if (dir.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    // insert replaces any "v" the caller set.
    request.insert(QStringLiteral("v"), ControlProtocol::version);
    const QByteArray frame = ControlProtocol::frame(request);
    std::optional<QJsonObject> reply;
    char header[4];
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::write(fd, frame.constData(), size_t(frame.size())) == frame.size() &&
        readFully(fd, header, sizeof(header), replyTimeoutMs)) {
        // The header is the body's length, big-endian: bytes 00 00 01 00 give 256.
        const quint32 length = qFromBigEndian<quint32>(header);
        // Clamped so that a huge claimed length never allocates more than kMaxReply; the check
        // below then drops such a reply unread.
        QByteArray body(qsizetype(std::min(length, kMaxReply)), Qt::Uninitialized);
        // replyTimeoutMs covers only the wait for the header, where a person may be answering; the
        // body gets a fixed 3000 ms.
        if (length <= kMaxReply && readFully(fd, body.data(), size_t(body.size()), 3000)) {
            // takeFrame gets header and body together, as one whole frame.
            QByteArray whole = QByteArray(header, 4) + body;
            bool malformed = false;
            reply = ControlProtocol::takeFrame(whole, &malformed);
        }
    }
    ::close(fd);
    return reply;
}

} // namespace burrow::BurrowConnection
