#pragma once

#include <QString>

namespace burrow::VisibleText {

// Tunnel names, ssh's and a server's words and process names come from other people: control
// characters (which a terminal obeys), and the Unicode marks that reorder a line, are shown as
// escapes ("\x1b", "\u202e"). Lines keeps the line breaks and tabs of a text that has several.
enum class Shape { OneLine, Lines };
QString escaped(const QString& text, Shape shape = Shape::OneLine);

// The text cut to at most maxLength characters, the cut marked with an ellipsis; never splits a
// surrogate pair.
QString elided(const QString& text, qsizetype maxLength);

} // namespace burrow::VisibleText
