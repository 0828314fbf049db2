/*
 * Presents the stored tunnels as a flat Qt list model whose rows follow both their stored fields
 * and each tunnel's run-time state. The mutating calls announce their change to views through the
 * matching begin/end, layout or dataChanged signals and then call save, which writes the whole
 * list back through TunnelStore. adopt links records read from the store to live state: a record
 * of a tunnel already held shares that tunnel's runtime, and any other record's runtime is
 * attached to m_notifier, whose signals call refresh to redraw the row. reload is the one mutation
 * that saves nothing.
 */
#include "TunnelListModel.h"

#include "RowDrag.h"
#include "model/SettingsStore.h"
#include "model/TunnelRuntime.h"
#include "model/TunnelStore.h"

namespace burrow {

// Collects the titles of the enabled forwardings' types in first-seen order, each title once, as a
// comma-separated string. A type outside Forwarding::types() is skipped rather than indexed. For
// example, types 0, 0 (disabled), 2, 0 give titles[0] and titles[2]. With no enabled forwarding
// the result is empty.
QString forwardingTypesText(const Tunnel& tunnel)
{
    const QStringList titles = Forwarding::types();
    QStringList shown;
    for (const Forwarding& f : tunnel.forwardings()) {
        const qint64 type = f.integer(ForwardingField::type);
        if (f.isEnabled() && type >= 0 && type < titles.size() && !shown.contains(titles[type]))
            shown << titles[type];
    }
    return shown.join(QStringLiteral(", "));
}

TunnelListModel::TunnelListModel(SettingsStore& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_tunnels(TunnelStore::loadTunnels(store))
{
    // With nothing held yet, every loaded record's runtime is attached to the notifier.
    adopt(m_tunnels, {});
    // Each of the notifier's signals passes the tunnel's id to refresh, which redraws that one
    // row.
    connect(&m_notifier, &TunnelStateNotifier::statusChanged, this, &TunnelListModel::refresh);
    connect(&m_notifier, &TunnelStateNotifier::alertChanged, this, &TunnelListModel::refresh);
    connect(&m_notifier, &TunnelStateNotifier::messagesChanged, this, &TunnelListModel::refresh);
    // Every write holds the whole list: one that fails loses the list's changes too.
    connect(&store, &SettingsStore::writeFailed, this, &TunnelListModel::saveFailed);
}

void TunnelListModel::adopt(QList<Tunnel>& records, const QList<Tunnel>& held) const
{
    // The pointers point into `held` and are used only during this call. A duplicate id in `held`
    // replaces the earlier entry, so the last such tunnel wins.
    QHash<QString, const Tunnel*> heldById;
    heldById.reserve(held.size());
    for (const Tunnel& t : held)
        heldById.insert(t.tunnelId(), &t);
    // Read through a const list: the records are shared with the store's, and stay so unless one
    // takes another state.
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Tunnel& t = std::as_const(records)[i];
        if (const Tunnel* same = heldById.value(t.tunnelId())) {
            // A record whose runtime is already the held one is left untouched, which keeps it
            // shared with the store's copy.
            if (same->runtime() != t.runtime())
                records[i].shareStateWith(*same);
        } else {
            m_notifier.attach(*t.runtime());
        }
    }
}

// Returns false for an id that no row has.
bool TunnelListModel::isWaitingForAnswer(const QString& tunnelId) const
{
    return std::any_of(m_tunnels.cbegin(), m_tunnels.cend(), [&tunnelId](const Tunnel& t) {
        return t.tunnelId() == tunnelId && t.runtime()->pendingQuestion();
    });
}

QString TunnelListModel::waitingForAnswerText(QuestionKind kind)
{
    return kind == QuestionKind::Presence ? tr("Touch your security key") : tr("Waiting for your answer");
}

// Every word must match for the tunnel to pass, so an empty word list matches every tunnel. A word
// matches as a case-insensitive substring of a text field. Failing that, if the word is an
// integer, it must equal a forwarding's port or hostport exactly. For example, "543" matches a
// name "db5432" but not a bare port 5432.
bool TunnelListModel::matchesFilter(const Tunnel& tunnel, const QStringList& words)
{
    for (const QString& word : words) {
        const auto in = [&word](const QString& text) { return text.contains(word, Qt::CaseInsensitive); };
        if (in(tunnel.tunnelName()) || in(tunnel.string(TunnelField::ssh_host)) ||
            in(tunnel.string(TunnelField::ssh_user)) || in(tunnel.groupName()))
            continue;
        bool port = false;
        // `port` first records whether the word parsed as a number. It is then narrowed to whether
        // some forwarding uses that number.
        const qint64 number = word.toLongLong(&port);
        port = port &&
               std::any_of(tunnel.forwardings().cbegin(), tunnel.forwardings().cend(), [number](const Forwarding& f) {
                   return f.integer(ForwardingField::port) == number || f.integer(ForwardingField::hostport) == number;
               });
        if (!port)
            return false;
    }
    return true;
}

QString TunnelListModel::detailText(const Tunnel& tunnel) const
{
    // A pending question overrides the stored detail message, so the tooltip and detail text
    // change while ssh waits.
    const auto question = tunnel.runtime()->pendingQuestion();
    if (!question)
        return tunnel.lastDetailMessage();
    return question->kind == QuestionKind::Presence
               ? tr("ssh waits for you to touch your security key.")
               : tr("ssh waits for your answer to its question, in the dialog above this window.");
}

int TunnelListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: an item never has child rows.
    return parent.isValid() ? 0 : static_cast<int>(m_tunnels.size());
}

QVariant TunnelListModel::data(const QModelIndex& index, int role) const
{
    // A valid index already has a non-negative row. The upper bound guards against an index left
    // from before rows were removed.
    if (!index.isValid() || index.row() >= m_tunnels.size())
        return {};
    const Tunnel& t = m_tunnels[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return t.tunnelName();
    case Qt::ToolTipRole:
        return detailText(t);
    case Qt::AccessibleTextRole:
        // The state in words for screen readers; the list shows it by image and text.
        return tr("%1: %2").arg(t.tunnelName(), data(index, BriefMessageRole).toString());
    case TunnelIdRole:
        return t.tunnelId();
    case BriefMessageRole:
        // As in detailText, a pending question replaces the stored brief message.
        if (const auto question = t.runtime()->pendingQuestion())
            return waitingForAnswerText(question->kind);
        return t.lastBriefMessage();
    case DetailMessageRole:
        return detailText(t);
    case StatusRole:
        return qint64(t.lastStatus());
    case TypesRole: {
        // A forwarding whose destination does not answer is flagged beside the kinds.
        const QList<ForwardActivity> activity = t.runtime()->forwardActivity();
        const bool troubled = std::any_of(activity.cbegin(), activity.cend(),
                                          [](const ForwardActivity& a) { return !a.problem.isEmpty(); });
        // For example, a tunnel with one troubled local forwarding shows "⚠ " followed by its type
        // titles.
        return troubled ? QStringLiteral("⚠ ") + forwardingTypesText(t) : forwardingTypesText(t);
    }
    default:
        return {};
    }
}

Qt::ItemFlags TunnelListModel::flags(const QModelIndex& index) const
{
    // Drops are enabled on the invalid root index too, so a drop below the last row is accepted
    // and appends.
    Qt::ItemFlags f = QAbstractListModel::flags(index) | Qt::ItemIsDropEnabled;
    if (index.isValid())
        f |= Qt::ItemIsDragEnabled;
    return f;
}

Tunnel* TunnelListModel::findTunnelById(const QString& tunnelId)
{
    const int row = rowOf(tunnelId);
    // The pointer points into m_tunnels, so any insertion, removal or reassignment of the list can
    // invalidate it.
    return row < 0 ? nullptr : &m_tunnels[row];
}

int TunnelListModel::rowOf(const QString& tunnelId) const
{
    // This is a linear scan that returns the first row with the id.
    for (int i = 0; i < m_tunnels.size(); ++i) {
        if (m_tunnels[i].tunnelId() == tunnelId)
            return i;
    }
    return -1;
}

void TunnelListModel::refresh(const QString& tunnelId)
{
    const int row = rowOf(tunnelId);
    // An id no longer in the list, such as a removed tunnel's, is ignored.
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

bool TunnelListModel::save()
{
    // On failure the reason is passed on as saveFailed. A write that fails later arrives through
    // the store's writeFailed connection instead.
    if (TunnelStore::saveTunnels(m_store, m_tunnels))
        return true;
    emit saveFailed(m_store.lastError());
    return false;
}

void TunnelListModel::append(const Tunnel& tunnel)
{
    appendAll({tunnel});
}

void TunnelListModel::appendAll(const QList<Tunnel>& tunnels)
{
    // An empty batch neither announces rows nor saves.
    if (tunnels.isEmpty())
        return;
    const int first = static_cast<int>(m_tunnels.size());
    // Runtimes are attached before the rows appear, so any view that reads them already sees live
    // state.
    for (const Tunnel& t : tunnels)
        m_notifier.attach(*t.runtime());
    beginInsertRows({}, first, first + static_cast<int>(tunnels.size()) - 1);
    m_tunnels.append(tunnels);
    endInsertRows();
    // The whole batch is written in a single save.
    save();
}

void TunnelListModel::removeAt(int row)
{
    // An out-of-range row is ignored without saving.
    if (row < 0 || row >= m_tunnels.size())
        return;
    beginRemoveRows({}, row, row);
    m_tunnels.removeAt(row);
    endRemoveRows();
    save();
}

void TunnelListModel::clear()
{
    beginResetModel();
    m_tunnels.clear();
    endResetModel();
    // An empty list is saved.
    save();
}

QList<int> TunnelListModel::moveRows(const QList<int>& rows, int to)
{
    // Announced as a new order of the same rows, not a reset: views keep their selection.
    const QList<int> now = RowDrag::moveRecords(
        *this, m_tunnels, rows, to, [this] { return persistentIndexList(); },
        [this](const QModelIndexList& before, const QModelIndexList& after) {
            changePersistentIndexList(before, after);
        });
    // The list is saved after every call, whatever rows were moved.
    save();
    return now;
}

namespace {

void setGroup(Tunnel& t, const QString& group)
{
    // An empty group removes the field rather than storing an empty name.
    if (group.isEmpty())
        t.clear(TunnelField::group);
    else
        t.set(TunnelField::group, group);
}

} // namespace

void TunnelListModel::arrange(const QList<int>& order, const QList<int>& regrouped, const QString& group)
{
    const int count = static_cast<int>(m_tunnels.size());
    // newRowOf maps an old row to its new row. For example, count 3 with order {2,0,1} gives
    // newRowOf[2]=0, newRowOf[0]=1 and newRowOf[1]=2.
    QList<int> newRowOf(count, -1);
    if (order.size() != count)
        return;
    for (int row = 0; row < count; ++row) {
        const int from = order[row];
        // A duplicate such as {0,0,1}, or an out-of-range entry, returns before anything is
        // changed.
        if (from < 0 || from >= count || newRowOf[from] >= 0)
            return; // not an order of these rows
        newRowOf[from] = row;
    }
    QList<int> changed;
    for (const int row : regrouped) {
        // `regrouped` names rows as they are before the new order. Their changes are recorded at
        // their new rows for the dataChanged calls after the layout change.
        if (row >= 0 && row < count && m_tunnels[row].groupName() != group) {
            setGroup(m_tunnels[row], group);
            changed << newRowOf[row];
        }
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<Tunnel> arranged;
    arranged.reserve(count);
    for (const int from : order)
        arranged << m_tunnels[from];
    m_tunnels = std::move(arranged);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after << this->index(newRowOf.value(index.row(), index.row()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // These rows are announced after layoutChanged, because the indexes refer to the new order.
    for (const int row : std::as_const(changed))
        emit dataChanged(index(row), index(row));
    save();
}

void TunnelListModel::renameGroup(const QString& from, const QString& to)
{
    // The target is trimmed, so an all-space name dissolves the group just as an empty one does.
    const QString name = to.trimmed();
    // An empty source group names the ungrouped tunnels, which cannot be renamed as a group.
    if (from.isEmpty() || from == name)
        return;
    int first = -1, last = -1;
    for (int row = 0; row < m_tunnels.size(); ++row) {
        if (m_tunnels[row].groupName() == from) {
            setGroup(m_tunnels[row], name);
            first = first < 0 ? row : first;
            last = row;
        }
    }
    if (first < 0)
        return;
    // One change for the lot: a view regroups its rows once.
    emit dataChanged(index(first), index(last));
    save();
}

QStringList TunnelListModel::groupNames() const
{
    QStringList names;
    QSet<QString> seen;
    for (const Tunnel& t : m_tunnels) {
        // Rows without a group are skipped. `seen` keeps each name once, at its first tunnel's
        // position.
        if (const QString group = t.groupName(); !group.isEmpty() && !seen.contains(group)) {
            seen.insert(group);
            names << group;
        }
    }
    return names;
}

QStringList TunnelListModel::mimeTypes() const
{
    return {QLatin1StringView(RowDrag::mimeType)};
}

QMimeData* TunnelListModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        rows << index.row();
    return RowDrag::dragData(rows, this);
}

bool TunnelListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    // The action, row and parent are ignored: any payload RowDrag can read for this model is
    // accepted.
    return RowDrag::rowsOf(data, this).has_value();
}

bool TunnelListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent)
{
    const auto rows = RowDrag::rowsOf(data, this);
    if (!rows)
        return false;
    // A drop onto a row goes into the gap above it.
    const int drop = parent.isValid() ? parent.row() : (row < 0 ? rowCount() : row);
    emit rowsMovedTo(moveRows(*rows, drop));
    // The move is done: answering false keeps the view from removing the dragged rows again.
    return false;
}

void TunnelListModel::update(int row, const std::function<void(Tunnel&)>& change)
{
    if (row < 0 || row >= m_tunnels.size())
        return;
    Tunnel& t = m_tunnels[row];
    // The copy keeps the old runtime to compare against, and it serves as the held record if the
    // change replaced it.
    const Tunnel before = t;
    change(t);
    // If the change swapped in another runtime, adopt decides with the old record as held. The
    // same id takes the old live state back, while a new id has its runtime attached to the
    // notifier.
    if (t.runtime() != before.runtime()) {
        QList<Tunnel> changed{t};
        adopt(changed, {before});
        t = changed.first();
    }
    emit dataChanged(index(row), index(row));
    save();
}

void TunnelListModel::reload()
{
    // Live state is carried over before the reset, so running tunnels keep what they are doing
    // across a reload.
    QList<Tunnel> stored = TunnelStore::getAllTunnels(m_store);
    adopt(stored, m_tunnels);
    beginResetModel();
    m_tunnels = std::move(stored);
    endResetModel();
}

} // namespace burrow
