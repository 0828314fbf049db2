#pragma once

#include "model/ImportedKey.h"
#include "model/Tunnel.h"
#include "model/TunnelExchange.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

namespace burrow {
class SettingsStore;
}

namespace burrow::SshConfigImport {

// Tunnels from the user's ssh config: every Host alias (no wildcard, no negation) that ssh resolves
// to at least one LocalForward, RemoteForward or DynamicForward becomes a tunnel named after it,
// with the server, login, port, forwards and jump hosts ssh would use, and the first identity file
// that exists as its key. Nothing else is copied: ssh reads the config anyway.

// One alias as `ssh -G` resolved it (option name in lower case to its values).
struct Resolved
{
    std::optional<Tunnel> tunnel; // nothing: no forwards, or refused (then malformed is set)
    bool malformed = false;
    QStringList identityFiles; // ssh's candidates, "~" and the common tokens expanded
    QStringList notes;         // report lines: forwards left out, and why
};
Resolved tunnelFor(const QString& alias, const QHash<QString, QStringList>& options);

struct Result
{
    QString error; // the file could not be read, or ssh refused it (its own words)
    QList<Tunnel> added;
    QList<ImportedKey> addedKeys; // copied into the key directory; to be appended to the key list
    TunnelExchange::ImportCounts counts;
    QStringList notes;
};
// Reads the file, runs `ssh -G` for each alias and ssh-keygen for each new key: blocks, so never
// on the UI thread. A tunnel whose name and server are already in the list counts as existing; a
// key file whose bytes are already imported is used as it is. path is the file to read; the default
// one is read as ssh reads it (with the system-wide config), any other alone (ssh -F).
// progress is called before each host with how many are done and how many there are; false from
// it cancels the import (nothing is added, the keys copied so far are removed).
using Progress = std::function<bool(qsizetype done, qsizetype total)>;
Result importFile(const QString& path, QList<Tunnel> existing, QHash<QString, ImportedKey> keys,
                  const Progress& progress = {});
// The error of an import that progress cancelled.
QString cancelledError();

// Appends the keys an import copied to the stored key list, saving once.
void storeKeys(SettingsStore& store, const Result& result);

// The report: "Imported successfully" or "Import failed!", then the counts and the notes.
QString reportMessage(const Result& result);
QString reportText(const Result& result);

} // namespace burrow::SshConfigImport
