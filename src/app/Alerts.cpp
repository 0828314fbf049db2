/*
 * Every alert goes through show, which takes one of two paths: while answers are queued, it
 * answers from the queue without showing anything; otherwise it builds a QMessageBox and blocks in
 * exec. Two file-level lists are shared by all calls: queueAnswers replaces the queue and empties
 * the record, and show appends every spec it gets to the record. When there is a secure field with
 * a fieldCheck, the default button is rewired so that the box closes on it only for text the check
 * accepts. inform and tell build a one-button Spec and discard the result.
 */
#include "Alerts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace burrow {

namespace {

// Answers still waiting, front first; while any remain, show opens no box.
QList<Alerts::Result> s_queued;
// Every spec handled since the last queueAnswers, plus one message-only spec for each field text
// that was refused.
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
    // Recorded before either path is taken, so real boxes are listed too.
    s_shown.append(spec);
    if (!s_queued.isEmpty()) {
        Result queued = s_queued.takeFirst();
        // Only a Default answer runs the check, as on the real box. Example: with the queue
        // [Default "x", Default "ok"], a refused "x" records the refusal, "ok" is taken next and
        // returned.
        while (queued.answer == Answer::Default && spec.fieldCheck) {
            const QString refused = spec.fieldCheck(queued.text);
            if (refused.isEmpty())
                break;
            Spec refusal;
            refusal.message = refused;
            s_shown.append(refusal);
            // The queue ran out during retries: treated as a close, so the cancel answer (Default
            // when none) with no text and no tick.
            if (s_queued.isEmpty())
                return Result{spec.cancelAnswer.value_or(Answer::Default), false, {}};
            queued = s_queued.takeFirst();
        }
        return queued;
    }

    QMessageBox box(parent);
    box.setIcon(spec.icon);
    box.setWindowTitle(QStringLiteral("Burrow"));
    box.setTextFormat(Qt::PlainText);
    box.setText(spec.message);
    box.setInformativeText(spec.informative);
    // The informative label is looked up by its object name; if it is not found, its text format
    // stays as Qt sets it.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    // Alternate and Other share RejectRole, so roles cannot tell them apart; the result compares
    // the clicked button instead.
    QPushButton* defaultButton = box.addButton(spec.defaultButton, QMessageBox::AcceptRole);
    QPushButton* alternate =
        spec.alternateButton.isEmpty() ? nullptr : box.addButton(spec.alternateButton, QMessageBox::RejectRole);
    QPushButton* other =
        spec.otherButton.isEmpty() ? nullptr : box.addButton(spec.otherButton, QMessageBox::RejectRole);
    box.setDefaultButton(defaultButton);
    Q_ASSERT_X(!(alternate || other) || spec.cancelAnswer, "Alerts::show", "a question without a cancel answer");
    const Answer cancel = spec.cancelAnswer.value_or(Answer::Default);
    // If the cancel answer names a button that was not added, Escape falls back to the default
    // button.
    QPushButton* escape = cancel == Answer::Other ? other : cancel == Answer::Alternate ? alternate : defaultButton;
    box.setEscapeButton(escape ? escape : defaultButton);
    if (!spec.checkBox.isEmpty())
        box.setCheckBox(new QCheckBox(spec.checkBox, &box));
    QLineEdit* field = nullptr;
    QLabel* refusal = nullptr;
    bool checkedDefault = false;
    if (spec.secureField) {
        field = new QLineEdit(&box);
        field->setObjectName(QStringLiteral("AlertField"));
        field->setEchoMode(QLineEdit::Password);
        field->setPlaceholderText(spec.fieldPlaceholder);
        // Wide enough for its hint, in any language.
        field->setMinimumWidth(std::max(200, field->fontMetrics().horizontalAdvance(spec.fieldPlaceholder) + 16));
        refusal = new QLabel(&box);
        refusal->setObjectName(QStringLiteral("AlertFieldProblem"));
        refusal->setWordWrap(true);
        refusal->setTextFormat(Qt::PlainText);
        refusal->setVisible(false);
        // Typing again hides the previous refusal.
        QObject::connect(field, &QLineEdit::textEdited, refusal, &QLabel::hide);
        // Between the texts and the buttons, where a person types before pressing one.
        auto* grid = qobject_cast<QGridLayout*>(box.layout());
        auto* buttons = box.findChild<QDialogButtonBox*>();
        const int at = grid && buttons ? grid->indexOf(buttons) : -1;
        // Only when the layout is a grid that holds the button box: the buttons move down two
        // rows, and the field and its refusal label take the freed row and the one below it, from
        // column 1 across the remaining columns.
        if (at >= 0) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(at, &row, &column, &rows, &columns);
            grid->removeWidget(buttons);
            grid->addWidget(field, row, 1, 1, grid->columnCount() - 1);
            grid->addWidget(refusal, row + 1, 1, 1, grid->columnCount() - 1);
            grid->addWidget(buttons, row + 2, column, rows, columns);
        }
        field->setFocus();
        if (spec.fieldCheck && buttons) {
            // The default button closes the box only for a text its check takes: the button box's
            // own handling of it is replaced by the check.
            QObject::disconnect(defaultButton, &QAbstractButton::clicked, buttons, nullptr);
            QObject::connect(defaultButton, &QAbstractButton::clicked, &box,
                             [&box, field, refusal, &checkedDefault, check = spec.fieldCheck] {
                                 const QString refused = check(field->text());
                                 if (refused.isEmpty()) {
                                     // The box's record of the clicked button is not set for this
                                     // button once its link to the button box is cut, so this flag
                                     // is what reports Default.
                                     checkedDefault = true;
                                     box.done(QDialog::Accepted);
                                     return;
                                 }
                                 refusal->setText(refused);
                                 refusal->setVisible(true);
                                 // The refused text is selected, so the next typing replaces it.
                                 field->selectAll();
                                 field->setFocus();
                             });
        }
    }
    box.exec();

    Result result;
    // The text is returned whatever button closed the box.
    if (field)
        result.text = field->text();
    result.checked = box.checkBox() && box.checkBox()->isChecked();
    // checkedDefault is tested first. The "&& alternate" and "&& other" tests stop a null clicked
    // button (box closed) from matching a button that was never added; that case falls through to
    // the cancel answer.
    if (checkedDefault)
        result.answer = Answer::Default;
    else if (box.clickedButton() == alternate && alternate)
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
    // An information-icon tell with one OK button.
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
