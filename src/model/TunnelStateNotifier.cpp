#include "TunnelStateNotifier.h"

#include "TunnelRuntime.h"

#include <QScopeGuard>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace burrow {

// What run-time states hold of their notifier: the notifier clears it when it goes, and waits for
// a signal on its way in another thread to be sent first.
struct TunnelStateLink
{
    std::shared_mutex mutex;
    TunnelStateNotifier* notifier = nullptr;
};

namespace {

// The links this thread is announcing through: a receiver connected directly may change a tunnel
// again, and a shared lock must not be taken twice by one thread.
thread_local std::vector<const TunnelStateLink*> t_announcing;

} // namespace

TunnelStateNotifier::TunnelStateNotifier(QObject* parent) : QObject(parent), m_link(std::make_shared<TunnelStateLink>())
{
    m_link->notifier = this;
}

TunnelStateNotifier::~TunnelStateNotifier()
{
    std::unique_lock lock(m_link->mutex);
    m_link->notifier = nullptr;
}

void TunnelStateNotifier::attach(TunnelRuntime& runtime) const
{
    runtime.setLink(m_link);
}

void TunnelStateNotifier::announce(TunnelStateLink& link, TunnelChange change, const QString& tunnelId)
{
    const bool nested = std::find(t_announcing.begin(), t_announcing.end(), &link) != t_announcing.end();
    std::shared_lock lock(link.mutex, std::defer_lock);
    if (!nested) {
        lock.lock();
        t_announcing.push_back(&link);
    }
    const auto done = qScopeGuard([&] {
        if (!nested)
            t_announcing.pop_back();
    });
    TunnelStateNotifier* const notifier = link.notifier;
    if (!notifier)
        return;
    switch (change) {
    case TunnelChange::Status:
        emit notifier->statusChanged(tunnelId);
        break;
    case TunnelChange::Alert:
        emit notifier->alertChanged(tunnelId);
        break;
    case TunnelChange::Messages:
        emit notifier->messagesChanged(tunnelId);
        break;
    case TunnelChange::LogWritten:
        emit notifier->logWritten(tunnelId);
        break;
    }
}

} // namespace burrow
