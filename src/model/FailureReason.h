#pragma once

namespace burrow {

// Why a run of ssh stopped or will be tried again, as Burrow's code decides on it. The text shown
// to the person is made from ssh's words and is never compared; these are.
enum class FailureReason {
    None,                 // no failure (yet), or one only its text describes
    AuthenticationFailed, // the server refused the password, passphrase or key
    PortInUse,            // a local port to listen on is taken
    PrivilegedPort,       // a local port below 1024 without the privilege
    HostKeyChanged,       // the server's key is not the one known_hosts holds
    HostKeyRefused,       // the server's key is unknown and was not accepted
    ConnectionRefused,    // nobody listens on the server's port
    UnexpectedExit,       // ssh ended without a word either table knows
};

} // namespace burrow
