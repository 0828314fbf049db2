#include "ControlProtocol.h"

#include "model/TunnelStatus.h"

#include <array>

namespace burrow::ControlProtocol {

QString stateName(TunnelState status)
{
    static const std::array<const char*, 7> names{"not-connected", "waiting",  "connecting", "connected",
                                                  "stopped",       "retrying", "reloading"};
    const auto number = qint64(status);
    return number >= 0 && number < qint64(names.size()) ? QLatin1StringView(names[size_t(number)]).toString()
                                                        : QStringLiteral("unknown");
}

} // namespace burrow::ControlProtocol
