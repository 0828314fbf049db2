#pragma once

#include "TunnelControl.h"
#include "TunnelNotices.h"
#include "platform/DesktopNotifications.h"
#include "platform/NetworkWatcher.h"
#include "platform/SleepWatcher.h"

namespace burrow {

class SettingsStore;
class SingleInstance;
class TunnelHost;
class TunnelTaskManger;

// What a running Burrow follows besides its tunnels, windowed or headless alike: the command-line
// requests on the single-instance socket, waking from sleep and network changes (every tunnel that
// was on, or whose connection a change strands, starts over at once), and the notices about
// tunnels on the desktop's notification service if the session has one.
class RunningServices final
{
public:
    RunningServices(TunnelHost& host, TunnelTaskManger& manager, SettingsStore& store, SingleInstance& instance);

    TunnelNotices& notices() { return m_notices; }

private:
    TunnelControl m_control;
    SleepWatcher m_sleep;
    NetworkWatcher m_network;
    DesktopNotifications m_notifications;
    TunnelNotices m_notices;
};

} // namespace burrow
