#include "LogTail.h"

#include <sys/stat.h>

namespace burrow {

namespace {

constexpr qint64 kMaxRead = 4 * 1024 * 1024;

} // namespace

QByteArray LogTail::readAvailable(bool* restarted)
{
    if (restarted)
        *restarted = false;
    QByteArray bytes;
    // Rotated: the name now belongs to a new file. Finish the old one, then follow the new.
    if (m_file.isOpen() && !sameFile()) {
        bytes = m_file.read(kMaxRead);
        m_file.close();
    }
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
        return bytes;
    // Emptied (a new run of the tunnel starts its log afresh): start over.
    if (m_file.size() < m_file.pos()) {
        m_file.seek(0);
        if (restarted)
            *restarted = true;
    }
    return bytes + m_file.read(kMaxRead);
}

bool LogTail::sameFile() const
{
    struct stat byName
    {};
    struct stat open
    {};
    if (::stat(QFile::encodeName(m_file.fileName()).constData(), &byName) != 0 || ::fstat(m_file.handle(), &open) != 0)
        return true;
    return byName.st_ino == open.st_ino && byName.st_dev == open.st_dev;
}

} // namespace burrow
