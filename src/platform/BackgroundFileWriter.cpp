#include "BackgroundFileWriter.h"

#include "AtomicFile.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <utility>

#include <malloc.h>

namespace burrow {

Q_LOGGING_CATEGORY(lcFileWriter, "burrow.settings")

namespace {

constexpr qsizetype kBigFile = 16 * 1024 * 1024;

} // namespace

BackgroundFileWriter::BackgroundFileWriter(QString path, QFileDevice::Permissions permissions, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_permissions(permissions)
{}

BackgroundFileWriter::~BackgroundFileWriter()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join(); // writes what is still queued first
}

quint64 BackgroundFileWriter::write(Content content)
{
    {
        std::lock_guard lock(m_mutex);
        m_next = std::move(content);
        m_nextSerial = ++m_queued;
    }
    m_changed.notify_all();
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    return m_queued;
}

void BackgroundFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_next || m_stopping; });
        if (!m_next)
            return; // stopping, with nothing left to write
        Content content = std::exchange(m_next, nullptr);
        const quint64 serial = m_nextSerial;
        lock.unlock();
        QString error;
        QByteArray data = content();
        const bool big = data.size() > kBigFile;
        if (!AtomicFile::write(m_path, data, m_permissions, &error))
            qCWarning(lcFileWriter).noquote() << error;
        data.clear();
        content = nullptr; // the shared copies go before the owner hears of it
        // A big document leaves hundreds of megabytes free in this thread's heap, which the C
        // library would keep for later: give them back.
        if (big)
            ::malloc_trim(0);
        lock.lock();
        m_doneSerial = serial;
        m_doneError = error;
        m_changed.notify_all();
        QMetaObject::invokeMethod(this, &BackgroundFileWriter::tell, Qt::QueuedConnection);
    }
}

void BackgroundFileWriter::waitForWritten()
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_doneSerial >= m_queued; });
    }
    tell();
}

void BackgroundFileWriter::tell()
{
    quint64 serial;
    QString error;
    {
        std::lock_guard lock(m_mutex);
        serial = m_doneSerial;
        error = m_doneError;
    }
    if (serial <= m_told)
        return;
    m_told = serial;
    emit written(serial, error);
}

} // namespace burrow
