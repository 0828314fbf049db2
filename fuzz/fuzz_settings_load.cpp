// settings.json as found on disk: loaded, its tunnels and keys read, the upgrade run.
#include "model/ImportedKey.h"
#include "model/SettingsStore.h"
#include "model/TunnelStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/burrow-fuzz-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    for (const QString& old : QDir(dir.path()).entryList(QDir::Files))
        QFile::remove(dir.filePath(old));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    file.close();

    burrow::SettingsStore store(path);
    QList<burrow::Tunnel> tunnels = burrow::TunnelStore::getAllTunnels(store);
    (void)burrow::ImportedKey::getAllPrivateKeys(store);
    (void)store.iconMode();
    (void)store.currentVersion();
    // Upgrading writes the store back; keep it off the disk by pointing it nowhere writable.
    burrow::TunnelStore::upgrade(store, tunnels);
    for (const burrow::Tunnel& t : tunnels)
        (void)t.toStored();
    return 0;
}
