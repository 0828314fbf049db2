#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace burrow {

// Tells when the machine is about to sleep and when it has woken, from logind's PrepareForSleep on
// the system bus. While it watches it holds a delay lock on sleep, so that whoever handles
// aboutToSleep can close the tunnels cleanly first (their servers then free the forwarded ports at
// once, not at their keep-alive timeout) and calls readyToSleep() when done; logind goes on by
// itself after its delay limit (5 s by default) if that call never comes. The lock is taken again on
// waking. Without a system bus or logind it stays silent; nothing is an error.
class SleepWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit SleepWatcher(QObject* parent = nullptr);

    // Whether the watch on logind's signal is in place.
    bool isWatching() const { return m_watching; }

    // Lets the machine go to sleep now; nothing once it has woken again (a sleep called off, or one
    // shorter than the closing).
    void readyToSleep();

signals:
    void aboutToSleep();
    void resumed();

private slots:
    void prepareForSleep(bool sleeping);

private:
    void takeDelayLock();

    bool m_watching = false;
    bool m_goingToSleep = false;
    QDBusUnixFileDescriptor m_lock;
};

} // namespace burrow
