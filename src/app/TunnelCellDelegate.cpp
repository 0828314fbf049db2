#include "TunnelCellDelegate.h"

#include "StatusImages.h"
#include "model/SshPrograms.h"
#include "model/Tunnel.h"
#include "session/TunnelListModel.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>

namespace burrow {

namespace {

constexpr int kMargin = 6;
constexpr int kIcon = 16;

} // namespace

QSize TunnelCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFontMetrics fm(option.font);
    return {200, kMargin * 2 + fm.height() * 2 + 2};
}

void TunnelCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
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
    const QIcon icon(StatusImages::tunnelStatePath(TunnelState(index.data(TunnelListModel::StatusRole).toLongLong())));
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
    int typeWidth = type.isEmpty() ? 0 : fm.horizontalAdvance(type) + kMargin;
    if (fm.horizontalAdvance(message) > second.width() - typeWidth) {
        type.clear();
        typeWidth = 0;
    }
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(second.adjusted(0, 0, -typeWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(message, Qt::ElideRight, second.width() - typeWidth));
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : softTextColour(palette));
    painter->drawText(second, Qt::AlignRight | Qt::AlignVCenter, type);
    painter->restore();
}

int TunnelCellDelegate::minimumWidth(const QFont& font)
{
    // The longest of the everyday messages, in the person's language, fits whole.
    const QFontMetrics fm(font);
    int widest = 0;
    for (const QString& message :
         {QCoreApplication::translate("Tunnel", SshPrograms::retryingMessage, nullptr, 10),
          TunnelListModel::waitingForAnswerText(QuestionKind::Password),
          TunnelListModel::waitingForAnswerText(QuestionKind::Presence),
          Tunnel::briefTextForStatus(TunnelState::NotConnected), Tunnel::briefTextForStatus(TunnelState::Connecting)})
        widest = std::max(widest, fm.horizontalAdvance(message));
    return kMargin * 3 + kIcon + widest + 2;
}

QColor TunnelCellDelegate::softTextColour(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const auto mix = [](int from, int to) { return from + (to - from) / 4; };
    return QColor(mix(text.red(), base.red()), mix(text.green(), base.green()), mix(text.blue(), base.blue()));
}

} // namespace burrow
