#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

namespace burrow {

class Tunnel;

// ssh-keygen on the known-hosts file: the fingerprint recorded for a tunnel's server, and its
// removal after a changed host key. Runs block, so they belong on worker threads.
namespace FingerprintTool {

// How ssh records the server: the bare host on port 22, "[host]:port" on any other.
QString recordedHostName(const Tunnel& tunnel);
QStringList lookupArguments(const QString& hostName, const QString& knownHostsFile);
QStringList removalArguments(const QString& hostName, const QString& knownHostsFile);

// The fingerprint ("SHA256:..." or "MD5:...") of the first entry of a successful look-up; empty
// when the tool failed or found nothing.
QString parseFingerprint(const QByteArray& output, int exitCode);

struct Run
{
    bool started = false;
    int exitCode = -1;
    QByteArray output; // standard output and error together
};
Run runSshKeygen(const QStringList& arguments);

// Blocking: the look-up for one tunnel.
QString scanTunnelFingerprint(const Tunnel& tunnel);
// Blocking: removes the tunnel's server from the known-hosts file.
void removeFingerprint(const Tunnel& tunnel);

} // namespace FingerprintTool

} // namespace burrow
