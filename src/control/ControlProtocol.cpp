/*
 * Sends framed JSON messages on a local socket, each stamped with this side's protocol version,
 * and turns a tunnel status into its state name.
 */
#include "ControlProtocol.h"

#include "model/TunnelStatus.h"

#include <QLocalSocket>

#include <array>

namespace burrow::ControlProtocol {

void send(QLocalSocket* socket, QJsonObject message)
{
    // Inserting replaces any "v" the caller put in the message, so the version sent is always this
    // side's.
    message.insert(QStringLiteral("v"), version);
    socket->write(frame(message));
    socket->flush();
}

void answer(QLocalSocket* socket, const QJsonObject& message)
{
    send(socket, message);
    socket->disconnectFromServer();
}

QString stateName(TunnelState status)
{
    static const std::array<const char*, 8> names{"not-connected", "waiting",  "connecting", "connected",
                                                  "stopped",       "retrying", "reloading",  "standby"};
    const auto number = qint64(status);
    // A status whose number falls outside 0 to 7, negative included, gets "unknown" instead of
    // reading past the table.
    return number >= 0 && number < qint64(names.size()) ? QLatin1StringView(names[size_t(number)]).toString()
                                                        : QStringLiteral("unknown");
}

} // namespace burrow::ControlProtocol
