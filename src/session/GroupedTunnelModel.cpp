/*
 * Shows the flat TunnelListModel as one list of entries, each either a tunnel (by its list row) or
 * a group title (list row -1), laid out by rebuild from sections, the filter words and the folded
 * set. rebuild also keeps the tables that map the two kinds of rows: list row to shown row, each
 * group's members, and each list row's group as last seen. rebuild then moves the views'
 * persistent indexes by key, so selection follows the tunnel or group rather than the place. Moves
 * (drops, moveIntoGroup, moveWithinGroup) compute a whole new order of list rows and hand it to
 * the list's arrange. They never call rebuild themselves: the layout is refreshed only through the
 * list signals connected in the constructor.
 */
#include "GroupedTunnelModel.h"

#include "RowDrag.h"
#include "TunnelListModel.h"

#include <algorithm>

namespace burrow {

GroupedTunnelModel::GroupedTunnelModel(TunnelListModel& list, QObject* parent)
    : QAbstractListModel(parent), m_list(list)
{
    // Any structural change of the list rebuilds the whole layout, since entries hold list rows
    // and a shift makes them stale.
    connect(&list, &QAbstractItemModel::rowsInserted, this, &GroupedTunnelModel::rebuild);
    connect(&list, &QAbstractItemModel::rowsRemoved, this, &GroupedTunnelModel::rebuild);
    connect(&list, &QAbstractItemModel::rowsMoved, this, &GroupedTunnelModel::rebuild);
    connect(&list, &QAbstractItemModel::modelReset, this, &GroupedTunnelModel::rebuild);
    connect(&list, &QAbstractItemModel::layoutChanged, this, &GroupedTunnelModel::rebuild);
    // Plain edits go to listDataChanged, which rebuilds only when a row's group or its filter
    // match changed.
    connect(&list, &QAbstractItemModel::dataChanged, this, &GroupedTunnelModel::listDataChanged);
    // Lays out the list's current rows so the model is usable before the list signals anything.
    rebuild();
}

int GroupedTunnelModel::listRow(int row) const
{
    // An out-of-range row answers -1, as a title does.
    return row >= 0 && row < m_entries.size() ? m_entries[row].listRow : -1;
}

int GroupedTunnelModel::rowOfListRow(int listRow) const
{
    // m_rowOfListRow covers the list as of the last rebuild; rows beyond it also answer -1.
    return m_rowOfListRow.value(listRow, -1);
}

QString GroupedTunnelModel::groupAt(int row) const
{
    // Ungrouped tunnels also carry an empty group, so the listRow test is what picks out titles.
    return row >= 0 && row < m_entries.size() && m_entries[row].listRow < 0 ? m_entries[row].group : QString();
}

int GroupedTunnelModel::rowOfGroup(const QString& group) const
{
    // A group has at most one title; -1 when it has none shown, e.g. the filter found none of its
    // tunnels.
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].listRow < 0 && m_entries[row].group == group)
            return row;
    }
    return -1;
}

void GroupedTunnelModel::setFilter(const QStringList& words)
{
    // Same words: no layout change and no remapping of persistent indexes.
    if (words == m_words)
        return;
    m_words = words;
    rebuild();
}

void GroupedTunnelModel::setFolded(const QString& group, bool folded)
{
    // The empty name is the ungrouped section, which has no title and cannot be folded.
    if (group.isEmpty() || folded == isFolded(group))
        return;
    if (folded)
        m_folded.insert(group);
    else
        m_folded.remove(group);
    rebuild();
}

QStringList GroupedTunnelModel::foldedGroups() const
{
    // Sorted, as a QSet iterates in no fixed order.
    QStringList groups(m_folded.cbegin(), m_folded.cend());
    groups.sort();
    return groups;
}

void GroupedTunnelModel::setFoldedGroups(const QStringList& groups)
{
    // Order and duplicates in groups make no difference.
    const QSet<QString> folded(groups.cbegin(), groups.cend());
    if (folded == m_folded)
        return;
    m_folded = folded;
    rebuild();
}

QString GroupedTunnelModel::summary(const QList<const Tunnel*>& members)
{
    const auto count = [&members](TunnelState state) {
        return int(std::count_if(members.cbegin(), members.cend(),
                                 [state](const Tunnel* t) { return t->lastStatus() == state; }));
    };
    // Only Connected counts as on and only ErrorStop as failed; other states count in the total
    // alone.
    return summary(count(TunnelState::Connected), int(members.size()), count(TunnelState::ErrorStop));
}

QString GroupedTunnelModel::summary(int on, int count, int failed)
{
    // tr picks the plural form from count through %n, and on fills %1; e.g. (2, 5, 1) gives "2 of
    // 5 on, 1 failed", and (2, 5, 0) drops the failed part.
    QString text = tr("%1 of %n on", nullptr, count).arg(on);
    if (failed > 0)
        text += tr(", %n failed", nullptr, failed);
    return text;
}

QString GroupedTunnelModel::summary(const QString& group) const
{
    QList<const Tunnel*> members;
    // Members are list rows from the last rebuild; the bound skips any past the list's current
    // end.
    for (const int row : m_members.value(group)) {
        if (row < m_list.rowCount())
            members << &m_list.tunnelAt(row);
    }
    return summary(members);
}

QList<QList<int>> GroupedTunnelModel::sections(QStringList* groups) const
{
    // Section 0 always exists, for ungrouped tunnels, even when empty, so groups[s - 1] names
    // sections[s].
    QList<QList<int>> sections{{}};
    QHash<QString, int> sectionOf;
    const QList<Tunnel>& tunnels = m_list.tunnels();
    for (int row = 0; row < tunnels.size(); ++row) {
        const QString group = tunnels[row].groupName();
        if (group.isEmpty()) {
            sections[0] << row;
            continue;
        }
        // A group gets the next section when first seen, so groups are ordered by their first
        // tunnel, and a group's tunnels are gathered even when apart in the list. E.g. rows A(g1),
        // B(none), C(g2), D(g1) give [[1], [0, 3], [2]] and groups [g1, g2].
        auto it = sectionOf.find(group);
        if (it == sectionOf.end()) {
            it = sectionOf.insert(group, int(sections.size()));
            sections.append(QList<int>());
            if (groups)
                *groups << group;
        }
        sections[*it] << row;
    }
    return sections;
}

QList<int> GroupedTunnelModel::moveIntoGroup(const QList<int>& listRows, const QString& group, int after)
{
    QStringList groups;
    QList<QList<int>> order = sections(&groups);
    // The moving rows leave every section first, so they can be reordered within their own group,
    // and an `after` that is itself moving is no longer found.
    const QSet<int> moving(listRows.cbegin(), listRows.cend());
    for (QList<int>& section : order)
        section.removeIf([&moving](int row) { return moving.contains(row); });
    // indexOf gives -1 for an unknown group, making into 0; the next test tells that from the
    // ungrouped case.
    int into = group.isEmpty() ? 0 : int(groups.indexOf(group)) + 1;
    if (into == 0 && !group.isEmpty()) { // a new group: after the others
        order.append(QList<int>());
        into = int(order.size()) - 1;
    }
    QList<int>& section = order[into];
    // Any negative `after` puts them first; a row still in the section puts them just after it;
    // anything else puts them last.
    const int at = after < 0 ? 0 : (section.contains(after) ? int(section.indexOf(after)) + 1 : int(section.size()));
    QList<int> moved;
    // Out-of-range and repeated rows are dropped, and the rest sorted, so the moved tunnels keep
    // their list order: listRows [5, 2, 5] give [2, 5].
    for (const int row : listRows) {
        if (row >= 0 && row < m_list.rowCount() && !moved.contains(row))
            moved << row;
    }
    std::sort(moved.begin(), moved.end());
    for (int k = 0; k < moved.size(); ++k)
        section.insert(at + k, moved[k]);
    QList<int> all;
    for (const QList<int>& s : std::as_const(order))
        all << s;
    // all is the whole list in its new order, every row once.
    m_list.arrange(all, moved, group);
    QList<int> now;
    for (const int row : std::as_const(moved))
        now << int(all.indexOf(row));
    return now;
}

int GroupedTunnelModel::neighbourInGroup(int listRow, int step) const
{
    // Only the tunnel's own section is searched; value answers -1 when the step leaves it.
    for (const QList<int>& section : sections(nullptr)) {
        const qsizetype at = section.indexOf(listRow);
        if (at >= 0)
            return section.value(at + step, -1);
    }
    return -1;
}

int GroupedTunnelModel::moveWithinGroup(int listRow, int step)
{
    QList<QList<int>> order = sections(nullptr);
    for (QList<int>& section : order) {
        const qsizetype at = section.indexOf(listRow);
        if (at < 0)
            continue;
        // A swap never crosses into another group; nothing is rearranged then.
        if (at + step < 0 || at + step >= section.size())
            return -1;
        section.swapItemsAt(at, at + step);
        QList<int> all;
        for (const QList<int>& s : std::as_const(order))
            all << s;
        // No rows change group, so arrange gets none and no group.
        m_list.arrange(all, {}, {});
        return int(all.indexOf(listRow));
    }
    return -1;
}

int GroupedTunnelModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant GroupedTunnelModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry& entry = m_entries[index.row()];
    if (entry.listRow >= 0) {
        // For a tunnel, every role but GroupTitleRole is answered by the list at its list row.
        if (role == GroupTitleRole)
            return false;
        // Guards against the list having shrunk since the last rebuild.
        return entry.listRow < m_list.rowCount() ? m_list.data(m_list.index(entry.listRow), role) : QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return entry.group;
    case Qt::ToolTipRole:
    case TunnelListModel::BriefMessageRole:
        return summary(entry.group);
    case Qt::AccessibleTextRole:
        return tr("Group %1: %2").arg(entry.group, summary(entry.group));
    case GroupTitleRole:
        return true;
    // While filtering, rebuild shows a folded group's found tunnels, so the title is not reported
    // folded.
    case FoldedRole:
        return isFolded(entry.group) && !isFiltering();
    default:
        return {};
    }
}

Qt::ItemFlags GroupedTunnelModel::flags(const QModelIndex& index) const
{
    // The space below the rows accepts drops; dropMimeData places them after the last row.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    // Titles can be selected and dropped onto but not dragged.
    if (listRow(index.row()) >= 0)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList GroupedTunnelModel::mimeTypes() const
{
    return {QLatin1StringView(RowDrag::mimeType)};
}

QMimeData* GroupedTunnelModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes) {
        // Titles in the selection are skipped; with only titles there is nothing to drag.
        if (const int row = listRow(index.row()); row >= 0)
            rows << row;
    }
    return rows.isEmpty() ? nullptr : RowDrag::dragData(rows, this);
}

bool GroupedTunnelModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    // Only this model's own drags, in this process, are accepted; action and place do not matter
    // here.
    return RowDrag::rowsOf(data, this).has_value();
}

bool GroupedTunnelModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent)
{
    const auto rows = RowDrag::rowsOf(data, this);
    if (!rows)
        return false;
    QString group;
    int after = -1;
    // A title was dropped onto.
    if (parent.isValid() && listRow(parent.row()) < 0) {
        // Onto a group's title: last in that group.
        group = m_entries[parent.row()].group;
        // m_members holds every member, folded or filtered out, so the drop lands after the
        // group's last tunnel in the list.
        after = m_members.value(group).isEmpty() ? -1 : m_members.value(group).constLast();
    } else {
        // Into the gap above the row (or the row dropped onto): the place after the nearest
        // tunnel or title above it that is not one of those dragged.
        int above = (parent.isValid() ? parent.row() : (row < 0 ? rowCount() : row)) - 1;
        // Dragged tunnels are passed over so none is placed after itself.
        while (above >= 0 && rows->contains(m_entries[above].listRow))
            --above;
        // Nothing left above: first among the ungrouped tunnels.
        if (above >= 0) {
            group = m_entries[above].group;
            // A title's listRow is -1, so a drop just below a title lands first in its group.
            after = m_entries[above].listRow;
        }
    }
    // Views can select the moved tunnels at their new list rows.
    emit tunnelsMoved(moveIntoGroup(*rows, group, after));
    // The move is done: answering false keeps the view from removing the dragged rows again.
    return false;
}

void GroupedTunnelModel::listDataChanged(const QModelIndex& first, const QModelIndex& last)
{
    // Layout must be redone when a row is past the saved tables, its group changed, or, while
    // filtering, its match no longer agrees with whether it is shown; the loop stops at the first
    // such row.
    bool regroup = false;
    const QList<Tunnel>& tunnels = m_list.tunnels();
    for (int row = first.row(); row <= last.row() && !regroup; ++row) {
        if (row >= tunnels.size() || row >= m_groupOfListRow.size())
            regroup = true;
        else if (tunnels[row].groupName() != m_groupOfListRow[row])
            regroup = true;
        else if (isFiltering())
            regroup = TunnelListModel::matchesFilter(tunnels[row], m_words) != (rowOfListRow(row) >= 0);
    }
    if (regroup) {
        rebuild();
        return;
    }
    // Each group's title is refreshed once, its summary depending on its members' states.
    QSet<QString> titles;
    for (int row = first.row(); row <= last.row(); ++row) {
        // Rows folded away or filtered out have no shown row to refresh.
        if (const int shown = rowOfListRow(row); shown >= 0)
            emit dataChanged(index(shown), index(shown));
        // No regroup means each row is inside m_groupOfListRow.
        if (!m_groupOfListRow[row].isEmpty())
            titles.insert(m_groupOfListRow[row]);
    }
    for (const QString& group : std::as_const(titles)) {
        if (const int title = rowOfGroup(group); title >= 0)
            emit dataChanged(index(title), index(title));
    }
}

void GroupedTunnelModel::rebuild()
{
    // The whole layout changes between these signals, with persistent indexes remapped before
    // layoutChanged.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QList<Entry> held;
    held.reserve(before.size());
    // Each persistent index's entry is taken before m_entries is cleared; an out-of-range row
    // yields a default Entry.
    for (const QModelIndex& index : before)
        held << m_entries.value(index.row());

    const QList<Tunnel>& tunnels = m_list.tunnels();
    QStringList groups;
    const QList<QList<int>> order = sections(&groups);
    // Each row's group as of this layout, for listDataChanged to compare against.
    m_groupOfListRow.clear();
    m_groupOfListRow.reserve(tunnels.size());
    for (const Tunnel& t : tunnels)
        m_groupOfListRow << t.groupName();
    // No words: every tunnel is found.
    const auto found = [this, &tunnels](int row) {
        return m_words.isEmpty() || TunnelListModel::matchesFilter(tunnels[row], m_words);
    };
    m_entries.clear();
    m_members.clear();
    // Ungrouped tunnels come first and have no title.
    for (const int row : order[0]) {
        if (found(row))
            m_entries.append({row, QString(), tunnels[row].tunnelId()});
    }
    for (int s = 1; s < order.size(); ++s) {
        const QString& group = groups[s - 1];
        // Members are kept whole, whatever the filter or folds, for summaries and drops onto
        // titles.
        m_members.insert(group, order[s]);
        QList<int> shown;
        for (const int row : order[s]) {
            if (found(row))
                shown << row;
        }
        // While filtering, a group with no found tunnel is left out, title included; otherwise
        // every title shows, even when folded.
        if (isFiltering() && shown.isEmpty())
            continue;
        m_entries.append({-1, group, QString()});
        // Folding hides only a group's tunnels, and the filter overrides it.
        if (isFiltering() || !isFolded(group)) {
            for (const int row : std::as_const(shown))
                m_entries.append({row, group, tunnels[row].tunnelId()});
        }
    }
    // Resized to the list, with -1 for every row not shown.
    m_rowOfListRow.fill(-1, tunnels.size());
    QHash<QString, int> rowOfKey;
    for (int row = 0; row < m_entries.size(); ++row) {
        const Entry& e = m_entries[row];
        if (e.listRow >= 0)
            m_rowOfListRow[e.listRow] = row;
        if (!before.isEmpty())
            rowOfKey.insert(e.listRow >= 0 ? e.tunnelId : QLatin1Char('\n') + e.group, row);
    }

    QModelIndexList after;
    after.reserve(before.size());
    for (const Entry& e : std::as_const(held)) {
        // Each held entry finds its new row by the same key; one folded away, filtered out or gone
        // gets an invalid index.
        const int row = rowOfKey.value(e.listRow >= 0 ? e.tunnelId : QLatin1Char('\n') + e.group, -1);
        after << (row < 0 ? QModelIndex() : index(row));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

} // namespace burrow
