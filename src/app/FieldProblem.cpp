#include "FieldProblem.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace burrow::FieldProblem {

namespace {

constexpr char kLabelProperty[] = "burrowProblemLabel";

// The line under a field: always there, so that a message coming or going never moves the form
// under the pointer (a click aimed at the next field lands there), and one line high, its text cut
// with "…" where it is longer (the whole of it is the field's tooltip).
class ProblemLine final : public QLabel
{
public:
    explicit ProblemLine(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(fontMetrics().height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(),
                                                  layoutDirection() == Qt::RightToLeft ? Qt::ElideLeft : Qt::ElideRight,
                                                  contentsRect().width()));
    }
};

// The room made under the field, or under the widget that holds it (a table's cell editor).
QLabel* labelOf(const QWidget* field)
{
    for (const QWidget* w = field; w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* label = qobject_cast<QLabel*>(w->property(kLabelProperty).value<QObject*>()))
            return label;
    }
    return nullptr;
}

// An error colour readable on the window's background in light and dark themes: a dark red on a
// light window, a light red on a dark one.
QColor errorColour(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() > 0.5 ? QColor(0xa3, 0x14, 0x14) : QColor(0xff, 0x8a, 0x80);
}

} // namespace

QWidget* withRoom(QWidget* field)
{
    auto* box = new QWidget(field->parentWidget());
    box->setSizePolicy(QSizePolicy::Preferred, field->sizePolicy().verticalPolicy());
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(field);
    auto* label = new ProblemLine(box);
    label->setObjectName(field->objectName() + QStringLiteral("Problem"));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, errorColour(field->palette()));
    label->setPalette(palette);
    layout->addWidget(label);
    field->setProperty(kLabelProperty, QVariant::fromValue<QObject*>(label));
    // The message is for screen readers too.
    label->setAccessibleName(QStringLiteral("problem"));
    if (auto* line = qobject_cast<QLineEdit*>(field))
        QObject::connect(line, &QLineEdit::textEdited, label, [field] { clear(field); });
    else if (auto* text = qobject_cast<QPlainTextEdit*>(field))
        QObject::connect(text, &QPlainTextEdit::textChanged, label, [field] { clear(field); });
    return box;
}

void show(QWidget* field, const QString& message, Focus focus)
{
    if (focus == Focus::Take)
        reveal(field);
    field->setToolTip(message);
    if (QLabel* label = labelOf(field)) {
        label->setText(message);
        field->setAccessibleDescription(message);
    } else {
        QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), message, field);
    }
}

void clear(QWidget* field)
{
    field->setToolTip(QString());
    if (QLabel* label = labelOf(field); label && !label->text().isEmpty()) {
        label->clear();
        field->setAccessibleDescription(QString());
    }
}

void reveal(QWidget* field)
{
    for (QWidget* page = field; page; page = page->parentWidget()) {
        // A QTabWidget's pages sit in its stack, the stack in the tab widget.
        QWidget* stack = page->parentWidget();
        if (auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
            tabs && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
    field->setFocus();
}

QString shown(const QWidget* field)
{
    const QLabel* label = labelOf(field);
    return label ? label->text() : QString();
}

} // namespace burrow::FieldProblem
