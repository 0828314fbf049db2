#pragma once

#include "Tunnel.h"

#include <QList>
#include <QStringList>

namespace burrow::TunnelExchange {

// The exchange file: a pretty-printed UTF-8 JSON array of tunnels without their identities.
QByteArray exportText(const QList<Tunnel>& tunnels);
// Writes the file atomically; false with the reason in error.
bool exportToFile(const QString& path, const QList<Tunnel>& tunnels, QString* error = nullptr);

struct ReadResult
{
    QList<Tunnel> tunnels;
    // The parser's or the reader's description; empty when the file was read. A top level that is
    // neither an array nor an object gives no tunnels and no error.
    QString error;
    bool unreadable = false; // the error is the file's, not its contents'
    // Tunnels left out because a port is not one (1e20, -1, 65536 would reach ssh as another port
    // or none), each named in a note for the report.
    int outOfRange = 0;
    QStringList notes;
};
// Reads every tunnel of the file, each a new record; any bad element abandons the whole file.
ReadResult read(const QByteArray& json);
// The same from a file: only a regular file of at most maxFileSize bytes (a FIFO or /dev/zero named
// by mistake or malice would freeze or fill Burrow). Blocks: never on the UI thread.
ReadResult readFile(const QString& path);
inline constexpr qint64 maxFileSize = 128 * 1024 * 1024;

struct ImportCounts
{
    int imported = 0;
    int existing = 0;
    int malformed = 0;
    QStringList notes; // lines after the counts: what was left out, and why
};
// Appends to the list every read tunnel that is not already in it (by its settings) and has a name
// and a server; the list grows as tunnels are added, so a file's duplicate counts as existing.
ImportCounts classify(QList<Tunnel>& list, const QList<Tunnel>& read);
// The same, counting the tunnels the reading left out as malformed, with their notes.
ImportCounts classify(QList<Tunnel>& list, const ReadResult& read);

// An import that brought nothing in for a reason: nothing was in the file, or something in it was
// malformed. A file whose tunnels are all there already (a second import) is no failure.
bool failed(const ImportCounts& counts);
// The report of an import: "Imported successfully", "Nothing new to import" or "Import failed!",
// and the counts in words, with the plural forms of the language.
QString reportMessage(const ImportCounts& counts);
QString reportText(const ImportCounts& counts);

} // namespace burrow::TunnelExchange
