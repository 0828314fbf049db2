#pragma once

#include "model/Tunnel.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

namespace burrow {
class SettingsStore;
}

namespace burrow::SshCommandLine {

// How the person's ssh config reaches the tunnel's server: directly, or through a jump host or proxy
// command of its own (see SshConfigRoutes).
enum class ConfigRoute { Direct, ThroughProxy };

// The tunnel's ssh command line; no argument list at all when one cannot be built (an enabled
// forwarding of unknown type, a key tunnel whose key is not imported, a host that ssh would take
// for an option), with the reason in error.
std::optional<QStringList> arguments(const Tunnel& tunnel, const SettingsStore& store, QString* error = nullptr,
                                     ConfigRoute route = ConfigRoute::Direct);
// The folder ssh runs in: empty for Burrow's own, or the folder of Burrow's ssh config when its
// path could not be handed on to a jump host's ssh as it is.
QString workingDirectory(const Tunnel& tunnel);
// The inherited environment with what any ssh tool Burrow runs needs where it has none: HOME,
// and a DISPLAY so that ssh would run an askpass program rather than ask on a terminal.
QProcessEnvironment withDefaults(QProcessEnvironment inherited);
// The environment ssh runs in: the inherited one (withDefaults) with Burrow's askpass and its payload for the
// tunnel's login or key.
QProcessEnvironment environment(const Tunnel& tunnel, const SettingsStore& store,
                                const QProcessEnvironment& inherited = QProcessEnvironment::systemEnvironment());
// The command line as the tunnel's log shows it.
QString forLog(const Tunnel& tunnel, const SettingsStore& store);

} // namespace burrow::SshCommandLine
