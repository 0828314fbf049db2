// An ssh config a user imports: the file as Burrow reads it for its hosts, and what ssh -G says of
// one host (an "option value" per line) as Burrow turns it into a tunnel.
#include "engine/SshConfigImport.h"
#include "engine/SshConfigReader.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
        file.close();
        (void)burrow::SshConfigReader::read(path, burrow::SshConfigReader::Trust::Stranger);
    }
    QHash<QString, QStringList> options;
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0)
            options[QString::fromUtf8(line.first(blank)).toLower()] << QString::fromUtf8(line.sliced(blank + 1));
    }
    (void)burrow::SshConfigImport::tunnelFor(QStringLiteral("fuzzed"), options);
    return 0;
}
