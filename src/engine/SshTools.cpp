#include "SshTools.h"

#include <QtGlobal>

namespace burrow::SshTools {

namespace {

#define M(text) QT_TRANSLATE_NOOP("TunnelTaskManger", text)

const MatchRow kStopRows[] = {
    {"Permission denied", M("Authentication failed")},
    // A wrong stored password is refused this way when the server allows few attempts; as a retry
    // it would be sent again and again.
    {"Too many authentication failures", M("Authentication failed")},
    // ssh here prints "bind [127.0.0.1]:15001: Address already in use".
    {"Address already in use", M("Port already in use")},
    {"Couldn't open /dev/null", nullptr},
    {"Couldn't execute", M("Couldn't execute local command")},
    {"OpenSSL version mismatch. ", M("OpenSSL version mismatch")},
    {"Privileged ports can only be forwarded by root", nullptr},
    {"Unsupported key exchange ", M("Unsupported key exchange type")},
    {"no matching cipher found: ", M("No matching cipher found")},
    {"matching cipher is not supported: ", M("Matching cipher is not supported")},
    {"no matching mac found: ", M("No matching message authentication code found")},
    {"unsupported mac ", M("Unsupported message authentication code)")},
    {"no matching comp found: ", M("No matching compression algorithm found")},
    {"unsupported comp ", M("Unsupported compression algorithm code)")},
    {"Unable to negotiate a key exchange method", nullptr},
    {"bad kex alg", M("Bad kex alg")},
    {"no hostkey alg", M("No hostkey alg")},
    {"bad hostkey alg", M("Bad hostkey alg")},
    {"bad kex md size", M("Bad kex md size")},
    {"Bad port", nullptr},
    {"Bad local forwarding specification", nullptr},
    {"Bad remote forwarding specification", nullptr},
    {"Bad dynamic forwarding specification", nullptr},
    {"Cannot fork into background without a command to execute", nullptr},
    {"Error: remote port forwarding failed for listen port", M("Remote port forwarding failed for listen port")},
    {"Failed to connect in stdio forward mode", nullptr},
    {"Could not request local forwarding", nullptr},
    {"Could not request remote forwarding", nullptr},
    {"Could not request tunnel forwarding", nullptr},
    {"Bad remote protocol version identification", nullptr},
    {"Remote machine has too old SSH software version", nullptr},
    {"Protocol major versions differ:", M("Protocol major versions mismatch")},
    {"Error: forwarding disabled due to host key check failure", M("Forwarding disabled due to host key check failure")},
    {"Couldn't drop certificate", nullptr},
    {"fork failed: ", M("Fork proxy command failed")},
    {"Couldn't wait for child", M("Couldn't wait for child local command")},
    {"Connection refused", nullptr},
    {"Host key verification failed",
     M("Host key verification failed, you may want to click “Remove Fingerprint” button to accept new host key")},
    {"Server denied authentication request", M("Server denied current authentication type")},
    {"Unexpected authentication success during", M("Unexpected authentication success")},
    {"Disconnecting: ", M("Disconnected with error")},
    {"Cannot open console", nullptr},
    {"Failed to determine SOCKS server", nullptr},
    {"Invalid resolve method", nullptr},
    {"You must specify http proxy server", nullptr},
    {"Connection closed by peer", nullptr},
    {"Unable to connect to relay host", nullptr},
    {"failed to begin relaying via SOCKS", M("Failed to begin relaying via SOCKS")},
    {"failed to begin relaying via HTTP", M("Failed to begin relaying via HTTP")},
    {"FATAL: ", M("Fatal error")},
    {"fatal: ", M("Fatal error")},
    // An option this ssh does not know (from the user's ssh config, say): no attempt can succeed.
    {"Bad configuration option", nullptr},
};

const MatchRow kRetryRows[] = {
    {"Timeout, ", M("Timeout, server not responding")},
    {"timed out while waiting to read", M("Timed out while waiting to read")},
    {"Connection closed by", M("Connection closed by remote host")},
    {"Received disconnect from", M("Received disconnect from remote")},
    {"timed out while waiting to write", M("Timed out while waiting to write")},
    {"Operation timed out", nullptr},
    {" request failed", M("Channel request failed")},
    {"No available ciphers found", nullptr},
    {"protocol error", M("Protocol error")},
    {"PRNG is not seeded", nullptr},
    {"Compression already enabled", nullptr},
    {"XXX too many packets with same key", M("Too many packets with same key")},
    {"Read from socket failed", nullptr},
    {"internal error", M("Internal error")},
    {"Write failed:", M("Packet write failed")},
    {"Write connection closed", M("Packet write connection closed")},
    {"Could not create pipes to communicate with the proxy", nullptr},
    {"Could not resolve hostname", nullptr},
    {"Connection timed out during banner exchange", nullptr},
    {"Network is unreachable", nullptr},
    {"timed out", M("Operation timed out")},
    // How this ssh reports a session the server or the network dropped.
    {"closed by remote host", M("Connection closed by remote host")},
    {"Broken pipe", M("Connection closed by remote host")},
    {"Connection reset by", M("Connection reset by peer")},
};

#undef M

} // namespace

std::span<const MatchRow> stopRetryArray()
{
    return kStopRows;
}

std::span<const MatchRow> canRetryArray()
{
    return kRetryRows;
}

} // namespace burrow::SshTools
