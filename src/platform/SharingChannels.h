#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace burrow {

// Which of ssh's channels carries which connection handed to it through its connection-sharing
// socket, followed in ssh's debug output, so that a connection can be given to ssh whole (as both
// its standard input and output) and still see the end of the answer: ssh closes only its own copy
// of the descriptor when the destination ends, which the relay, holding a copy too, must turn into
// the end of the connection. ssh says so at LogLevel=DEBUG2 ("channel N: output drain -> closed");
// channel numbers are used again once freed, so a connection is bound to its channel by the line ssh
// writes while it takes the request ("channel N: new stdio-forward"), one request at a time.
//
// One per tunnel, shared by the thread that reads ssh's output and the relay; any thread.
class SharingChannels final
{
public:
    enum class Handover {
        Whole,      // hand the connection over whole; its end will be told (News::closed)
        Wait,       // another request is being taken: ask again when News::ready says so
        ThroughPipe // the end cannot be followed: hand ssh a pipe for the answer instead
    };

    SharingChannels();
    ~SharingChannels();
    Q_DISABLE_COPY_MOVE(SharingChannels)

    // A new ssh starts: what is known of the last one's channels is dropped. Its number is given to
    // readLine with that ssh's lines, so that a late line of the last ssh is never taken for this one's.
    quint64 sshStarting();
    // A line of ssh's standard error, on the reading thread.
    void readLine(quint64 run, QByteArrayView line);

    // The relay is about to hand the connection over.
    Handover handOver(quint64 connection);
    // The connection is closed, or its request failed: a request that failed before ssh made its
    // channel leaves no line to bind to, so whole handovers end for this ssh if it was still waiting.
    void forget(quint64 connection);

    struct News
    {
        bool ready = false;            // a waiting handover may be asked again
        std::vector<quint64> closed{}; // the connections whose answer ended
    };
    // Readable (an eventfd) when there is news.
    int notifier() const { return m_notifier; }
    // What happened since the last call; clears the notifier.
    News take();

private:
    void notify();

    mutable std::mutex m_mutex;
    int m_notifier = -1;
    quint64 m_run = 0;
    bool m_verbose = false; // ssh was seen writing at DEBUG2 in this run
    bool m_broken = false;  // a request failed unbound: no more whole handovers in this run
    std::optional<quint64> m_taking;
    bool m_ready = false;
    std::map<int, quint64> m_byChannel;
    std::vector<quint64> m_closed;
};

} // namespace burrow
