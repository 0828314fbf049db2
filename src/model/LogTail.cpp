#include "LogTail.h"

#include <algorithm>

#include <sys/stat.h>

namespace burrow {

namespace {

constexpr qint64 kMaxRead = 4 * 1024 * 1024;

} // namespace

QByteArray LogTail::readAvailable(bool* restarted, qint64 maxBytes)
{
    if (restarted)
        *restarted = false;
    maxBytes = std::min(maxBytes, kMaxRead);
    // Rotated: the name now belongs to a new file. Finish the old one, then follow the new.
    if (m_file.isOpen() && !sameFile()) {
        QByteArray bytes = m_file.read(maxBytes);
        if (!m_file.atEnd() && !bytes.isEmpty())
            return bytes;
        m_file.close();
        if (!bytes.isEmpty())
            return bytes;
    }
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
        return {};
    // Emptied (a new run of the tunnel starts its log afresh): start over.
    if (m_file.size() < m_file.pos()) {
        m_file.seek(0);
        if (restarted)
            *restarted = true;
    }
    return m_file.read(maxBytes);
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
