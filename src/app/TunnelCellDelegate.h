#pragma once

#include <QStyledItemDelegate>

namespace burrow {

// Draws one row of the tunnel list: the status image, the name, and below it the state in the
// theme's text colour (the row's most important word) and the forwarding types a little softer;
// all in the highlight text colour while selected.
class TunnelCellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The forwarding types' colour: the text colour a quarter of the way to the background, which
    // keeps it readable (well above 4.5:1) in light and dark themes alike.
    static QColor softTextColour(const QPalette& palette);
    // The width in which a row says the everyday states whole ("Connection failed, retry after 10
    // seconds...", "Waiting for your answer"), in the person's language.
    static int minimumWidth(const QFont& font);
};

} // namespace burrow
