#pragma once

#include <QJsonObject>

#include <optional>

namespace burrow::BurrowConnection {

// One request to the running Burrow over its control socket and its reply, with plain system
// calls: burrow-askpass stays free of Qt's network module, which would slow every start. The
// reply may take up to replyTimeoutMs (-1: as long as it takes, a person answering); nothing when
// no Burrow answers.
std::optional<QJsonObject> exchange(QJsonObject request, int replyTimeoutMs);

} // namespace burrow::BurrowConnection
