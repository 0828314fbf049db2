#include "TunnelTask.h"

#include <QTimer>

namespace burrow {

namespace {

// ssh ends within milliseconds of SIGTERM; one stuck on a dead proxy command is killed.
constexpr int kKillDelayMs = 5000;

} // namespace

TunnelTask::TunnelTask(const KHTunnel& tunnel, QObject* parent) : QObject(parent), m_tunnel(tunnel) {}

void TunnelTask::terminate()
{
    m_stopping = true;
    if (!isRunning())
        return;
    m_process.terminate();
    QTimer::singleShot(kKillDelayMs, &m_process, [this] {
        if (isRunning())
            m_process.kill();
    });
}

} // namespace burrow
