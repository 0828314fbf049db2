#pragma once

#include "KeyringAnswers.h"
#include "QuestionQueue.h"
#include "TunnelControl.h"
#include "TunnelNotices.h"
#include "platform/DesktopNotifications.h"
#include "platform/NetworkWatcher.h"
#include "platform/SleepWatcher.h"

namespace burrow {

class SettingsStore;
class SingleInstance;
class TunnelHost;
class TunnelEngine;

// What a running Burrow follows besides its tunnels, windowed or headless alike: the command-line
// requests on the single-instance socket, sleep (the tunnels are closed before it and every tunnel
// that was on starts over at once on waking), network changes (a tunnel whose connection a change
// strands starts over at once), the notices about tunnels on the desktop's notification service
// if the session has one, and the questions ssh asks through burrow-askpass (shown by the window,
// when there is one).
class RunningServices final
{
public:
    RunningServices(TunnelHost& host, TunnelEngine& manager, SettingsStore& store, SingleInstance& instance);

    TunnelNotices& notices() { return m_notices; }
    QuestionQueue& questions() { return m_questions; }

private:
    QuestionQueue m_questions;
    KeyringAnswers m_keyringAnswers;
    TunnelControl m_control;
    SleepWatcher m_sleep;
    NetworkWatcher m_network;
    DesktopNotifications m_notifications;
    TunnelNotices m_notices;
};

} // namespace burrow
