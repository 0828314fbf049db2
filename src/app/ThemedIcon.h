#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace burrow::ThemedIcon {

// A monochrome icon (one colour on transparent, as symbolic icons are drawn) painted in the colour
// given, at the sizes lists, panels and menus use.
QIcon tinted(const QString& path, const QColor& colour);
// Painted in the text colour of the application's palette, so that it shows in light and dark
// themes alike (a black lock vanishes on a dark list).
QIcon inTextColour(const QString& path);
// The glyph in one colour inside a halo of another, a pixel wide at 16 px: a light glyph in a dark
// halo holds against a panel of any colour, whatever the application's palette says (a panel's
// colour is not the application's to know).
QIcon haloed(const QString& path, const QColor& glyph, const QColor& halo);

} // namespace burrow::ThemedIcon
