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

// Replaces a file the person named (an export, say) with data, never through a link or over a file
// that another user could have put there in the meantime: the data goes into a new file made in the
// target's folder (O_EXCL, O_NOFOLLOW), which is then renamed over the target, and a rename never
// writes through a link. Refused, with the reason in error: a link of another user anywhere on the
// path, a file of another user in a shared sticky folder (/tmp), and anything but a regular file at
// the target (a FIFO would never end), as found right before the rename. The person's own link is
// followed: its target is replaced.
bool writeNamedFile(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions,
                    QString* error = nullptr);

} // namespace burrow::AtomicFile
