#pragma once

#include <QString>

class QWidget;

namespace burrow {

// What is wrong with a field's value, said in a line of text right under the field, at once and
// without hovering; it goes when the person edits the field. The line is kept for it whether or not
// it shows a message, so that nothing in the form moves when one comes.
namespace FieldProblem {

// Whether showing a problem brings its field into view with the focus (a refusal of OK), or leaves
// the focus where the person put it (a field checked as the focus left it).
enum class Focus { Take, Leave };

// The field with room for its message under it, to put in the form in the field's place.
QWidget* withRoom(QWidget* field);
// Shows the message under the field (as a tooltip at the field where no room was made).
void show(QWidget* field, const QString& message, Focus focus = Focus::Take);
void clear(QWidget* field);
// Shows every tab that holds the field, and gives it the focus.
void reveal(QWidget* field);
// The message shown under the field now, empty when none.
QString shown(const QWidget* field);

} // namespace FieldProblem

} // namespace burrow
