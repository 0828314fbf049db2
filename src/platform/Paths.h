#pragma once

#include <QString>

namespace burrow::Paths {

// The user's home ($HOME), where ~/.ssh lives.
QString homeDir();
// $XDG_CONFIG_HOME/burrow (settings.json).
QString configDir();
// $XDG_STATE_HOME/burrow (the tunnel logs).
QString stateDir();
// $XDG_RUNTIME_DIR/burrow, or a private directory under the temp dir without one.
QString runtimeDir();
// The companions' directory: <dir of the running program>/../libexec/burrow, in the build tree and
// installed alike.
QString resourceDir();

// Creates the directory and its parents when missing; a directory it creates gets the given mode,
// an existing one is left as it is.
bool ensureDir(const QString& path, int mode = 0700);

} // namespace burrow::Paths
