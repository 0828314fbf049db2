#pragma once

#include "model/FailureReason.h"
#include "model/SshPrograms.h"

#include <QtGlobal>

#include <span>

namespace burrow::SshTools {

// The system's OpenSSH programs that Burrow drives, and what ssh-keygen says.
using SshPrograms::incorrectPassphrase;
using SshPrograms::loadFailed;
using SshPrograms::noSuchFile;
using SshPrograms::retryDelaySeconds;
using SshPrograms::retryingMessage;
using SshPrograms::sshKeygenPath;
using SshPrograms::sshPath;

// Texts ssh prints that Burrow looks for, outside the two message tables.
inline constexpr char authenticatedTo[] = "Authenticated to ";
// The server's banner, if it sends one, follows this debug line and ends at the next one.
inline constexpr char bannerFollows[] = "debug1: SSH2_MSG_SERVICE_ACCEPT received";
// At LogLevel=DEBUG, ssh's word that it is opening the TCP connection, or running the proxy
// command that does.
inline constexpr const char* connectionAttemptPrefixes[] = {"debug1: Connecting to ",
                                                            "debug1: Executing proxy command"};
inline constexpr char hostKeyVerificationFailed[] = "Host key verification failed";
// With StrictHostKeyChecking=no a changed key prints only this banner, never the line above.
inline constexpr char remoteHostIdentificationChanged[] = "REMOTE HOST IDENTIFICATION HAS CHANGED";
// The stop for a server key that is not the one known, and for an unknown one the person refused.
inline constexpr char hostKeyChangedMessage[] = QT_TRANSLATE_NOOP(
    "TunnelEngine",
    "Host key verification failed, you may want to click “Remove Fingerprint” button to accept new host key");
inline constexpr char hostKeyRefusedMessage[] =
    QT_TRANSLATE_NOOP("TunnelEngine", "The server's key was not trusted: turn the tunnel on again and answer "
                                      "“Yes, Trust It” if it is the key you expect");
// One forwarded connection could not reach its destination; the tunnel itself is fine.
inline constexpr char openFailedConnectFailed[] = "open failed: connect failed:";
// The server refuses to open forwarded connections (AllowTcpForwarding no, or a destination its
// PermitOpen does not allow); ssh runs on.
inline constexpr char administrativelyProhibited[] = "administratively prohibited";
// Said on standard error by every ssh without a terminal, ssh -G included: never a reason.
inline constexpr char pseudoTerminalNotAllocated[] = "Pseudo-terminal will not be allocated";
// ssh's own diagnostics at LogLevel=DEBUG; logged, never matched (they mention failures in normal
// operation, such as one refused connection of a healthy -R forwarding).
inline constexpr const char* debugLinePrefixes[] = {"debug1:", "debug2:", "debug3:"};

// A text to look for in ssh's output and the message the user is shown when it appears. Messages
// are translated in the "TunnelEngine" context; a null message means the match text itself;
// "%1" in a message stands for the number ssh writes right after the match text.
struct MatchRow
{
    const char* match;
    const char* message;
    // What the engine decides on. AuthenticationFailed: the server refused the password or
    // passphrase ssh was given. ConnectionRefused: a stop only for a tunnel that has not connected
    // since it was turned on; once it has, the server was there and will likely be back (a
    // restart), so it is a retry.
    FailureReason reason = FailureReason::None;
};

// ssh ended by itself without a word either table knows: worth a retry (translated in the
// "TunnelEngine" context).
inline constexpr char unmatchedExitMessage[] = QT_TRANSLATE_NOOP("TunnelEngine", "Connection closed unexpectedly");
// The stop for a local port that is taken, refined with the port and its holder where they are found.
inline constexpr char portInUseMessage[] = QT_TRANSLATE_NOOP("TunnelEngine", "Port already in use");
// A local listener ssh may not bind, "bind [127.0.0.1]:80: Permission denied": a port below 1024
// without the privilege. Judged before the tables, whose "Permission denied" means a refused login.
inline constexpr char bindLinePrefix[] = "bind [";
inline constexpr char bindPermissionDenied[] = ": Permission denied";
inline constexpr char privilegedPortMessage[] =
    QT_TRANSLATE_NOOP("TunnelEngine", "Port %1 is a privileged port (below 1024) that only root may listen on; "
                                      "choose a port from 1024 up");

// Failures that a new attempt cannot cure: the tunnel stops. Searched before the retry table.
std::span<const MatchRow> stopRetryArray();
// Failures worth another attempt after a short delay.
std::span<const MatchRow> canRetryArray();

} // namespace burrow::SshTools
