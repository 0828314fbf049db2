#pragma once

#include "model/TunnelStatus.h"
#include "platform/MessageFraming.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QLocalSocket;

#include <optional>

namespace burrow::ControlProtocol {

// The command-line requests travel in the single-instance socket's frames.
using MessageFraming::frame;
using MessageFraming::maxFrame;
using MessageFraming::maxRequestFrame;
using MessageFraming::parseMessage;
using MessageFraming::rawFrame;
using MessageFraming::readFrame;
using MessageFraming::readRawFrame;
using MessageFraming::takeFrame;
using MessageFraming::version;

using MessageFraming::ExitCode;
using enum MessageFraming::ExitCode;

// Sends a message on a request's socket, with this side's "v".
void send(QLocalSocket* socket, QJsonObject message);
// Sends the last message of an exchange and closes the connection.
void answer(QLocalSocket* socket, const QJsonObject& message);

// The state names of the statuses 0 to 7 ("not-connected" ... "reloading", "standby").
QString stateName(TunnelState status);

} // namespace burrow::ControlProtocol
