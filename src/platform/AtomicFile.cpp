#include "AtomicFile.h"

#include <QCoreApplication>
#include <QSaveFile>

namespace burrow::AtomicFile {

bool write(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions, QString* error)
{
    QSaveFile file(path);
    const auto fail = [&](const QString& reason) {
        file.cancelWriting();
        if (error)
            *error = QCoreApplication::translate("AtomicFile", "%1 was not saved: %2").arg(path, reason);
        return false;
    };
    // Unbuffered: a full disk shows at the write that meets it, not somewhere inside commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    if (!file.setPermissions(permissions))
        return fail(file.errorString());
    for (qsizetype done = 0; done < data.size();) {
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        if (written <= 0)
            return fail(file.errorString());
        done += written;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (!file.commit()) {
        if (error)
            *error = QCoreApplication::translate("AtomicFile", "%1 was not saved: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace burrow::AtomicFile
