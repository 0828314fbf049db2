#pragma once

#include "model/TunnelStatus.h"

#include <QIcon>
#include <QString>

namespace burrow::StatusImages {

// The bundled image for a tunnel's state (":/icons/status-....svg").
QString tunnelStatePath(TunnelState state);
// The keys pane's marks, in the theme's text colour: an encrypted key, a passphrase in the keyring.
QIcon encryptedKey();
QIcon passphraseInKeyring();

} // namespace burrow::StatusImages
