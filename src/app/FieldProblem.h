#pragma once

#include <QString>

class QWidget;

namespace burrow {

// What is wrong with a field's value, said in a line of text right under the field, at once and
// without hovering; it goes when the person edits the field.
namespace FieldProblem {

// The field with room for its message under it, to put in the form in the field's place.
QWidget* withRoom(QWidget* field);
// Shows the message under the field (as a tooltip at the field where no room was made), and
// brings the field into view with the focus.
void show(QWidget* field, const QString& message);
void clear(QWidget* field);
// Shows every tab that holds the field, and gives it the focus.
void reveal(QWidget* field);
// The message shown under the field now, empty when none.
QString shown(const QWidget* field);

} // namespace FieldProblem

} // namespace burrow
