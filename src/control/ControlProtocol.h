#pragma once

#include "model/TunnelStatus.h"
#include "platform/MessageFraming.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace burrow::ControlProtocol {

// The command-line requests travel in the single-instance socket's frames.
using MessageFraming::frame;
using MessageFraming::maxFrame;
using MessageFraming::maxRequestFrame;
using MessageFraming::rawFrame;
using MessageFraming::readFrame;
using MessageFraming::takeFrame;
using MessageFraming::version;

using MessageFraming::ExitCode;
using enum MessageFraming::ExitCode;

// The state names of the statuses 0 to 6 ("not-connected" ... "reloading").
QString stateName(TunnelState status);

} // namespace burrow::ControlProtocol
