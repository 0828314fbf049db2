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

} // namespace burrow::ThemedIcon
