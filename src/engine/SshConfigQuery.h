#pragma once

#include <QHash>
#include <QStringList>

#include <optional>

namespace burrow::SshConfigQuery {

// What ssh would use for a destination, by `ssh -G` (it reads the user's config, Include and
// Match honoured, and contacts nothing): option name in lower case to its values, in ssh's order.
// Nothing when ssh could not tell within the time-out or refused the config (its first words why in
// error). Blocks: never on the UI thread.
std::optional<QHash<QString, QStringList>> resolve(const QStringList& arguments, int timeoutMs = 3000,
                                                   QString* error = nullptr);

} // namespace burrow::SshConfigQuery
