#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace burrow {

// Reads the pipes children write their output to on a thread of its own, so that a child never
// waits for Burrow's main thread: ssh blocked on a full stderr pipe would stop carrying traffic
// while the window is busy. What is read waits in memory, at most Stream::capacity bytes per pipe;
// past that, debug lines are left out (and counted) before anything else is.
class PipeDrain final
{
public:
    class Stream final
    {
    public:
        static constexpr qsizetype capacity = 1024 * 1024;

        // What was read since the last take; ended once the writers have all closed the pipe and
        // everything was taken. Any thread.
        QByteArray take(bool* ended = nullptr);
        bool ended() const;
        // No more notifications: the owner is going. Waits for one under way to finish.
        void detach();
        // Each complete line is shown to the watcher first, on the drain's thread, which says
        // whether it is kept (a line longer than capacity / 4 is shown in parts). Set it before
        // the child starts.
        void setLineWatcher(std::function<bool(QByteArrayView line)> watcher);

    private:
        friend class PipeDrain;
        void append(const char* data, qsizetype size);
        void keep(QByteArrayView data);
        void end();

        mutable std::mutex m_mutex;
        QByteArray m_buffer;
        qint64 m_leftOut = 0;
        bool m_ended = false;
        std::function<void()> m_notify; // called, on the drain's thread, when data or the end arrives
        std::function<bool(QByteArrayView)> m_lineWatcher;
        QByteArray m_partial; // the start of a line, while it has a watcher
    };

    PipeDrain();
    ~PipeDrain();
    PipeDrain(const PipeDrain&) = delete;
    PipeDrain& operator=(const PipeDrain&) = delete;

    // A new pipe: its write end (close-on-exec; a child gets it by dup2) in writeEnd, which the caller
    // closes once the child has it; nothing when no pipe could be made. notify runs on the drain's
    // thread whenever data or the end arrives: it must only hand over to another thread.
    std::shared_ptr<Stream> open(int* writeEnd, std::function<void()> notify);

private:
    struct Watch
    {
        int fd;
        std::shared_ptr<Stream> stream;
    };
    void run();
    void close(Watch* watch);

    int m_epoll = -1;
    std::mutex m_watchesMutex;
    std::set<Watch*> m_watches;
    int m_wake = -1; // an eventfd: stop
    std::thread m_thread;
};

} // namespace burrow
