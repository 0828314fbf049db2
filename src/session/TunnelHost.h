#pragma once

#include "model/Tunnel.h"
#include "model/TunnelStateNotifier.h"
#include "session/TunnelActions.h"

#include <QList>
#include <QString>

#include <functional>

namespace burrow {

// The tunnel list a running Burrow shows and saves, as the command-line requests reach it: the main
// window's list, or the headless session's.
class TunnelHost
{
public:
    virtual int tunnelCount() const = 0;
    virtual Tunnel& tunnelAt(int row) = 0;
    // The list in order, a shared copy (nothing is copied until one side changes).
    virtual QList<Tunnel> tunnels() const = 0;
    // Changes one tunnel's settings and saves the list.
    virtual void updateTunnel(int row, const std::function<void(Tunnel&)>& change) = 0;
    // Appends tunnels (an import) and saves the list.
    virtual void appendTunnels(const QList<Tunnel>& tunnels) = 0;
    // Tells of every change to the run-time state of the list's tunnels.
    virtual TunnelStateNotifier& stateNotifier() = 0;
    // Turns the list's tunnels on, off and over, and follows sleep and the network.
    virtual TunnelActions& actions() = 0;
    // Reads what the forwardings of the tunnels that are on carry now into their activity.
    virtual void refreshForwardFigures() {}
    // What Quit does: every tunnel off, then the program ends.
    virtual void quit() = 0;

protected:
    ~TunnelHost() = default;
};

} // namespace burrow
