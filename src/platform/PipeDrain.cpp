/*
 * A thread of its own waits with epoll on an eventfd and on the read ends of the pipes made by
 * open, reads each ready pipe until it would block, and hands the bytes to that pipe's Stream,
 * which holds them under its own mutex until take is called from any thread. open records each
 * Watch in m_watches before epoll can report it; the thread looks a watch up there before using
 * it, and close takes it out, ends its stream and deletes it once every writer has gone. The
 * destructor wakes the thread through the eventfd, joins it, and then closes the pipes still open.
 */
#include "PipeDrain.h"

#include <QByteArrayList>

#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace burrow {

namespace {

// Lines ssh writes at LogLevel DEBUG: the ones to leave out first when a reader falls behind.
bool isDebugLine(const QByteArray& line)
{
    return line.startsWith("debug");
}

} // namespace

QByteArray PipeDrain::Stream::take(bool* ended)
{
    std::lock_guard lock(m_mutex);
    QByteArray out;
    // The count of left-out lines goes ahead of the data, once, and is reset, so each gap is
    // reported a single time.
    if (m_leftOut > 0) {
        out = "(" + QByteArray::number(m_leftOut) + " lines of ssh's debug output left out while Burrow was busy)\n";
        m_leftOut = 0;
    }
    out += std::exchange(m_buffer, QByteArray());
    if (ended)
        *ended = m_ended;
    return out;
}

bool PipeDrain::Stream::ended() const
{
    std::lock_guard lock(m_mutex);
    // True only once end has run and everything has been taken, so a reader keeps calling take
    // until then.
    return m_ended && m_buffer.isEmpty();
}

void PipeDrain::Stream::detach()
{
    std::lock_guard lock(m_mutex);
    m_notify = nullptr;
}

void PipeDrain::Stream::setLineWatcher(std::function<bool(QByteArrayView line)> watcher)
{
    std::lock_guard lock(m_mutex);
    m_lineWatcher = std::move(watcher);
}

void PipeDrain::Stream::append(const char* data, qsizetype size)
{
    std::lock_guard lock(m_mutex);
    if (!m_lineWatcher) {
        keep(QByteArrayView(data, size));
        return;
    }
    QByteArrayView rest(data, size);
    // Cuts the bytes into pieces for the watcher: a complete line, or capacity / 4 bytes of a
    // longer one. Example: with 262144 as capacity / 4, 262000 bytes already held and 500 more
    // with no newline, room is 144, so 144 bytes complete a piece for the watcher and the other
    // 356 start the next.
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        const qsizetype room = capacity / 4 - m_partial.size();
        if (end < 0 && rest.size() < room) {
            m_partial.append(rest);
            break;
        }
        const qsizetype taken = end < 0 || end >= room ? std::max<qsizetype>(room, 0) : end + 1;
        m_partial.append(rest.first(taken));
        rest = rest.sliced(taken);
        // The watcher returns true for a piece that is to be kept.
        if (m_lineWatcher(m_partial))
            keep(m_partial);
        m_partial.clear();
    }
}

// Runs with m_mutex held by its caller. Notifies only when the buffer goes from empty to not
// empty, so a reader that has not taken yet is not woken for every chunk.
void PipeDrain::Stream::keep(QByteArrayView data)
{
    const bool wasEmpty = m_buffer.isEmpty();
    m_buffer.append(data);
    // Past capacity, debug lines are dropped and counted first, then the oldest lines until at
    // most half the capacity is left, and the unfinished line is cut to its last capacity / 4
    // bytes, which leaves at most three quarters.
    if (m_buffer.size() > capacity) {
        // Whole lines only; the line still being written stays at the end.
        const qsizetype complete = m_buffer.lastIndexOf('\n') + 1;
        QByteArray kept;
        kept.reserve(capacity);
        for (const QByteArray& line : m_buffer.left(complete).split('\n')) {
            if (line.isEmpty())
                continue;
            if (isDebugLine(line)) {
                ++m_leftOut;
                continue;
            }
            kept += line + '\n';
        }
        // Still too much without the debug lines: the oldest go.
        while (kept.size() > capacity / 2) {
            kept.remove(0, kept.indexOf('\n') + 1);
            ++m_leftOut;
        }
        m_buffer = kept + m_buffer.mid(complete).right(capacity / 4);
    }
    if (wasEmpty && m_notify)
        m_notify();
}

void PipeDrain::Stream::end()
{
    std::lock_guard lock(m_mutex);
    // A last line without a newline is still shown to the watcher before the end.
    if (!m_partial.isEmpty() && m_lineWatcher && m_lineWatcher(m_partial))
        keep(m_partial);
    m_partial.clear();
    m_ended = true;
    if (m_notify)
        m_notify();
}

PipeDrain::PipeDrain()
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without the epoll descriptor or the eventfd no thread is started, and open then returns
    // nullptr.
    if (m_epoll < 0 || m_wake < 0)
        return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr; // the wake-up
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    m_thread = std::thread([this] { run(); });
}

PipeDrain::~PipeDrain()
{
    if (m_thread.joinable()) {
        // Writing to the eventfd makes epoll report the null pointer, on which run returns.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    // The watches left here are pipes whose writers never all closed.
    for (Watch* watch : m_watches) {
        ::close(watch->fd);
        delete watch;
    }
    if (m_wake >= 0)
        ::close(m_wake);
    if (m_epoll >= 0)
        ::close(m_epoll);
}

std::shared_ptr<PipeDrain::Stream> PipeDrain::open(int* writeEnd, std::function<void()> notify)
{
    if (!m_thread.joinable())
        return nullptr;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return nullptr;
    // The child writes blocking, as to any stderr; only the read end is Burrow's, and never waits.
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    auto stream = std::make_shared<Stream>();
    stream->m_notify = std::move(notify);
    auto* watch = new Watch{ends[0], stream};
    {
        std::lock_guard lock(m_watchesMutex);
        // Inserted before epoll_ctl, so the thread finds the watch as soon as epoll reports its
        // descriptor.
        m_watches.insert(watch);
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = watch;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, ends[0], &event) != 0) {
        {
            std::lock_guard lock(m_watchesMutex);
            m_watches.erase(watch);
        }
        delete watch;
        ::close(ends[0]);
        ::close(ends[1]);
        return nullptr;
    }
    *writeEnd = ends[1];
    return stream;
}

void PipeDrain::close(Watch* watch)
{
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, watch->fd, nullptr);
    ::close(watch->fd);
    {
        std::lock_guard lock(m_watchesMutex);
        m_watches.erase(watch);
    }
    watch->stream->end();
    delete watch;
}

void PipeDrain::run()
{
    // 64 KiB on the thread's stack, reused for every read.
    char chunk[65536];
    epoll_event events[32];
    while (true) {
        const int n = ::epoll_wait(m_epoll, events, 32, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return;
        for (int i = 0; i < n; ++i) {
            auto* watch = static_cast<Watch*>(events[i].data.ptr);
            if (!watch)
                return; // asked to stop
            // Made on another thread: its fields are read under the lock that published it.
            int fd = -1;
            std::shared_ptr<Stream> stream;
            {
                std::lock_guard lock(m_watchesMutex);
                // A watch no longer in the set is skipped.
                if (!m_watches.count(watch))
                    continue;
                fd = watch->fd;
                stream = watch->stream;
            }
            while (true) {
                const ssize_t got = ::read(fd, chunk, sizeof chunk);
                if (got > 0) {
                    stream->append(chunk, qsizetype(got));
                    continue;
                }
                if (got < 0 && errno == EINTR)
                    continue;
                // Zero means end of file; any error other than EAGAIN ends the pipe too; EAGAIN
                // only means it is empty for now.
                if (got == 0 || errno != EAGAIN)
                    close(watch); // every writer has gone
                break;
            }
        }
    }
}

} // namespace burrow
