#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace burrow {

// Tells when the machine's network changed: an address, a route or a link came or went, from the
// kernel's routing messages (rtnetlink), without polling. A burst of messages (a Wi-Fi roam sends
// dozens) is one change, told once the messages have settled. Without netlink it stays silent.
class NetworkWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit NetworkWatcher(QObject* parent = nullptr);
    ~NetworkWatcher() override;

    bool isWatching() const { return m_fd >= 0; }

    // Quiet time after a message before the change is told, and the longest a burst may delay it.
    static constexpr int settleMs = 250;
    static constexpr int longestDelayMs = 1500;

signals:
    void changed();

private:
    void readMessages();
    void settle();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_settle;
    QElapsedTimer m_burst;
};

} // namespace burrow
