/*
 * Maps tunnel states to bundled status images and draws the keys pane's two marks in the palette's
 * text colour.
 */
#include "StatusImages.h"

#include "ThemedIcon.h"

namespace burrow::StatusImages {

QString tunnelStatePath(TunnelState state)
{
    switch (state) {
    case TunnelState::NotConnected:
        return QStringLiteral(":/icons/status-unavailable.svg");
    // The three in-progress states share the partial image.
    case TunnelState::Waiting:
    case TunnelState::Connecting:
    case TunnelState::Reload:
        return QStringLiteral(":/icons/status-partially.svg");
    case TunnelState::Connected:
        return QStringLiteral(":/icons/status-available.svg");
    case TunnelState::Standby:
        return QStringLiteral(":/icons/status-standby.svg");
    case TunnelState::ErrorStop:
    case TunnelState::ErrorRetry:
        return QStringLiteral(":/icons/status-caution.svg");
    // Any state not listed above gets the neutral image.
    default:
        return QStringLiteral(":/icons/status-none.svg");
    }
}

QIcon encryptedKey()
{
    return ThemedIcon::inTextColour(QStringLiteral(":/icons/padlock.svg"));
}

QIcon passphraseInKeyring()
{
    return ThemedIcon::inTextColour(QStringLiteral(":/icons/checkmark.svg"));
}

} // namespace burrow::StatusImages
