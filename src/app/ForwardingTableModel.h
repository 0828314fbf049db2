#pragma once

#include "model/Forwarding.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

namespace burrow {

// The tunnel editor's forwarding table: one forwarding a row, edited in place.
class ForwardingTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { EnabledColumn, TypeColumn, PortColumn, HostColumn, HostPortColumn, ColumnCount };

    explicit ForwardingTableModel(QObject* parent = nullptr);

    void setForwardings(const QList<Forwarding>& forwardings);
    const QList<Forwarding>& forwardings() const { return m_forwardings; }
    // Inserts a new forwarding (the record's defaults) after the row; returns the new row.
    int insertAfter(int row);
    void removeAt(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Rows are reordered by dragging them within the table.
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // Moves the forwardings at rows to the gap before row to; returns the rows they now occupy.
    QList<int> moveRows(const QList<int>& rows, int to);
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    QList<Forwarding> m_forwardings;
};

// Edits the type with a chooser and the ports with the port formatter.
class ForwardingItemDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The type column is as wide as its chooser, so that the chooser shows the whole type (in any
    // language) while it edits the cell.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // A port the person typed out of range keeps its cell editing, saying why, instead of being
    // thrown away when the cell is left (Escape still abandons it).
    bool eventFilter(QObject* object, QEvent* event) override;
};

} // namespace burrow
