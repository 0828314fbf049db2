#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

struct stat;

namespace burrow::BoundedFile {

// The whole of a regular file of at most maxSize bytes, or nothing with the reason (the file and,
// for a file too large, the limit named) in error. A FIFO, a device or a folder is refused without
// being waited on: files named by other people's data never freeze or fill Burrow.
std::optional<QByteArray> read(const QString& path, qint64 maxSize, QString* error = nullptr);

// The same, for a caller with rules of its own, which are checked on the open file itself (no one
// can swap the file between the check and the read): check gets the descriptor's fstat and the path
// it really is, and returns why the file is refused, or nothing. What went wrong comes typed.
enum class Problem { None, Missing, NotRegularFile, TooLarge, Refused, Unreadable };
struct Outcome
{
    std::optional<QByteArray> bytes;
    Problem problem = Problem::None;
    QString error; // the reason, the file named
};
Outcome readChecked(const QString& path, qint64 maxSize,
                    const std::function<QString(const struct stat& st, const QString& realPath)>& check = {});

// "4 MiB", for the messages that name a limit.
QString sizeText(qint64 bytes);

} // namespace burrow::BoundedFile
