#pragma once

#include <QStyledItemDelegate>

namespace burrow {

// Draws one row of the tunnel list: the status image, the name, and below it the state in the
// theme's text colour (the row's most important word) and the forwarding types a little softer;
// all in the highlight text colour while selected. A group's title is one line: the fold arrow,
// the group's name and summary, and its own Turn On and Turn Off.
class TunnelCellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // What a click on a group's title may reach.
    enum class TitlePart { Fold, TurnOn, TurnOff };

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the part is drawn in a title's row.
    static QRect titlePart(const QRect& row, const QFont& font, TitlePart part);

    // The forwarding types' colour: the text colour a quarter of the way to the background, which
    // keeps it readable (well above 4.5:1) in light and dark themes alike.
    static QColor softTextColour(const QPalette& palette);
    // The width in which a row says the everyday states whole ("Connection failed, retry after 10
    // seconds...", "Waiting for your answer"), in the person's language.
    static int minimumWidth(const QFont& font);

signals:
    // A click on a part of the title of the group.
    void titleClicked(const QString& group, TunnelCellDelegate::TitlePart part);

private:
    void paintTitle(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

} // namespace burrow
