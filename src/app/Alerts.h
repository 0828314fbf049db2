#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace burrow {

// Every question and message box Burrow shows goes through here: window-modal on its parent when
// it has one, answered before the caller goes on. Texts are plain (a tunnel named "<b>R&D</b>" is
// shown as typed). Tests queue answers for flows; button semantics are tested on the real box.
class Alerts final
{
public:
    enum class Answer { Default, Alternate, Other };

    struct Spec
    {
        QMessageBox::Icon icon = QMessageBox::Warning;
        QString message;
        QString informative;
        QString defaultButton = QStringLiteral("OK");
        QString alternateButton; // empty: none
        QString otherButton;     // empty: none
        // What Escape and the window's close button choose. With more than one button every alert
        // names it; for a destructive question it is the button that destroys nothing.
        std::optional<Answer> cancelAnswer;
        QString checkBox;         // empty: none
        bool secureField = false; // a concealed text field below the texts, above the buttons
        QString fieldPlaceholder;
        // Judges the field's text when the default button is pressed: a non-empty answer is why
        // the text is refused, shown under the field while the box stays open for another try.
        std::function<QString(const QString&)> fieldCheck;
    };

    struct Result
    {
        Answer answer = Answer::Default;
        bool checked = false;
        QString text; // what was typed into the secure field
    };

    static Result show(QWidget* parent, const Spec& spec);
    static Result answer(Answer answer, bool checked = false, const QString& text = {})
    {
        return Result{answer, checked, text};
    }
    static void inform(QWidget* parent, const QString& message, const QString& informative = {});
    // A message with one button, in the given style.
    static void tell(QWidget* parent, QMessageBox::Icon icon, const QString& message, const QString& informative);

    // Test hook: the next alerts are answered with these, in order, without being shown; every
    // alert that is answered this way is recorded. A field's text its check refuses is recorded as
    // an alert whose message is the refusal, and the next answer is another try.
    static void queueAnswers(const QList<Result>& answers);
    static QList<Spec> shownSinceLastQueue();
};

} // namespace burrow
