#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace burrow::AtomicFile {

// Replaces the file at path with data in one step (a temporary file renamed over it): a crash, a
// kill or a full disk at any moment leaves the old file or the new one, never a torn or empty one.
// Every write and the flush to disk are checked before the rename. The new file gets the given
// permissions before any data is in it. False, with the reason and the file named in error, when
// the file was not replaced.
bool write(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions, QString* error = nullptr);

} // namespace burrow::AtomicFile
