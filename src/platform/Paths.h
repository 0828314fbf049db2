#pragma once

#include <QString>

namespace burrow::Paths {

// The user's home ($HOME), where ~/.ssh lives.
QString homeDir();
// The home of the user database, where ssh finds the person's ~/.ssh/config whatever $HOME says.
QString loginHome();
// $XDG_CONFIG_HOME/burrow (settings.json).
QString configDir();
// $XDG_STATE_HOME/burrow (the tunnel logs).
QString stateDir();
// $XDG_CACHE_HOME/burrow.
QString cacheDir();

// The private directory of the single instance: $XDG_RUNTIME_DIR/burrow, or /tmp/burrow-<uid>
// without XDG_RUNTIME_DIR. Used only when it is the user's own directory, mode 0700 and not a
// symbolic link; otherwise (a folder another user made first) a fresh private one is made with
// mkdtemp and its path kept in cacheDir()/runtime-dir, where the other programs find it. create
// false looks without making anything. An empty path, with the reason in error, when there is none.
QString runtimeDir(bool create = false, QString* error = nullptr);
// The companions' directory: <dir of the running program>/../libexec/burrow, in the build tree and
// installed alike.
QString resourceDir();

// Why another user could change what is in this folder, translated, with how to fix it; empty when
// no one else can. The folder must be the user's own and writable by no one else; every folder on
// the way must belong to the user or root and be writable by no one else but where the sticky bit
// guards each entry (/tmp); every link on the way (and the folders it leads through) must belong to
// the user or root. create: make the folder (mode 0700) when it is missing; otherwise a missing
// folder is checked as far as it exists. variable: the environment variable that chose the folder,
// named in the advice.
QString privateFolderProblem(const QString& path, bool create, const char* variable = nullptr);

// Creates the directory and its parents when missing; a directory it creates gets the given mode,
// an existing one is left as it is.
bool ensureDir(const QString& path, int mode = 0700);

} // namespace burrow::Paths
