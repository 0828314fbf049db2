#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QMimeData>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>

namespace burrow {

// Reordering the rows of a list by dragging: what a drag carries, and the move itself. Records
// are only ever moved, never copied, and only within the list they were dragged from.
namespace RowDrag {

inline constexpr char mimeType[] = "application/x-burrow-rows";

// The dragged rows, marked with the list they come from (this process, this model).
QMimeData* dragData(const QList<int>& rows, const void* source);
// The rows of a drag from the same list; nothing for a drag from anywhere else.
std::optional<QList<int>> rowsOf(const QMimeData* data, const void* source);

// Moves the records at rows to the gap before row drop, keeping their order, and returns the rows
// they occupy afterwards (one block). A negative drop counts as 0.
template <typename T> QList<int> moveObjects(QList<T>& list, QList<int> rows, int drop);

// Where each row of a list of count rows goes when moveObjects moves rows to drop: a model moves
// its persistent indexes (the views' selection and current row) along with it.
inline QList<int> newRowsAfterMove(int count, const QList<int>& rows, int drop)
{
    QList<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    moveObjects(order, rows, drop);
    QList<int> newRowOf(count);
    for (int row = 0; row < count; ++row)
        newRowOf[order[row]] = row;
    return newRowOf;
}

// moveObjects on a model's records, announced as a new order of the same rows: the model's
// persistent indexes (its views' selection and current row) move with their records. A model
// passes its protected persistentIndexList and changePersistentIndexList.
template <typename T>
QList<int> moveRecords(QAbstractItemModel& model, QList<T>& list, const QList<int>& rows, int drop,
                       const std::function<QModelIndexList()>& persistent,
                       const std::function<void(const QModelIndexList&, const QModelIndexList&)>& changePersistent)
{
    emit model.layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QList<int> newRowOf = newRowsAfterMove(int(list.size()), rows, drop);
    const QList<int> now = moveObjects(list, rows, drop);
    const QModelIndexList before = persistent();
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after << model.index(newRowOf.value(index.row(), index.row()), index.column());
    changePersistent(before, after);
    emit model.layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return now;
}

template <typename T> QList<int> moveObjects(QList<T>& list, QList<int> rows, int drop)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([&list](int r) { return r < 0 || r >= list.size(); });
    drop = std::clamp(drop, 0, static_cast<int>(list.size()));
    int insertAt = drop;
    int placedAfter = 0;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const int i = *it;
        if (i < insertAt) {
            T moved = list.takeAt(i);
            --insertAt;
            list.insert(insertAt, std::move(moved));
        } else {
            T moved = list.takeAt(i + placedAfter);
            list.insert(insertAt, std::move(moved));
            ++placedAfter;
        }
    }
    const int above = static_cast<int>(std::count_if(rows.cbegin(), rows.cend(), [drop](int r) { return r < drop; }));
    QList<int> selected;
    for (int k = 0; k < rows.size(); ++k)
        selected << drop - above + k;
    return selected;
}

} // namespace RowDrag

} // namespace burrow
