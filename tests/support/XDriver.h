#pragma once

#include <QString>
#include <QStringList>

namespace burrow::test {

// Drives real windows on the test's X server with xdotool, as a person would.
namespace XDriver {

bool available();
// The visible windows with exactly that title, now.
QStringList windows(const QString& title);
// The window that has the keyboard focus.
QString activeWindow();
// The id of a visible window with that title, waiting up to timeoutMs for it to appear.
QString waitForWindow(const QString& title, int timeoutMs = 15000);
bool focus(const QString& window);
bool type(const QString& window, const QString& text);
// Key names as xdotool takes them: "Return", "Tab", "space".
bool keys(const QString& window, const QStringList& keys);
// A PNG of the whole screen (for the README or to look at a failure).
bool screenshot(const QString& path);

} // namespace XDriver

} // namespace burrow::test
