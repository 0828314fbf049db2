#pragma once

#include "model/QuestionKind.h"

#include "model/Tunnel.h"
#include "model/TunnelStateNotifier.h"

#include <QAbstractListModel>
#include <QSet>

#include <functional>

namespace burrow {

class SettingsStore;

// The user's tunnels, in order, bound to the store: every insertion, removal, move and field
// change rewrites settings.json. The tunnels' run-time states are attached to the list's notifier,
// and rows follow them. The session owns the one list of a running Burrow; the window shows it.
class TunnelListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TunnelIdRole = Qt::UserRole + 1,
        BriefMessageRole,
        DetailMessageRole,
        StatusRole,
        TypesRole,
    };

    explicit TunnelListModel(SettingsStore& store, QObject* parent = nullptr);

    // A question of the tunnel's ssh waits for the person (its state says so): its row says so (a
    // display state, not a status).
    bool isWaitingForAnswer(const QString& tunnelId) const;
    // What the list, the window and the command line say of such a tunnel.
    static QString waitingForAnswerText(QuestionKind kind);
    // Whether every word (case aside) is in the tunnel's name, server, login or group, or is one of
    // its forwarded ports.
    static bool matchesFilter(const Tunnel& tunnel, const QStringList& words);
    // The tunnel's detail message as the window shows it.
    QString detailText(const Tunnel& tunnel) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Dragging rows reorders the list (moves only, from this list only).
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    const QList<Tunnel>& tunnels() const { return m_tunnels; }
    Tunnel& tunnelAt(int row) { return m_tunnels[row]; }
    const Tunnel& tunnelAt(int row) const { return m_tunnels[row]; }
    Tunnel* findTunnelById(const QString& tunnelId);
    int rowOf(const QString& tunnelId) const;

    void append(const Tunnel& tunnel);
    void appendAll(const QList<Tunnel>& tunnels);
    void removeAt(int row);
    void clear();
    // Moves the rows (in any order) to before the row `to`, keeping their order; returns the rows
    // they occupy afterwards.
    QList<int> moveRows(const QList<int>& rows, int to);
    // Puts the list in a new order (row i takes the tunnel now at order[i]; every row once) and the
    // tunnels now at the rows `regrouped` into `group` (none when empty), saved once. Views keep
    // their selection.
    void arrange(const QList<int>& order, const QList<int>& regrouped, const QString& group);
    // Every tunnel of the group `from` goes into `to` (none when empty: the group is dissolved),
    // saved once. A name already in use merges the two groups.
    void renameGroup(const QString& from, const QString& to);
    // The groups in use, in the order of their first tunnels.
    QStringList groupNames() const;
    // Changes a tunnel in place and saves.
    void update(int row, const std::function<void(Tunnel&)>& change);
    // Reads the list again from the store (after something saved it there), saving nothing.
    void reload();
    // Writes the list to the store; the UI tells the user when that fails (saveFailed, at once or
    // when the write on its way fails).
    bool save();
    SettingsStore& store() const { return m_store; }
    // Tells of every change to the run-time state of the list's tunnels.
    TunnelStateNotifier& stateNotifier() { return m_notifier; }

    // The tunnel's row is drawn again (its live state or a stored field changed).
    void refresh(const QString& tunnelId);

signals:
    void saveFailed(const QString& reason);
    // Rows were moved by a drag; they are now at these rows.
    void rowsMovedTo(const QList<int>& rows);

private:
    // Attaches the records' states to the notifier; a record of a tunnel the list already holds
    // takes that tunnel's state, so that reading the list again keeps what its tunnels are doing.
    void adopt(QList<Tunnel>& records, const QList<Tunnel>& held) const;

    TunnelStateNotifier m_notifier;

    SettingsStore& m_store;
    QList<Tunnel> m_tunnels;
};

// The titles of the enabled forwardings' types, as a list row shows them ("Local, Dynamic").
QString forwardingTypesText(const Tunnel& tunnel);

} // namespace burrow
