#pragma once

#include <QJsonValue>
#include <QLatin1StringView>

#include <array>

namespace burrow::SettingsKeys {

// The top-level keys of settings.json, with what a missing key reads as.
inline constexpr QLatin1StringView tunnels{"tunnels"};                       // array of stored tunnels, []
inline constexpr QLatin1StringView identities{"identities"};                 // array of stored keys, []
inline constexpr QLatin1StringView currentVersion{"current_version"};        // string, absent before the first upgrade
inline constexpr QLatin1StringView iconMode{"icon_mode"};                    // integer, 1 = tray; absent = window
inline constexpr QLatin1StringView autoLaunch{"auto_launch"};                // boolean, false
inline constexpr QLatin1StringView doNotShowAlertTips{"DoNotShowAlertTips"}; // boolean, false
// object: the main window's "geometry" and "splitter" (base64 of Qt's saved state), the
// "selected" tunnel_id and the "tab" shown ("tunnel" or "log"); absent = defaults
inline constexpr QLatin1StringView windowState{"window_state"};
// boolean: desktop notifications when a tunnel stops with an error or comes back; absent = true
inline constexpr QLatin1StringView notifications{"notifications"};
// array [width, height]: the tunnel editor's size as the person left it; absent = its natural size
inline constexpr QLatin1StringView editorSize{"editor_size"};
// boolean: the person answered the welcome "Not Now", so an empty list does not open the editor at
// start; absent = false
inline constexpr QLatin1StringView welcomeDeclined{"welcome_declined"};

// One proxy setting shared by every tunnel in data of older versions; the upgrade moves it into
// the tunnels and deletes these keys.
inline constexpr std::array<QLatin1StringView, 7> legacyProxyKeys{
    QLatin1StringView("proxy_command"),          QLatin1StringView("proxy_command_type"),
    QLatin1StringView("proxy_command_host"),     QLatin1StringView("proxy_command_port"),
    QLatin1StringView("proxy_command_auth"),     QLatin1StringView("proxy_command_username"),
    QLatin1StringView("proxy_command_password"),
};

} // namespace burrow::SettingsKeys
