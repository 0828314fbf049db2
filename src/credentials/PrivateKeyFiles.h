#pragma once

#include "model/ImportedKey.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

namespace burrow::PrivateKeyFiles {

// Copies a key file into the key directory under its own name (with "_" for what ssh would read
// otherwise: ImportedKey::usableKeyName), or "name (1)", "name (2)" ... when taken; key_id is the
// SHA-1 of its bytes. Nothing when it cannot be read or copied. The key list is not changed here. A
// file larger than ImportedKey::maxKeyFileSize is never read whole nor copied.
std::optional<ImportedKey> privateKeyFromFile(const QString& path);
// Moves a key file within the key directory, never onto an existing file nor out of the
// directory (both names must pass ImportedKey::keyNameProblem).
bool renamePrivateKeyFile(const QString& oldName, const QString& newName);

enum TestResult { KeyLoads = 0, PassphraseNeeded = 1, KeyFileMissing = 2, TestFailed = 3 };
// Whether the key loads with the passphrase (or needs none), by ssh-keygen. Blocks until the tool
// ends: run it off the UI thread. The passphrase reaches ssh-keygen through the askpass program,
// encrypted in its environment, never on its command line.
TestResult testWithPassphrase(const ImportedKey& key, const QString& passphrase);
QStringList taskArgs(const ImportedKey& key);
QProcessEnvironment taskEnv(const ImportedKey& key, const QString& passphrase);
void deleteImportedKeyFile(const ImportedKey& key);

} // namespace burrow::PrivateKeyFiles
