#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace burrow::BoundedFile {

// The whole of a regular file of at most maxSize bytes, or nothing with the reason (the file and,
// for a file too large, the limit named) in error. A FIFO, a device or a folder is refused without
// being waited on: files named by other people's data never freeze or fill Burrow.
std::optional<QByteArray> read(const QString& path, qint64 maxSize, QString* error = nullptr);

// "4 MiB", for the messages that name a limit.
QString sizeText(qint64 bytes);

} // namespace burrow::BoundedFile
