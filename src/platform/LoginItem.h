#pragma once

#include <QString>

namespace burrow::LoginItem {

// The XDG autostart entry that starts burrow-helper at login:
// $XDG_CONFIG_HOME/autostart/com.kestrelhaven.burrowhelper.desktop.
QString entryPath();
// Writes (on) or removes (off) the entry; false with the reason in error.
bool setEnabled(bool enabled, QString* error = nullptr);
bool isEnabled();

} // namespace burrow::LoginItem
