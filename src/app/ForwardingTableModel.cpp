/*
 * Presents a list of Forwarding records as a flat five-column table and supplies the delegate that
 * edits its cells. fieldOf maps each column to a ForwardingField. The enabled column works only
 * through check state, and the type column edits as the index of the type chooser. Rows are
 * reordered by dragging within the table: mimeData packs row numbers through RowDrag, and
 * dropMimeData moves them with moveRows. The delegate gives the type a combo box and the port
 * columns a port validator, and both its event filter and setModelData keep a port that
 * NumberValidator::commit refuses from leaving its cell or reaching the model.
 */
#include "ForwardingTableModel.h"

#include "NumberValidator.h"
#include "session/RowDrag.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace burrow {

namespace {

// The default branch covers EnabledColumn and any out-of-range column.
ForwardingField fieldOf(int column)
{
    switch (column) {
    case ForwardingTableModel::TypeColumn:
        return ForwardingField::type;
    case ForwardingTableModel::PortColumn:
        return ForwardingField::port;
    case ForwardingTableModel::HostColumn:
        return ForwardingField::host;
    case ForwardingTableModel::HostPortColumn:
        return ForwardingField::hostport;
    default:
        return ForwardingField::enabled;
    }
}

} // namespace

ForwardingTableModel::ForwardingTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ForwardingTableModel::setForwardings(const QList<Forwarding>& forwardings)
{
    beginResetModel();
    m_forwardings = forwardings;
    endResetModel();
}

int ForwardingTableModel::insertAfter(int row)
{
    // The clamp keeps the insertion point inside the list. With three rows, row 2 gives 3
    // (appended), and row -1 (nothing selected) gives 0.
    const int at = std::clamp(row + 1, 0, static_cast<int>(m_forwardings.size()));
    beginInsertRows({}, at, at);
    m_forwardings.insert(at, Forwarding());
    endInsertRows();
    return at;
}

void ForwardingTableModel::removeAt(int row)
{
    // A row outside the list is ignored without any signal to views.
    if (row < 0 || row >= m_forwardings.size())
        return;
    beginRemoveRows({}, row, row);
    m_forwardings.removeAt(row);
    endRemoveRows();
}

int ForwardingTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no child rows.
    return parent.isValid() ? 0 : static_cast<int>(m_forwardings.size());
}

int ForwardingTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ForwardingTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only column titles are supplied. Any other orientation or role gets an empty QVariant.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case EnabledColumn:
        return tr("On");
    case TypeColumn:
        return tr("Type");
    case PortColumn:
        return tr("Port");
    case HostColumn:
        return tr("Host");
    // The default branch is HostPortColumn.
    default:
        return tr("Host Port");
    }
}

QStringList ForwardingTableModel::mimeTypes() const
{
    return {QLatin1StringView(RowDrag::mimeType)};
}

QMimeData* ForwardingTableModel::mimeData(const QModelIndexList& indexes) const
{
    // A selected row arrives as one index per cell, so five indexes for a full row. Each row
    // number is kept once, in the order first seen.
    QList<int> rows;
    for (const QModelIndex& index : indexes) {
        if (!rows.contains(index.row()))
            rows << index.row();
    }
    return RowDrag::dragData(rows, this);
}

bool ForwardingTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    // A drop is accepted only when RowDrag::rowsOf finds rows in the data, given this model.
    return RowDrag::rowsOf(data, this).has_value();
}

bool ForwardingTableModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent)
{
    const auto rows = RowDrag::rowsOf(data, this);
    if (!rows)
        return false;
    // The target gap: the row of the item dropped onto, otherwise the given row, and -1 (empty
    // space below the rows) means the end. With four rows, that gives 4.
    moveRows(*rows, parent.isValid() ? parent.row() : (row < 0 ? rowCount() : row));
    return false; // moved already; the view must not remove the dragged rows
}

// persistentIndexList and changePersistentIndexList are protected members of the model, so they
// are handed to RowDrag::moveRecords as callbacks.
QList<int> ForwardingTableModel::moveRows(const QList<int>& rows, int to)
{
    // Announced as a new order of the same rows, not a reset: views keep their selection.
    const QList<int> now = RowDrag::moveRecords(
        *this, m_forwardings, rows, to, [this] { return persistentIndexList(); },
        [this](const QModelIndexList& before, const QModelIndexList& after) {
            changePersistentIndexList(before, after);
        });
    return now;
}

Qt::ItemFlags ForwardingTableModel::flags(const QModelIndex& index) const
{
    // Every cell can be dragged and dropped on, so a row can be moved by grabbing any of its
    // cells.
    Qt::ItemFlags f = QAbstractTableModel::flags(index) | Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                      Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (index.column() == EnabledColumn)
        return f | Qt::ItemIsUserCheckable;
    // value() returns a default Forwarding for a row outside the list, so flags never reads past
    // the end.
    const bool dynamic = m_forwardings.value(index.row()).integer(ForwardingField::type) == Forwarding::Dynamic;
    // A dynamic forwarding has no destination.
    if (dynamic && (index.column() == HostColumn || index.column() == HostPortColumn))
        return f & ~Qt::ItemIsEnabled;
    // Every other column, including the type, is edited in place.
    return f | Qt::ItemIsEditable;
}

QVariant ForwardingTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_forwardings.size())
        return {};
    const Forwarding& f = m_forwardings[index.row()];
    // The enabled column answers only the check state, so it shows a checkbox and no text.
    if (index.column() == EnabledColumn)
        return role == Qt::CheckStateRole ? QVariant(f.isEnabled() ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const ForwardingField field = fieldOf(index.column());
    // The edit role gives the type number, which setEditorData turns into the chooser's index. The
    // display role gives its name, and an unknown number shows empty.
    if (index.column() == TypeColumn) {
        const qint64 type = f.integer(field);
        if (role == Qt::EditRole)
            return type;
        return Forwarding::types().value(static_cast<int>(type));
    }
    // An unset field shows an empty cell rather than 0.
    if (!f.has(field))
        return QString();
    // The host is text. The ports are stored as integers and shown as decimal text.
    return field == ForwardingField::host ? f.string(field) : QString::number(f.integer(field));
}

bool ForwardingTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= m_forwardings.size())
        return false;
    Forwarding& f = m_forwardings[index.row()];
    if (index.column() == EnabledColumn) {
        if (role != Qt::CheckStateRole)
            return false;
        // Only Qt::Checked turns a forwarding on; a partial check counts as off.
        f.set(ForwardingField::enabled, value.toInt() == Qt::Checked);
    } else {
        if (role != Qt::EditRole)
            return false;
        const ForwardingField field = fieldOf(index.column());
        const QString text = value.toString().trimmed();
        // Clearing a cell, or entering only spaces, leaves the field unset. In a port column, text
        // that is not a number converts to 0 and is stored as 0.
        if (text.isEmpty())
            f.clear(field);
        else if (field == ForwardingField::host)
            f.set(field, text);
        else
            f.set(field, QVariant::fromValue<qint64>(text.toLongLong()));
    }
    // The whole row is announced because changing the type changes whether the host cells are
    // enabled in flags().
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    return true;
}

QWidget* ForwardingItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    if (index.column() == ForwardingTableModel::TypeColumn) {
        // The items follow Forwarding::types(), so the chooser's index doubles as the type number
        // in both setEditorData and setModelData.
        auto* chooser = new QComboBox(parent);
        chooser->addItems(Forwarding::types());
        return chooser;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor);
        line && (index.column() == ForwardingTableModel::PortColumn ||
                 index.column() == ForwardingTableModel::HostPortColumn)) {
        // Only the two port columns get the port validator. The column title becomes the editor's
        // accessible name, since the editor has no visible label.
        NumberValidator::attach(line, new PortValidator);
        line->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
    }
    return editor;
}

QSize ForwardingItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.column() == ForwardingTableModel::TypeColumn) {
        // A throwaway chooser is built on every size query, only to measure the widest translated
        // type name.
        QComboBox chooser;
        chooser.addItems(Forwarding::types());
        size.setWidth(std::max(size.width(), chooser.sizeHint().width()));
    }
    return size;
}

void ForwardingItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* chooser = qobject_cast<QComboBox*>(editor)) {
        // The edit role holds the type number, used directly as the chooser's index.
        chooser->setCurrentIndex(index.data(Qt::EditRole).toInt());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

bool ForwardingItemDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* line = qobject_cast<QLineEdit*>(object);
    // Leaving means losing focus or pressing Return, Enter, Tab or Backtab. Escape is not among
    // them, so it reaches the base filter and abandons the edit.
    bool leaving = event->type() == QEvent::FocusOut;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        leaving = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
    }
    // A port that commit refuses swallows the event. On focus-out the focus has already moved, so
    // it is given back to the editor on the next event-loop turn.
    if (line && leaving && !NumberValidator::commit(line)) {
        if (event->type() == QEvent::FocusOut)
            QTimer::singleShot(0, line, [line] { line->setFocus(); });
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void ForwardingItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* chooser = qobject_cast<QComboBox*>(editor)) {
        // The index is written as text, and setData parses it back: index 2 becomes "2", which is
        // stored as 2.
        model->setData(index, QString::number(chooser->currentIndex()));
        return;
    }
    // A refused port is not written, so the model keeps its previous value.
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && !NumberValidator::commit(line))
        return;
    QStyledItemDelegate::setModelData(editor, model, index);
}

} // namespace burrow
