#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <limits>

namespace burrow {

class Tunnel;
class TunnelListModel;

// The tunnel list as the window shows it: the tunnels without a group first, then each group's
// title followed by its tunnels (unless the group is folded), in the list's order; while a filter
// is set, only the tunnels it finds and the titles of their groups. Rows follow every change of
// the list, and views keep their selection and current row through it: each row is known by its
// tunnel or its group, not by its place.
class GroupedTunnelModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        GroupTitleRole = Qt::UserRole + 100, // true on a group's title
        FoldedRole,
    };

    explicit GroupedTunnelModel(TunnelListModel& list, QObject* parent = nullptr);

    TunnelListModel& list() const { return m_list; }
    // The list's row of the tunnel shown at row; -1 for a group's title.
    int listRow(int row) const;
    // Where the list's row is shown; -1 when it is not (folded away or not found by the filter).
    int rowOfListRow(int listRow) const;
    // The group whose title is at row; empty for a tunnel.
    QString groupAt(int row) const;
    int rowOfGroup(const QString& group) const;

    // Shows only the tunnels whose fields hold every word, folded groups included; none: all.
    void setFilter(const QStringList& words);
    bool isFiltering() const { return !m_words.isEmpty(); }
    void setFolded(const QString& group, bool folded);
    bool isFolded(const QString& group) const { return m_folded.contains(group); }
    QStringList foldedGroups() const;
    void setFoldedGroups(const QStringList& groups);

    // What a group's title says of its tunnels: "2 of 5 on, 1 failed".
    static QString summary(const QList<const Tunnel*>& members);
    static QString summary(int on, int count, int failed);
    QString summary(const QString& group) const;

    static constexpr int atEnd = std::numeric_limits<int>::max();
    // Puts the tunnels at the list's rows into group (none when empty), after the list row `after`
    // of that group (-1: first in it; atEnd or a row not in it: last), and keeps the list in the
    // order shown: the tunnels without a group, then group after group. Saved once; returns the
    // list rows the tunnels then occupy.
    QList<int> moveIntoGroup(const QList<int>& listRows, const QString& group, int after);
    // The tunnel one place up (-1) or down (+1) from the list's row, in its group and the order shown;
    // -1 when it is the first or last of its group.
    int neighbourInGroup(int listRow, int step) const;
    // Swaps the tunnel at the list's row with that neighbour; returns its new list row, or -1.
    int moveWithinGroup(int listRow, int step);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Tunnels are dragged between places and into other groups (moves only, within this list).
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    // Tunnels were dropped; they are now at these rows of the list.
    void tunnelsMoved(const QList<int>& listRows);

private:
    struct Entry
    {
        int listRow = -1; // -1: the title of `group`
        QString group;
        QString tunnelId;
    };
    // The list's rows in the order shown, all of them: the tunnels without a group, then each
    // group's, groups in the order of their first tunnels.
    QList<QList<int>> sections(QStringList* groups) const;
    void listDataChanged(const QModelIndex& first, const QModelIndex& last);
    // Lays the rows out again from the list, the filter and the folds.
    void rebuild();

    TunnelListModel& m_list;
    QList<Entry> m_entries;
    QList<int> m_rowOfListRow;
    QStringList m_groupOfListRow; // as the last layout saw them
    QHash<QString, QList<int>> m_members;
    QStringList m_words;
    QSet<QString> m_folded;
};

} // namespace burrow
