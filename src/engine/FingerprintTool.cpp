/*
 * Reads and removes a tunnel's server entry in the known-hosts file by running ssh-keygen.
 * recordedHostName gives the name ssh stores, and the argument builders wrap it as -F for a
 * look-up or -R for a removal. runSshKeygen runs the tool, and parseFingerprint turns a look-up's
 * output into one fingerprint. Each call starts its own process and shares no state.
 */
#include "FingerprintTool.h"

#include "SshCommandLine.h"
#include "SshOutputStateMachine.h"
#include "SshTools.h"
#include "model/Tunnel.h"
#include "platform/ChildProcess.h"

#include <QProcess>

namespace burrow::FingerprintTool {

QString recordedHostName(const Tunnel& tunnel)
{
    const QString host = tunnel.string(TunnelField::ssh_host);
    // Without a port ssh connects to 22 and records the bare name.
    if (!tunnel.has(TunnelField::ssh_port) || tunnel.integer(TunnelField::ssh_port) == 22)
        return host;
    // Port 2222 on example.org gives "[example.org]:2222"; port 22 or no port gives "example.org".
    return QStringLiteral("[%1]:%2").arg(host).arg(tunnel.integer(TunnelField::ssh_port));
}

QStringList lookupArguments(const QString& hostName, const QString& knownHostsFile)
{
    return {QStringLiteral("-F"), hostName, QStringLiteral("-l"), QStringLiteral("-f"), knownHostsFile};
}

QStringList removalArguments(const QString& hostName, const QString& knownHostsFile)
{
    return {QStringLiteral("-R"), hostName, QStringLiteral("-f"), knownHostsFile};
}

QString parseFingerprint(const QByteArray& output, int exitCode)
{
    // Exit 1 is "host not found", 255 a missing file ("Cannot stat ..."): neither names a key.
    if (exitCode != 0)
        return {};
    // Only the first line that is not a "#" comment is read; if it holds no SHA256 or MD5 field
    // the result is empty, and later lines are not tried.
    for (const QString& line : SshOutputStateMachine::splitLines(QString::fromUtf8(output))) {
        if (line.startsWith(u'#'))
            continue;
        // "[127.0.0.1]:2222 ED25519 SHA256:n4F7..." - the key type comes before the fingerprint.
        for (const QString& field : line.split(u' ', Qt::SkipEmptyParts)) {
            if (field.startsWith(QLatin1StringView("SHA256:")) || field.startsWith(QLatin1StringView("MD5:")))
                return field;
        }
        return {};
    }
    return {};
}

Run runSshKeygen(const QStringList& arguments)
{
    Run run;
    QProcess process;
    ChildProcess::configure(process);
    // withDefaults adds HOME, DISPLAY and INTERACTION only where the inherited environment lacks
    // them.
    process.setProcessEnvironment(SshCommandLine::withDefaults(QProcessEnvironment::systemEnvironment()));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QLatin1StringView(SshTools::sshKeygenPath), arguments);
    // started stays false when the tool does not start within 10 seconds. A run killed after 30
    // seconds counts as started but keeps exitCode -1 and empty output, which parseFingerprint
    // reads as no fingerprint.
    if (!process.waitForStarted(10000))
        return run;
    run.started = true;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(1000);
        return run;
    }
    run.output = process.readAll();
    // A crash gives -1 rather than the code Qt reports, so it can never pass as exit 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

QString scanTunnelFingerprint(const Tunnel& tunnel)
{
    const Run run = runSshKeygen(lookupArguments(recordedHostName(tunnel), SshConnection::getKnownHostsFilePath()));
    return parseFingerprint(run.output, run.exitCode);
}

void removeFingerprint(const Tunnel& tunnel)
{
    // The run's result is not looked at: a server already absent from the file is not an error
    // here.
    runSshKeygen(removalArguments(recordedHostName(tunnel), SshConnection::getKnownHostsFilePath()));
}

} // namespace burrow::FingerprintTool
