/*
 * Holds the two tables that turn lines of ssh's standard error into what a tunnel does next: rows
 * whose text means no new attempt can succeed, and rows worth a retry. Each row pairs a text to
 * look for with a message and, for a few stop rows, a FailureReason the engine acts on.
 * QT_TRANSLATE_NOOP leaves the plain source text in each row, so the engine translates it later in
 * the "TunnelEngine" context. The tables sit in an unnamed namespace, so the two functions below
 * are the only way to reach them.
 */
#include "SshTools.h"

#include <QtGlobal>

namespace burrow::SshTools {

namespace {

// Stop rows. Only five carry a reason other than the default None. The two login refusals carry
// AuthenticationFailed, on which the engine may remember the refused secret. The bind line carries
// PortInUse, whose message the engine replaces with the port and its holder when it finds one.
// "Connection refused" carries ConnectionRefused, which the engine treats as a retry once the
// tunnel has connected since it was turned on. The host key row carries HostKeyChanged. Because
// this table is searched first, "Connection closed by peer" ends the tunnel, even though the retry
// table's "Connection closed by" also matches that line.
const MatchRow kStopRows[] = {
    {"Permission denied", QT_TRANSLATE_NOOP("TunnelEngine", "Authentication failed"),
     FailureReason::AuthenticationFailed},
    // A wrong stored password is refused this way when the server allows few attempts; as a retry
    // it would be sent again and again.
    {"Too many authentication failures", QT_TRANSLATE_NOOP("TunnelEngine", "Authentication failed"),
     FailureReason::AuthenticationFailed},
    // ssh here prints "bind [127.0.0.1]:15001: Address already in use".
    {"Address already in use", portInUseMessage, FailureReason::PortInUse},
    {"Couldn't open /dev/null", nullptr},
    {"Couldn't execute", QT_TRANSLATE_NOOP("TunnelEngine", "Couldn't execute local command")},
    {"OpenSSL version mismatch. ", QT_TRANSLATE_NOOP("TunnelEngine", "OpenSSL version mismatch")},
    {"Privileged ports can only be forwarded by root", nullptr},
    {"Unsupported key exchange ", QT_TRANSLATE_NOOP("TunnelEngine", "Unsupported key exchange type")},
    // This ssh says "Unable to negotiate with <host> port <port>: no matching cipher found. Their
    // offer: ..." (likewise for the host key type, the key exchange method and the MAC); older ones
    // put a colon after "found".
    {"no matching cipher found", QT_TRANSLATE_NOOP("TunnelEngine", "No matching cipher found")},
    {"no matching host key type found", QT_TRANSLATE_NOOP("TunnelEngine", "No matching host key type found")},
    {"no matching key exchange method found",
     QT_TRANSLATE_NOOP("TunnelEngine", "No matching key exchange method found")},
    {"no matching MAC found", QT_TRANSLATE_NOOP("TunnelEngine", "No matching message authentication code found")},
    // Something else answers on that port (a web server, say): no attempt can succeed.
    {"banner line contains invalid characters", QT_TRANSLATE_NOOP("TunnelEngine", "Not an SSH server")},
    {"matching cipher is not supported: ", QT_TRANSLATE_NOOP("TunnelEngine", "Matching cipher is not supported")},
    {"no matching mac found: ", QT_TRANSLATE_NOOP("TunnelEngine", "No matching message authentication code found")},
    {"unsupported mac ", QT_TRANSLATE_NOOP("TunnelEngine", "Unsupported message authentication code)")},
    {"no matching comp found: ", QT_TRANSLATE_NOOP("TunnelEngine", "No matching compression algorithm found")},
    {"unsupported comp ", QT_TRANSLATE_NOOP("TunnelEngine", "Unsupported compression algorithm code)")},
    {"Unable to negotiate a key exchange method", nullptr},
    {"bad kex alg", QT_TRANSLATE_NOOP("TunnelEngine", "Bad kex alg")},
    {"no hostkey alg", QT_TRANSLATE_NOOP("TunnelEngine", "No hostkey alg")},
    {"bad hostkey alg", QT_TRANSLATE_NOOP("TunnelEngine", "Bad hostkey alg")},
    {"bad kex md size", QT_TRANSLATE_NOOP("TunnelEngine", "Bad kex md size")},
    {"Bad port", nullptr},
    {"Bad local forwarding specification", nullptr},
    {"Bad remote forwarding specification", nullptr},
    {"Bad dynamic forwarding specification", nullptr},
    {"Cannot fork into background without a command to execute", nullptr},
    // "%1" takes the number ssh gives after the text.
    {"Error: remote port forwarding failed for listen port",
     QT_TRANSLATE_NOOP("TunnelEngine", "Remote port forwarding failed for listen port %1")},
    {"Failed to connect in stdio forward mode", nullptr},
    {"Could not request local forwarding", nullptr},
    {"Could not request remote forwarding", nullptr},
    {"Could not request tunnel forwarding", nullptr},
    {"Bad remote protocol version identification", nullptr},
    {"Remote machine has too old SSH software version", nullptr},
    {"Protocol major versions differ:", QT_TRANSLATE_NOOP("TunnelEngine", "Protocol major versions mismatch")},
    {"Error: forwarding disabled due to host key check failure",
     QT_TRANSLATE_NOOP("TunnelEngine", "Forwarding disabled due to host key check failure")},
    {"Couldn't drop certificate", nullptr},
    {"fork failed: ", QT_TRANSLATE_NOOP("TunnelEngine", "Fork proxy command failed")},
    {"Couldn't wait for child", QT_TRANSLATE_NOOP("TunnelEngine", "Couldn't wait for child local command")},
    {"Connection refused", nullptr, FailureReason::ConnectionRefused},
    {"Host key verification failed", SshTools::hostKeyChangedMessage, FailureReason::HostKeyChanged},
    {"Server denied authentication request",
     QT_TRANSLATE_NOOP("TunnelEngine", "Server denied current authentication type")},
    {"Unexpected authentication success during",
     QT_TRANSLATE_NOOP("TunnelEngine", "Unexpected authentication success")},
    {"Disconnecting: ", QT_TRANSLATE_NOOP("TunnelEngine", "Disconnected with error")},
    {"Cannot open console", nullptr},
    {"Failed to determine SOCKS server", nullptr},
    {"Invalid resolve method", nullptr},
    {"You must specify http proxy server", nullptr},
    {"Connection closed by peer", nullptr},
    {"Unable to connect to relay host", nullptr},
    // The relay says this before "failed to begin relaying": the proxy refused its credentials.
    {"ERROR: Authentication failed.", QT_TRANSLATE_NOOP("TunnelEngine", "Proxy authentication failed")},
    {"failed to begin relaying via SOCKS", QT_TRANSLATE_NOOP("TunnelEngine", "Failed to begin relaying via SOCKS")},
    {"failed to begin relaying via HTTP", QT_TRANSLATE_NOOP("TunnelEngine", "Failed to begin relaying via HTTP")},
    {"FATAL: ", QT_TRANSLATE_NOOP("TunnelEngine", "Fatal error")},
    {"fatal: ", QT_TRANSLATE_NOOP("TunnelEngine", "Fatal error")},
    // An option this ssh does not know (from the user's ssh config, say): no attempt can succeed.
    {"Bad configuration option", nullptr},
};

// Retry rows, all with reason None. Some texts are short and general, so one line can hold several
// of them. For example, "Connection closed by remote host" contains both "Connection closed by"
// and "closed by remote host", and both of those rows give the same message. "Connection timed out
// during banner exchange" contains "timed out" as well as its own full text.
const MatchRow kRetryRows[] = {
    {"Timeout, ", QT_TRANSLATE_NOOP("TunnelEngine", "Timeout, server not responding")},
    {"timed out while waiting to read", QT_TRANSLATE_NOOP("TunnelEngine", "Timed out while waiting to read")},
    {"Connection closed by", QT_TRANSLATE_NOOP("TunnelEngine", "Connection closed by remote host")},
    {"Received disconnect from", QT_TRANSLATE_NOOP("TunnelEngine", "Received disconnect from remote")},
    {"timed out while waiting to write", QT_TRANSLATE_NOOP("TunnelEngine", "Timed out while waiting to write")},
    {"Operation timed out", nullptr},
    {" request failed", QT_TRANSLATE_NOOP("TunnelEngine", "Channel request failed")},
    {"No available ciphers found", nullptr},
    {"protocol error", QT_TRANSLATE_NOOP("TunnelEngine", "Protocol error")},
    {"PRNG is not seeded", nullptr},
    {"Compression already enabled", nullptr},
    {"XXX too many packets with same key", QT_TRANSLATE_NOOP("TunnelEngine", "Too many packets with same key")},
    {"Read from socket failed", nullptr},
    {"internal error", QT_TRANSLATE_NOOP("TunnelEngine", "Internal error")},
    {"Write failed:", QT_TRANSLATE_NOOP("TunnelEngine", "Packet write failed")},
    {"Write connection closed", QT_TRANSLATE_NOOP("TunnelEngine", "Packet write connection closed")},
    {"Could not create pipes to communicate with the proxy", nullptr},
    {"Could not resolve hostname", nullptr},
    {"Connection timed out during banner exchange", nullptr},
    {"Network is unreachable", nullptr},
    {"No route to host", nullptr},
    {"timed out", QT_TRANSLATE_NOOP("TunnelEngine", "Operation timed out")},
    // How this ssh reports a session the server or the network dropped.
    {"closed by remote host", QT_TRANSLATE_NOOP("TunnelEngine", "Connection closed by remote host")},
    {"Broken pipe", QT_TRANSLATE_NOOP("TunnelEngine", "Connection closed by remote host")},
    {"Connection reset by", QT_TRANSLATE_NOOP("TunnelEngine", "Connection reset by peer")},
};

} // namespace

// Every call gives a read-only view of the same array with static storage, so a caller may keep
// the span for as long as the program runs.
std::span<const MatchRow> stopRetryArray()
{
    // The array-to-span conversion takes its size from kStopRows itself, so a row added above is
    // seen by every caller with no count to keep in step.
    return kStopRows;
}

// A view of kRetryRows with the same lifetime and fixed size. Nothing here orders it against the
// stop table: the order is set by whoever searches the two.
std::span<const MatchRow> canRetryArray()
{
    return kRetryRows;
}

} // namespace burrow::SshTools
