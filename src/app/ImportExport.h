#pragma once

#include "model/TunnelExchange.h"

#include <QString>

class QWidget;

namespace burrow {

class SettingsStore;
class TunnelListModel;

// The Export and Import commands: their dialogs, the flow and the report.
class ImportExport final
{
public:
    // Shows the save dialog, then writes every tunnel of the list.
    static void exportTunnels(QWidget* parent, const TunnelListModel& model);
    // Shows the open dialog, then imports; returns the number of tunnels appended.
    static int importTunnels(QWidget* parent, TunnelListModel& model);

    // Asks which file (~/.ssh/config unless another is chosen) and into which group, then imports
    // that ssh config's hosts with forwards (and their keys); returns the number of tunnels appended.
    static int importSshConfig(QWidget* parent, TunnelListModel& model, SettingsStore& store);
    static int importSshConfigFrom(QWidget* parent, TunnelListModel& model, SettingsStore& store, const QString& path,
                                   const QString& group = {});

    // The work without the dialogs; errors and the report go to alerts on parent.
    static bool exportToFile(QWidget* parent, const TunnelListModel& model, const QString& path);
    static int importFromFile(QWidget* parent, TunnelListModel& model, const QString& path);
};

} // namespace burrow
