// burrow-helper: started at login (XDG autostart), starts Burrow unless it already runs.

#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (burrow::SingleInstance::isRunning())
        return 0;
    // libexec/burrow/burrow-helper -> bin/burrow, in the build tree and installed alike.
    const QString burrow =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin/burrow"));
    if (QFileInfo(burrow).isExecutable()) {
        QProcess process;
        process.setProgram(burrow);
        // Burrow outlives the helper; it must not write into whatever the helper was given.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.startDetached();
    }
    return 0;
}
