#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace burrow {

// Reads a growing log file from where the last read ended, following it across a rotation (the
// name then belongs to a new file: the rest of the old one is read first) and a truncation.
class LogTail final
{
public:
    explicit LogTail(const QString& path) : m_file(path) {}

    QString path() const { return m_file.fileName(); }

    // The bytes added since the last call, at most maxBytes (and 4 MiB) of them: the rest waits for
    // the next call. restarted: the file was emptied or replaced by one that starts over, and these
    // bytes are its beginning.
    QByteArray readAvailable(bool* restarted = nullptr, qint64 maxBytes = 4 * 1024 * 1024);

private:
    bool sameFile() const;

    QFile m_file;
};

} // namespace burrow
