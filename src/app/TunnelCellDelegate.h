#pragma once

#include <QStyledItemDelegate>

namespace burrow {

// Draws one row of the tunnel list: the status image, the name, and below it the brief message and
// the forwarding types, in gray (in the highlight colour while selected).
class TunnelCellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace burrow
