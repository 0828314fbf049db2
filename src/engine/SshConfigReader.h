#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace burrow::SshConfigReader {

// An ssh config file as Burrow reads it: its Host aliases and, for a file that is not the person's
// own config, one flattened copy (every Include inlined) that ssh -G is then given instead of the
// file. ssh thus reads exactly the bytes Burrow checked: no Match block (its exec runs commands),
// no Include Burrow could not follow.

// The home ssh expands "~" to and finds ~/.ssh/config in: the user database's, not $HOME.
QString sshHome();
// ~/.ssh/config, which ssh reads together with the system-wide config.
QString defaultConfigPath();

enum class Trust {
    Own,     // the person's ~/.ssh/config: ssh reads it anyway, Match exec and all
    Stranger // any other file: refused unless it flattens whole
};

struct Origin
{
    QString file;
    int line = 0;
};

struct Contents
{
    QStringList aliases; // in file order, each once, Include followed as ssh does
    QString error;       // the file itself could not be read
    QString refusal;     // a stranger's file that cannot be flattened: why (the first reason met)
    QStringList notes;   // the own config: what ssh reads but Burrow could not, for the report
    QByteArray flattened;
    QList<Origin> origins; // where each line of flattened came from
    qsizetype files = 0;   // read: the file itself and its includes
};

Contents read(const QString& path, Trust trust);

// ssh's words about the flattened copy ("/tmp/x line 3: Bad port", "/tmp/x: line 3: Bad ...",
// "/tmp/x: terminating ...") said of the file and line it came from (originalPath: the file read).
QString originalWords(const QString& sshWords, const QString& flattenedPath, const QString& originalPath,
                      const Contents& contents);

// ssh's own limits and Burrow's size cap, named by the report when they are met.
inline constexpr int maxIncludeDepth = 16;
inline constexpr qint64 maxFileSize = 4 * 1024 * 1024;
inline constexpr qsizetype maxFiles = 256;

} // namespace burrow::SshConfigReader
