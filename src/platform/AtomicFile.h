#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace burrow::AtomicFile {

// Replaces the file at path with data in one step (a temporary file renamed over it): a crash, a
// kill or a full disk at any moment leaves the old file or the new one, never a torn or empty one.
// Every write and the flush to disk are checked before the rename. The new file gets the given
// permissions before any data is in it. False, with the reason and the file named in error, when
// the file was not replaced.
bool write(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions, QString* error = nullptr);

// Why a file the person named (an export, say) must not be replaced, or nothing when it may. The
// save above follows links: one another user planted (/tmp/x.json -> ~/notes.txt), anywhere on the
// path, would make it replace the file the link points at. Refused as well: a file of another user
// in a shared sticky folder (/tmp), and anything but a regular file (a FIFO would never end).
std::optional<QString> refusalToReplace(const QString& path);

} // namespace burrow::AtomicFile
