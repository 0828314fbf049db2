#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace burrow {

// Replaces one file (AtomicFile::write) on a thread of its own, so that a big document never
// holds up the thread that changed it. Writes happen in the order they were asked for; one asked
// for while another is still waiting replaces it, since the newer content holds every change.
// The content is made on the writer's thread from what the caller captured (shared copies of its
// data), and the outcome comes back on the owner's thread. The thread starts with the first write
// and ends with the object, after the last write is on disk.
class BackgroundFileWriter final : public QObject
{
    Q_OBJECT

public:
    using Content = std::function<QByteArray()>;

    BackgroundFileWriter(QString path, QFileDevice::Permissions permissions, QObject* parent = nullptr);
    ~BackgroundFileWriter() override;

    // Queues a write; returns its number (1, 2, ...).
    quint64 write(Content content);
    // The number of the last write queued, and of the last whose outcome was told.
    quint64 lastQueued() const { return m_queued; }
    quint64 lastTold() const { return m_told; }
    // Blocks until every queued write is done and told.
    void waitForWritten();

signals:
    // The write `serial` (and every one before it) is done; error is empty when it succeeded.
    void written(quint64 serial, const QString& error);

private:
    void run();
    void tell();

    const QString m_path;
    const QFileDevice::Permissions m_permissions;
    quint64 m_queued = 0;
    quint64 m_told = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Content m_next; // waiting to be written
    quint64 m_nextSerial = 0;
    quint64 m_doneSerial = 0; // the last write finished, and its outcome
    QString m_doneError;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace burrow
