#include "Alerts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace burrow {

namespace {

QList<Alerts::Result> s_queued;
QList<Alerts::Spec> s_shown;

} // namespace

void Alerts::queueAnswers(const QList<Result>& answers)
{
    s_queued = answers;
    s_shown.clear();
}

QList<Alerts::Spec> Alerts::shownSinceLastQueue()
{
    return s_shown;
}

Alerts::Result Alerts::show(QWidget* parent, const Spec& spec)
{
    s_shown.append(spec);
    if (!s_queued.isEmpty())
        return s_queued.takeFirst();

    QMessageBox box(parent);
    box.setIcon(spec.icon);
    box.setWindowTitle(QStringLiteral("Burrow"));
    box.setTextFormat(Qt::PlainText);
    box.setText(spec.message);
    box.setInformativeText(spec.informative);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    QPushButton* defaultButton = box.addButton(spec.defaultButton, QMessageBox::AcceptRole);
    QPushButton* alternate =
        spec.alternateButton.isEmpty() ? nullptr : box.addButton(spec.alternateButton, QMessageBox::RejectRole);
    QPushButton* other =
        spec.otherButton.isEmpty() ? nullptr : box.addButton(spec.otherButton, QMessageBox::RejectRole);
    box.setDefaultButton(defaultButton);
    Q_ASSERT_X(!(alternate || other) || spec.cancelAnswer, "Alerts::show", "a question without a cancel answer");
    const Answer cancel = spec.cancelAnswer.value_or(Answer::Default);
    QPushButton* escape = cancel == Answer::Other ? other : cancel == Answer::Alternate ? alternate : defaultButton;
    box.setEscapeButton(escape ? escape : defaultButton);
    if (!spec.checkBox.isEmpty())
        box.setCheckBox(new QCheckBox(spec.checkBox, &box));
    QLineEdit* field = nullptr;
    if (spec.secureField) {
        field = new QLineEdit(&box);
        field->setEchoMode(QLineEdit::Password);
        field->setPlaceholderText(spec.fieldPlaceholder);
        field->setMinimumWidth(200);
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
            grid->addWidget(field, grid->rowCount(), 1, 1, grid->columnCount() - 1);
        field->setFocus();
    }
    box.exec();

    Result result;
    if (field)
        result.text = field->text();
    result.checked = box.checkBox() && box.checkBox()->isChecked();
    if (box.clickedButton() == alternate && alternate)
        result.answer = Answer::Alternate;
    else if (box.clickedButton() == other && other)
        result.answer = Answer::Other;
    else if (box.clickedButton() == defaultButton)
        result.answer = Answer::Default;
    else
        result.answer = cancel; // closed without a button
    return result;
}

void Alerts::inform(QWidget* parent, const QString& message, const QString& informative)
{
    tell(parent, QMessageBox::Information, message, informative);
}

void Alerts::tell(QWidget* parent, QMessageBox::Icon icon, const QString& message, const QString& informative)
{
    Spec spec;
    spec.icon = icon;
    spec.message = message;
    spec.informative = informative;
    show(parent, spec);
}

} // namespace burrow
