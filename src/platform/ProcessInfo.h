#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace burrow::ProcessInfo {

// The program a process of this user runs (the target of /proc/PID/exe); empty when it cannot be
// told (gone, another user's).
QString executable(pid_t pid);
// Its arguments, the program's own name first; nothing when they cannot be read.
std::optional<QStringList> arguments(pid_t pid);

} // namespace burrow::ProcessInfo
