/*
 * Replaces files in one step by writing a new file beside the target and renaming it over. write
 * leans on QSaveFile for files whose paths the program chooses itself. writeNamedFile does the
 * same by hand for paths a person named: it follows the person's own links, refuses links of other
 * users on the path, and checks what stands at the name through a descriptor of the folder. Both
 * report failure as a translated sentence that names the file, and the old file stays untouched by
 * any failure before the rename.
 */
#include "AtomicFile.h"

#include "Descriptors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace burrow::AtomicFile {

bool write(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions, QString* error)
{
    QSaveFile file(path);
    // Each failure before commit drops QSaveFile's temporary file, so the target stays as it was;
    // error is filled only when the caller passed one.
    const auto fail = [&](const QString& reason) {
        file.cancelWriting();
        if (error)
            *error = QCoreApplication::translate("AtomicFile", "%1 was not saved: %2").arg(path, reason);
        return false;
    };
    // Unbuffered: a full disk shows at the write that meets it, not somewhere inside commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    // Set while the temporary file is still empty, so the data never sits in it under looser
    // rights.
    if (!file.setPermissions(permissions))
        return fail(file.errorString());
    // write may take fewer bytes than asked, so the loop carries on from done until all of data is
    // in; a zero or negative return ends it as a failure instead of looping forever.
    for (qsizetype done = 0; done < data.size();) {
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        if (written <= 0)
            return fail(file.errorString());
        done += written;
    }
    // An error left by any earlier write shows here as well, before commit could rename a short
    // file into place.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (!file.commit()) {
        if (error)
            *error = QCoreApplication::translate("AtomicFile", "%1 was not saved: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

namespace {

QString refusal(const QString& path, const QString& why)
{
    return QCoreApplication::translate("AtomicFile", "%1 was not written: %2").arg(path, why);
}

// The link of another user on the way to path (the system's own, root's, are followed: /lib ->
// usr/lib), or nothing.
std::optional<QString> foreignLinkOnTheWay(const QString& absolute)
{
    const uid_t me = ::geteuid();
    QString walked;
    // Each prefix is checked in turn: for /home/me/out.txt that is /home, /home/me, then
    // /home/me/out.txt. Links owned by the effective user or by root pass.
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        walked += u'/' + part;
        struct stat st
        {};
        if (::lstat(QFile::encodeName(walked).constData(), &st) != 0)
            return std::nullopt; // the rest does not exist yet: nothing there to follow
        if (S_ISLNK(st.st_mode) && st.st_uid != me && st.st_uid != 0)
            return walked;
    }
    return std::nullopt;
}

// Turns Qt's permission flags into the st_mode bits fchmod takes: ReadOwner | WriteOwner gives
// 0600.
mode_t modeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH}};
    for (const auto& [permission, bit] : bits) {
        if (permissions.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

} // namespace

bool writeNamedFile(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions, QString* error)
{
    const auto refuse = [&path, error](const QString& why) {
        if (error)
            *error = refusal(path, why);
        return false;
    };
    const uid_t me = ::geteuid();
    // A relative path is taken against the current folder and cleaned, so ".." parts are resolved
    // as text before any link is looked at.
    QString absolute = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path));
    // The person's own link is theirs to write through (a few in a row at most).
    for (int hops = 0; hops < 8; ++hops) {
        struct stat st
        {};
        // Stops at the first entry that is missing, is not a link, or is not the user's. After
        // eight hops the last target stands as it is and is judged by the checks below.
        if (::lstat(QFile::encodeName(absolute).constData(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid != me)
            break;
        // symLinkTarget answers with an absolute path, or with an empty string when the link
        // cannot be read.
        const QString target = QFile::symLinkTarget(absolute);
        if (target.isEmpty())
            break;
        absolute = QDir::cleanPath(target);
    }
    if (const auto link = foreignLinkOnTheWay(absolute))
        return refuse(
            QCoreApplication::translate("AtomicFile", "%1 is a link that belongs to another user").arg(*link));

    const QFileInfo info(absolute);
    // The folder is opened once, and every later step goes through it with the *at calls, so a
    // folder swapped on the path afterwards cannot redirect the temporary file or the rename.
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
    struct stat folderStat
    {};
    ::fstat(folder, &folderStat);
    const QByteArray name = QFile::encodeName(info.fileName());

    // A name of our own making beside it, which nobody else's entry can be.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // For out.txt this gives a hidden ".out.txt." name with a random base-36 suffix. Only
        // EEXIST tries again, at most sixteen times; any other error stops at once with errno kept
        // for the message.
        temporary = '.' + name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    const auto discard = [&] { ::unlinkat(folder, temporary.constData(), 0); };
    // The file is created 0600 and given its real mode only after the data is in. fsync comes
    // before the rename, so the contents are on disk once the name points at them. errno is saved
    // at once because close may change it.
    const bool written = Descriptors::writeAll(fd, data) && ::fchmod(fd, modeOf(permissions)) == 0 && ::fsync(fd) == 0;
    const int writeErrno = errno;
    // A failed close counts too: if the writes succeeded, the errno of close is reported,
    // otherwise the one saved from the write step.
    if (::close(fd) != 0 || !written) {
        discard();
        return refuse(QString::fromLocal8Bit(std::strerror(written ? errno : writeErrno)));
    }

    // What stands at the name now, looked at without following it.
    struct stat target
    {};
    // Only an existing entry is judged; when fstatat finds nothing, the rename simply creates the
    // name.
    if (::fstatat(folder, name.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0) {
        QString why;
        if (S_ISLNK(target.st_mode))
            why = QCoreApplication::translate("AtomicFile", "%1 is a link that belongs to another user").arg(absolute);
        else if (!S_ISREG(target.st_mode))
            why = QCoreApplication::translate("AtomicFile", "it is not a regular file");
        else if (target.st_uid != me && (folderStat.st_mode & S_ISVTX) != 0)
            why =
                QCoreApplication::translate("AtomicFile", "it belongs to another user, in a folder shared with others");
        if (!why.isEmpty()) {
            discard();
            return refuse(why);
        }
    }
    // The rename replaces the entry itself, whatever stands there by now: never what a link points at.
    if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
        // In a sticky folder, renaming over another user's entry fails with EPERM, which gets the
        // same sentence as the check above.
        const int renameErrno = errno;
        discard();
        return refuse(renameErrno == EPERM
                          ? QCoreApplication::translate("AtomicFile",
                                                        "it belongs to another user, in a folder shared with others")
                          : QString::fromLocal8Bit(std::strerror(renameErrno)));
    }
    ::fsync(folder);
    return true;
}

} // namespace burrow::AtomicFile
