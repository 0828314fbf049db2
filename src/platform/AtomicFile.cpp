#include "AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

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

std::optional<QString> refusalToReplace(const QString& path)
{
    const auto refuse = [&path](const QString& why) {
        return QCoreApplication::translate("AtomicFile", "%1 was not written: %2").arg(path, why);
    };
    const QString absolute = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path));
    const uid_t me = ::geteuid();
    // Every link on the way is the person's own or root's (the system's /lib -> usr/lib, say).
    QString walked;
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        walked += u'/' + part;
        struct stat st
        {};
        if (::lstat(QFile::encodeName(walked).constData(), &st) != 0)
            break; // the rest does not exist yet: nothing there to follow
        if (S_ISLNK(st.st_mode) && st.st_uid != me && st.st_uid != 0)
            return refuse(
                QCoreApplication::translate("AtomicFile", "%1 is a link that belongs to another user").arg(walked));
    }
    struct stat target
    {};
    if (::stat(QFile::encodeName(absolute).constData(), &target) != 0)
        return std::nullopt; // a new file
    if (!S_ISREG(target.st_mode))
        return refuse(QCoreApplication::translate("AtomicFile", "it is not a regular file"));
    struct stat folder
    {};
    const QString dir = QFileInfo(QFileInfo(absolute).canonicalFilePath()).absolutePath();
    if (target.st_uid != me && ::stat(QFile::encodeName(dir).constData(), &folder) == 0 &&
        (folder.st_mode & S_ISVTX) != 0)
        return refuse(
            QCoreApplication::translate("AtomicFile", "it belongs to another user, in a folder shared with others"));
    return std::nullopt;
}

} // namespace burrow::AtomicFile
