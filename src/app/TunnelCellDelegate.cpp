/*
 * Paints the tunnel list's rows and handles clicks and tooltips on them, in two kinds told apart
 * by GroupedTunnelModel::GroupTitleRole: a tunnel row (status icon, bold name, then a line of
 * message and forwarding types) and a group title (fold arrow, bold name, summary, and On and Off
 * push buttons). titlePart() is the one source of a title's geometry: paintTitle() draws at its
 * rectangles and helpEvent() and editorEvent() hit-test the same ones, so changing the layout
 * there moves drawing, tooltips and clicks together. sizeHint() and minimumWidth() derive a row's
 * room from the same margins and font metrics.
 */
#include "TunnelCellDelegate.h"

#include "StatusImages.h"
#include "model/SshPrograms.h"
#include "model/Tunnel.h"
#include "session/GroupedTunnelModel.h"
#include "session/TunnelListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace burrow {

namespace {

// Inset of a row's content on every side, and the gap between the icon or arrow and the text.
constexpr int kMargin = 6;
// Side of the status icon, and width of the fold arrow's column in a title.
constexpr int kIcon = 16;
// Space on each side of a button's label: a button is its text's width plus twice this.
constexpr int kButtonPadding = 8;

bool isTitle(const QModelIndex& index)
{
    return index.data(GroupedTunnelModel::GroupTitleRole).toBool();
}

// A word each, so that the group's summary keeps its room; the tooltip says it whole.
QString buttonText(TunnelCellDelegate::TitlePart part)
{
    return part == TunnelCellDelegate::TitlePart::TurnOn ? TunnelCellDelegate::tr("On", "a group's Turn On")
                                                         : TunnelCellDelegate::tr("Off", "a group's Turn Off");
}

// Both buttons plus the kMargin / 2 gap titlePart() leaves between them; labels 18 and 20 px wide
// give 18 + 20 + 32 + 3 = 73.
int titleButtonsWidth(const QFont& font)
{
    const QFontMetrics fm(font);
    return fm.horizontalAdvance(buttonText(TunnelCellDelegate::TitlePart::TurnOn)) +
           fm.horizontalAdvance(buttonText(TunnelCellDelegate::TitlePart::TurnOff)) + 4 * kButtonPadding + kMargin / 2;
}

} // namespace

// Two text lines and the 2-px gap between them, inside the top and bottom margins: a 17-px font
// gives 12 + 34 + 2 = 48. The width is only a hint; the view decides it.
QSize TunnelCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFontMetrics fm(option.font);
    return {200, kMargin * 2 + fm.height() * 2 + 2};
}

// Parts sit in the row inset by kMargin: the arrow in a kIcon-wide column at the left for the full
// height, Turn Off flush right, Turn On to its left with kMargin / 2 between, both fm.height() + 8
// tall and centred vertically. With an inset right edge at x 293, Off 36 wide and On 34 wide, Off
// spans 258..293 and On 221..254.
QRect TunnelCellDelegate::titlePart(const QRect& row, const QFont& font, TitlePart part)
{
    const QRect r = row.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (part == TitlePart::Fold)
        return {r.left(), r.top(), kIcon, r.height()};
    const QFontMetrics fm(font);
    const int height = fm.height() + 8;
    const int top = r.top() + (r.height() - height) / 2;
    const int off = fm.horizontalAdvance(buttonText(TitlePart::TurnOff)) + 2 * kButtonPadding;
    const int on = fm.horizontalAdvance(buttonText(TitlePart::TurnOn)) + 2 * kButtonPadding;
    if (part == TitlePart::TurnOff)
        return {r.right() - off + 1, top, off, height};
    return {r.right() - off - on - kMargin / 2 + 1, top, on, height};
}

bool TunnelCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    // Only the two buttons get their own tooltip, naming the group in full since their labels are
    // one word; anywhere else the base class answers.
    if (event->type() == QEvent::ToolTip && isTitle(index)) {
        const QString group = index.data().toString();
        if (titlePart(option.rect, option.font, TitlePart::TurnOn).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), tr("Turn on every tunnel of “%1”").arg(group), view);
            return true;
        }
        if (titlePart(option.rect, option.font, TitlePart::TurnOff).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), tr("Turn off every tunnel of “%1”").arg(group), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool TunnelCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    // Only a released button on a title is handled here; tunnel rows and all other events keep the
    // base class's behaviour.
    if (event->type() != QEvent::MouseButtonRelease || !isTitle(index))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Other buttons on a title are neither consumed nor passed to the base class.
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The part under the pointer gets the click, reported with the group's name from the display
    // role; a click elsewhere on the title returns false so the view treats it as usual.
    for (const TitlePart part : {TitlePart::Fold, TitlePart::TurnOn, TitlePart::TurnOff}) {
        if (titlePart(option.rect, option.font, part).contains(mouse->position().toPoint())) {
            emit titleClicked(index.data().toString(), part);
            return true;
        }
    }
    return false;
}

void TunnelCellDelegate::paintTitle(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Unselected titles get the AlternateBase band; selected ones get the style's selection
    // background instead.
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->save();
    // A band of its own sets the group's title apart from the tunnels above it.
    if (!selected)
        painter->fillRect(option.rect, palette.color(QPalette::AlternateBase));
    painter->restore();
    // Text, icon and background brush are cleared so the style paints only the selection;
    // everything visible is drawn by hand below.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    opt.icon = QIcon();
    opt.backgroundBrush = Qt::NoBrush;
    if (selected)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    painter->save();
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QStyleOption arrow;
    arrow.rect = titlePart(option.rect, option.font, TitlePart::Fold);
    arrow.palette = palette;
    // The arrow takes the row's text colour under both palette roles a style may draw it with, so
    // it follows the selection like the text does.
    arrow.palette.setColor(QPalette::ButtonText, text);
    arrow.palette.setColor(QPalette::WindowText, text);
    arrow.state = QStyle::State_Enabled;
    // A folded group's arrow points right, an open one's down.
    const bool folded = index.data(GroupedTunnelModel::FoldedRole).toBool();
    style->drawPrimitive(folded ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowDown, &arrow, painter,
                         widget);

    // Kept so the name line can end kMargin before Turn On.
    const QRect on = titlePart(option.rect, option.font, TitlePart::TurnOn);
    for (const TitlePart part : {TitlePart::TurnOn, TitlePart::TurnOff}) {
        QStyleOptionButton button;
        button.rect = titlePart(option.rect, option.font, part);
        button.text = buttonText(part);
        button.palette = palette;
        button.fontMetrics = option.fontMetrics;
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }

    // The name above, the summary below, as a tunnel's row has its state.
    const QFontMetrics fm(option.font);
    const int textLeft = arrow.rect.right() + kMargin;
    // The name runs from kMargin beside the arrow to kMargin short of Turn On, elided to fit.
    const QRect line(textLeft, arrow.rect.top(), on.left() - kMargin - textLeft, fm.height());
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(text);
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(index.data().toString(), Qt::ElideRight, line.width()));
    // One text height plus 2 px lower, the same spacing as a tunnel row's second line.
    const QRect summary = line.translated(0, fm.height() + 2);
    painter->setFont(option.font);
    // The soft colour only when unselected; a selected title draws both lines in HighlightedText.
    painter->setPen(selected ? text : softTextColour(palette));
    painter->drawText(
        summary, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(option.font)
            .elidedText(index.data(TunnelListModel::BriefMessageRole).toString(), Qt::ElideRight, summary.width()));
    painter->restore();
}

void TunnelCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (isTitle(index)) {
        paintTitle(painter, option, index);
        return;
    }
    // As for a title, the style draws only background and selection; the content is drawn below.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QRect r = option.rect.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // The status role holds the state as an integer, turned back into a TunnelState to pick its
    // image.
    const QIcon icon(StatusImages::tunnelStatePath(TunnelState(index.data(TunnelListModel::StatusRole).toLongLong())));
    // One pixel lower lines the 16-px icon up with the bold name.
    icon.paint(painter, QRect(r.left(), r.top() + 1, kIcon, kIcon));

    const int textLeft = r.left() + kIcon + kMargin;
    const QFontMetrics fm(option.font);
    painter->save();
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect nameRect(textLeft, r.top(), r.right() - textLeft, fm.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));

    painter->setFont(option.font);
    // The message is the point of the line: the forwardings' kinds beside it give way first, and
    // only a message longer than the whole line is cut.
    const QString message = index.data(TunnelListModel::BriefMessageRole).toString();
    QString type = index.data(TunnelListModel::TypesRole).toString();
    const QRect second(textLeft, r.top() + fm.height() + 2, r.right() - textLeft, fm.height());
    // The types need their width plus a kMargin gap from the message.
    int typeWidth = type.isEmpty() ? 0 : fm.horizontalAdvance(type) + kMargin;
    // Worked: on a 200-px line with types 30 px wide (typeWidth 36), a 180-px message exceeds 164,
    // so the types are dropped and the message gets all 200 px; a 150-px message leaves both.
    if (fm.horizontalAdvance(message) > second.width() - typeWidth) {
        type.clear();
        typeWidth = 0;
    }
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(second.adjusted(0, 0, -typeWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(message, Qt::ElideRight, second.width() - typeWidth));
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : softTextColour(palette));
    // Right-aligned across the whole line, so it ends where the line ends; an empty string when
    // dropped.
    painter->drawText(second, Qt::AlignRight | Qt::AlignVCenter, type);
    painter->restore();
}

// Adds up what paint() places across a row: left and right margins and the gap after the icon (3 ×
// kMargin), the icon, the widest text, and 2 px to spare.
int TunnelCellDelegate::minimumWidth(const QFont& font)
{
    // The longest of the everyday messages, in the person's language, fits whole.
    const QFontMetrics fm(font);
    int widest = 0;
    // The retry message is translated with 10 as its count, so languages with plural forms get the
    // wording for ten seconds.
    for (const QString& message :
         {QCoreApplication::translate("Tunnel", SshPrograms::retryingMessage, nullptr, 10),
          TunnelListModel::waitingForAnswerText(QuestionKind::Password),
          TunnelListModel::waitingForAnswerText(QuestionKind::Presence),
          Tunnel::briefTextForStatus(TunnelState::NotConnected), Tunnel::briefTextForStatus(TunnelState::Connecting)})
        widest = std::max(widest, fm.horizontalAdvance(message));
    // A group's title: an everyday summary beside its two buttons.
    const int title = fm.horizontalAdvance(GroupedTunnelModel::summary(2, 5, 1)) + titleButtonsWidth(font) + kMargin;
    // A title's arrow column is no wider than the icon, so one sum serves both kinds of row.
    return kMargin * 3 + kIcon + std::max(widest, title) + 2;
}

QColor TunnelCellDelegate::softTextColour(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    // Each channel moves a quarter of the way from text to base, with integer division: black on
    // white gives 0 + 255 / 4 = 63, white on black 255 − 63 = 192.
    const auto mix = [](int from, int to) { return from + (to - from) / 4; };
    return QColor(mix(text.red(), base.red()), mix(text.green(), base.green()), mix(text.blue(), base.blue()));
}

} // namespace burrow
