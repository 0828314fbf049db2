#pragma once

#include "Tunnel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace burrow {

class BackgroundFileWriter;

// settings.json: the user's tunnels, imported keys and preferences, as one JSON object.
//
// Every change is written through at once, replacing the whole file atomically, mode 0600 in a
// 0700 directory; a write that fails (a full disk) leaves the old file as it was. The file is made
// and written on a thread of the store's own (100,000 tunnels are 120 MB of JSON), in the order of
// the changes; whenWritten() tells when a change is on disk, and writeFailed() when it could not
// be. The tunnels are held as records, shared with whoever reads them, not as JSON. Keys this version
// does not know are kept. A file that does not parse, or whose tunnel or key list is not a list of
// records, is renamed aside to settings.json.corrupt-<yyyyMMdd-HHmmss> and never overwritten with
// less in it; the store then starts empty and tells where the old file is (corruptFileKeptAt) and
// why (corruptReason) so the app can say so.
class SettingsStore final : public QObject
{
    Q_OBJECT

public:
    explicit SettingsStore(QString path, QObject* parent = nullptr);
    // Waits for the last write.
    ~SettingsStore() override;

    static QString defaultPath();

    QString path() const { return m_path; }
    // Where an unreadable file was moved on load; empty when there was none.
    QString corruptFileKeptAt() const { return m_corruptFileKeptAt; }
    QString corruptReason() const { return m_corruptReason; }
    // Why the last write failed; empty after a successful one.
    QString lastError() const { return m_lastError; }

    // The tunnels in order (a shared copy: nothing is copied until one side changes).
    const QList<Tunnel>& tunnelList() const { return m_tunnels; }
    bool setTunnelList(const QList<Tunnel>& tunnels);
    // The same in their stored form, as settings.json holds them.
    QJsonArray tunnels() const;
    bool setTunnels(const QJsonArray& tunnels);
    QJsonArray identities() const;
    bool setIdentities(const QJsonArray& identities);
    // Grows with every change of the key list, so a cached look-up can tell it is stale.
    quint64 identitiesRevision() const { return m_identitiesRevision; }
    std::optional<QString> currentVersion() const;
    bool setCurrentVersion(const QString& version);
    int iconMode() const;
    bool setIconMode(int mode);
    bool autoLaunch() const;
    bool setAutoLaunch(bool on);
    bool doNotShowAlertTips() const;
    bool setDoNotShowAlertTips(bool on);

    // Raw access for keys without a typed accessor (the older proxy keys).
    QJsonValue value(QLatin1StringView key) const { return m_root.value(key); }
    bool contains(QLatin1StringView key) const { return m_root.contains(key); }
    bool setValue(QLatin1StringView key, const QJsonValue& value);
    bool remove(QLatin1StringView key);
    // Several changes written as one: the file holds all of them or none.
    bool update(const std::function<void(QJsonObject&)>& change);

    // Writes the whole document now, or at the end of the open batch. False when it cannot be
    // written at all (lastError says why); a write that fails on its way says so by writeFailed.
    bool save();
    // Calls done on this thread once every change made so far is on disk (error empty) or its
    // write failed, at once when nothing is on its way; never after context is gone (or when it is
    // null). Not while a batch is open: its write is queued when it finishes.
    void whenWritten(QObject* context, std::function<void(const QString& error)> done);
    // Blocks until every change made so far is written (quitting, tests reading the file).
    void flush();

    // Holds back the writes made while it lives and makes them one write at finish() (or at its
    // end): keys imported with the tunnels that use them reach the file together or not at all.
    class Batch final
    {
    public:
        explicit Batch(SettingsStore& store);
        ~Batch();
        Q_DISABLE_COPY_MOVE(Batch)
        // Writes what was held back; false (with lastError) when that write failed.
        bool finish();

    private:
        SettingsStore* m_store;
    };

signals:
    // A write failed; the file holds what it held before.
    void writeFailed(const QString& error);
    void identitiesChanged();
    // An imported key left the list (it was deleted): whatever used it forgets it.
    void identityRemoved(const QString& keyId);

private:
    struct Waiting
    {
        quint64 serial;
        QPointer<QObject> context;
        std::function<void(const QString&)> done;
    };

    void load();
    void written(quint64 serial, const QString& error);

    QString m_path;
    QJsonObject m_root; // all but the tunnels
    QList<Tunnel> m_tunnels;
    bool m_hasTunnels = false; // the file has a tunnel list (an empty one, maybe)
    BackgroundFileWriter* m_writer;
    QList<Waiting> m_waiting;
    QString m_corruptFileKeptAt;
    QString m_corruptReason;
    QString m_lastError;
    bool m_writable = true;
    quint64 m_identitiesRevision = 0;
    int m_batches = 0;
    bool m_heldBack = false;
};

} // namespace burrow
