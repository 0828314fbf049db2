#include "SharingChannels.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

namespace burrow {

namespace {

// "channel N: " at the start of what follows the level; the channel's number, or -1.
int channelOf(QByteArrayView text, QByteArrayView* rest)
{
    constexpr QByteArrayView prefix("channel ");
    if (!text.startsWith(prefix))
        return -1;
    qsizetype i = prefix.size();
    qint64 number = 0;
    const qsizetype digitsFrom = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digitsFrom < 9)
        number = number * 10 + (text[i++] - '0');
    if (i == digitsFrom || !text.sliced(i).startsWith(": "))
        return -1;
    *rest = text.sliced(i + 2);
    return int(number);
}

} // namespace

SharingChannels::SharingChannels() : m_notifier(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SharingChannels::~SharingChannels()
{
    if (m_notifier >= 0)
        ::close(m_notifier);
}

quint64 SharingChannels::sshStarting()
{
    std::lock_guard lock(m_mutex);
    m_verbose = false;
    m_broken = false;
    m_byChannel.clear();
    // A request the last ssh was taking is answered by its end: the next one goes to this ssh.
    if (m_taking) {
        m_taking.reset();
        m_ready = true;
    }
    notify();
    return ++m_run;
}

void SharingChannels::readLine(quint64 run, QByteArrayView line)
{
    while (line.endsWith('\r') || line.endsWith('\n'))
        line.chop(1);
    const bool debug1 = line.startsWith("debug1: ");
    const bool debug2 = line.startsWith("debug2: ");
    if (!debug1 && !debug2)
        return;
    QByteArrayView rest;
    const int channel = channelOf(line.size() > 8 ? line.sliced(8) : QByteArrayView(), &rest);

    std::lock_guard lock(m_mutex);
    if (run != m_run)
        return;
    m_verbose = m_verbose || debug2;
    if (channel < 0)
        return;
    if (debug1 && rest.startsWith("new ") && rest.contains("[stdio-forward]")) {
        // ssh writes this while it takes a request, and takes one at a time from Burrow.
        if (m_taking && !m_broken) {
            m_byChannel[channel] = *m_taking;
            m_taking.reset();
            m_ready = true;
            notify();
        }
    } else if (debug2 && rest.startsWith("output ") && rest.endsWith(" -> closed")) {
        // ssh has written all the answer (and closed its copy of the connection) before it says so.
        if (const auto it = m_byChannel.find(channel); it != m_byChannel.end()) {
            m_closed.push_back(it->second);
            m_byChannel.erase(it);
            notify();
        }
    } else if (debug1 && rest.startsWith("free: ")) {
        m_byChannel.erase(channel);
    }
}

SharingChannels::Handover SharingChannels::handOver(quint64 connection)
{
    std::lock_guard lock(m_mutex);
    // Requests sent through a pipe are not bound to their channel: once one is, none is whole in
    // this run, so that its channel's line is never taken for another's.
    m_broken = m_broken || !m_verbose;
    if (m_broken)
        return Handover::ThroughPipe;
    if (m_taking)
        return Handover::Wait;
    m_taking = connection;
    return Handover::Whole;
}

void SharingChannels::forget(quint64 connection)
{
    std::lock_guard lock(m_mutex);
    if (m_taking == connection) {
        // Its channel's line may yet come, or never: nothing more is bound in this run.
        m_taking.reset();
        m_broken = true;
        m_ready = true;
        notify();
    }
    std::erase_if(m_byChannel, [connection](const auto& item) { return item.second == connection; });
    std::erase(m_closed, connection);
}

SharingChannels::News SharingChannels::take()
{
    std::lock_guard lock(m_mutex);
    quint64 count = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_notifier, &count, sizeof count);
    return {std::exchange(m_ready, false), std::exchange(m_closed, {})};
}

void SharingChannels::notify()
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_notifier, &one, sizeof one);
}

} // namespace burrow
