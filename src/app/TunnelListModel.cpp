/*
 * Keeps the list of tunnels read from the store when the model is built and shows each one as a
 * row, with extra roles for its id, messages, status and forwarding types. Status, alert and
 * message signals from the status registry repaint only the row whose tunnel id they carry. Every
 * change made through this model (append, remove, clear, move, update, replace) is written back
 * through `TunnelStore::saveTunnels`. When that write fails, the error is reported with
 * `saveFailed`.
 */
#include "TunnelListModel.h"

#include "DisplayTransformers.h"
#include "model/SettingsStore.h"
#include "model/TunnelStatusRegistry.h"
#include "model/TunnelStore.h"

#include <QIcon>

namespace burrow {

// Joins the titles of the enabled forwardings' types, each title once, in first-seen order. Types
// outside the title list are skipped. For example, enabled forwardings of types 0, 0 and 1 give
// "title0, title1". It is empty when nothing is enabled.
QString forwardingTypesText(const KHTunnel& tunnel)
{
    const QStringList titles = KHPortForwarding::types();
    QStringList shown;
    for (const KHPortForwarding& f : tunnel.forwardings()) {
        const qint64 type = f.integer(ForwardingField::type);
        if (f.isEnabled() && type >= 0 && type < titles.size() && !shown.contains(titles[type]))
            shown << titles[type];
    }
    return shown.join(QStringLiteral(", "));
}

TunnelListModel::TunnelListModel(SettingsStore& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_tunnels(TunnelStore::getAllTunnels(store))
{
    // Each signal carries a tunnel id, and `refresh` ignores ids that have no row here.
    auto& registry = TunnelStatusRegistry::instance();
    connect(&registry, &TunnelStatusRegistry::statusChanged, this, &TunnelListModel::refresh);
    connect(&registry, &TunnelStatusRegistry::alertChanged, this, &TunnelListModel::refresh);
    connect(&registry, &TunnelStatusRegistry::messagesChanged, this, &TunnelListModel::refresh);
}

int TunnelListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_tunnels.size());
}

QVariant TunnelListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_tunnels.size())
        return {};
    const KHTunnel& t = m_tunnels[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return t.tunnelName();
    case Qt::DecorationRole:
        // The row icon is derived from the last status by the named display transformer.
        return DisplayTransformers::transform(QStringLiteral("KHTunnelStatusImage"), t.lastStatus());
    case Qt::ToolTipRole:
        return t.lastDetailMessage();
    case TunnelIdRole:
        return t.tunnelId();
    case BriefMessageRole:
        return t.lastBriefMessage();
    case DetailMessageRole:
        return t.lastDetailMessage();
    case StatusRole:
        return t.lastStatus();
    case TypesRole:
        return forwardingTypesText(t);
    default:
        return {};
    }
}

Qt::ItemFlags TunnelListModel::flags(const QModelIndex& index) const
{
    // Drops are accepted even on the invalid (root) index, so a drop below the last row works.
    // Only real rows can be dragged.
    Qt::ItemFlags f = QAbstractListModel::flags(index) | Qt::ItemIsDropEnabled;
    if (index.isValid())
        f |= Qt::ItemIsDragEnabled;
    return f;
}

// Points into `m_tunnels`, so any later insert, removal or reset may leave the pointer dangling.
KHTunnel* TunnelListModel::findTunnelById(const QString& tunnelId)
{
    const int row = rowOf(tunnelId);
    return row < 0 ? nullptr : &m_tunnels[row];
}

int TunnelListModel::rowOf(const QString& tunnelId) const
{
    for (int i = 0; i < m_tunnels.size(); ++i) {
        if (m_tunnels[i].tunnelId() == tunnelId)
            return i;
    }
    return -1;
}

void TunnelListModel::refresh(const QString& tunnelId)
{
    const int row = rowOf(tunnelId);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

bool TunnelListModel::save()
{
    // The rows stay changed in memory even when writing them fails.
    if (TunnelStore::saveTunnels(m_store, m_tunnels))
        return true;
    emit saveFailed(m_store.lastError());
    return false;
}

void TunnelListModel::append(const KHTunnel& tunnel)
{
    appendAll({tunnel});
}

void TunnelListModel::appendAll(const QList<KHTunnel>& tunnels)
{
    if (tunnels.isEmpty())
        return;
    const int first = static_cast<int>(m_tunnels.size());
    // Appending 2 tunnels to 5 rows announces rows 5 to 6.
    beginInsertRows({}, first, first + static_cast<int>(tunnels.size()) - 1);
    m_tunnels.append(tunnels);
    endInsertRows();
    save();
}

void TunnelListModel::removeAt(int row)
{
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
    save();
}

// Duplicates and out-of-range rows are dropped first. With rows A B C D E, rows {1,3} and to 4: B
// and D move and 2 of them lie above 4, so at = 2. The result is A C B D E, and the call returns
// {2,3}. A full reset is used, so the returned rows tell the caller where the moved tunnels now
// sit.
QList<int> TunnelListModel::moveRows(const QList<int>& rows, int to)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    sorted.removeIf([this](int r) { return r < 0 || r >= m_tunnels.size(); });
    if (sorted.isEmpty())
        return {};
    to = std::clamp(to, 0, static_cast<int>(m_tunnels.size()));

    beginResetModel();
    QList<KHTunnel> moving;
    for (const int r : sorted)
        moving << m_tunnels[r];
    // Rows taken from above the drop point shift it up by one each.
    const int above = static_cast<int>(std::count_if(sorted.cbegin(), sorted.cend(), [to](int r) { return r < to; }));
    // Removing from the highest row down keeps the lower indexes valid.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
        m_tunnels.removeAt(*it);
    const int at = to - above;
    for (int i = 0; i < moving.size(); ++i)
        m_tunnels.insert(at + i, moving[i]);
    endResetModel();
    save();

    QList<int> now;
    for (int i = 0; i < moving.size(); ++i)
        now << at + i;
    return now;
}

void TunnelListModel::update(int row, const std::function<void(KHTunnel&)>& change)
{
    if (row < 0 || row >= m_tunnels.size())
        return;
    // The row is repainted and saved even when `change` alters nothing.
    change(m_tunnels[row]);
    emit dataChanged(index(row), index(row));
    save();
}

void TunnelListModel::replaceAll(const QList<KHTunnel>& tunnels)
{
    beginResetModel();
    m_tunnels = tunnels;
    endResetModel();
    save();
}

} // namespace burrow
