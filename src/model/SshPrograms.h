#pragma once

#include <QtGlobal>

namespace burrow::SshPrograms {

// The system's OpenSSH programs that Burrow drives.
inline constexpr char sshPath[] = "/usr/bin/ssh";
inline constexpr char sshKeygenPath[] = "/usr/bin/ssh-keygen";

// ssh-keygen's way of saying a key did not load because the passphrase was wrong or missing.
inline constexpr char incorrectPassphrase[] = "incorrect passphrase";
inline constexpr char loadFailed[] = "load failed";
inline constexpr char noSuchFile[] = "No such file or directory";
// After a failure worth a retry the tunnel waits this long, saying so (translated in the "Tunnel"
// context, "%n" being the seconds).
inline constexpr int retryDelaySeconds = 3;
inline constexpr char retryingMessage[] = QT_TRANSLATE_N_NOOP("Tunnel", "Connection failed, retry after %n seconds...");

} // namespace burrow::SshPrograms
