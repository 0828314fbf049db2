#pragma once

#include <QString>
#include <QStringList>

namespace burrow::ControlClient {

// What the person asked for on the command line.
struct Command
{
    QString name;            // "list", "up", ...
    QStringList args;        // tunnel names or ids, or a file
    bool json = false;       // list --json
    bool names = false;      // list --names: the names alone, one per line
    bool null = false;       // list --names --null: each name as it is, ended by a NUL (for completion and scripts)
    bool all = false;        // up, down, restart --all
    bool follow = false;     // logs -f
    bool noAsk = false;      // up --no-ask: questions are not answered at this terminal
    bool noWait = false;     // up --no-wait: return once the tunnels are turned on
    int timeoutSeconds = 60; // up --timeout: how long to wait for them to carry or stop
    QString group;           // up, down, restart, list --group: the tunnels of that group;
                             // import-ssh-config --group: the group the imported tunnels go into
    bool groups = false;     // list --groups: the names of the groups in use, one per line
};

// The commands there are, as `burrow --help` lists them.
QString commandsHelp();
bool isCommand(const QString& word);
// Checks the command's arguments and options; empty when they fit, else what is wrong.
QString usageError(const Command& command);

// Sends the command to the running Burrow and prints its answer; returns the exit status (see
// ControlProtocol::ExitCode). Needs a QCoreApplication, never a display.
int run(const Command& command);

} // namespace burrow::ControlClient
