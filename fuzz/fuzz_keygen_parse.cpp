// What ssh-keygen prints for a known-hosts look-up.
#include "engine/FingerprintTool.h"

// Feeds arbitrary bytes to the ssh-keygen output parser as its known-hosts output and traps when a
// non-empty result starts with neither "SHA256:" nor "MD5:".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString fingerprint = burrow::FingerprintTool::parseFingerprint(output, 0);
    if (!fingerprint.isEmpty() && !fingerprint.startsWith(QStringLiteral("SHA256:")) &&
        !fingerprint.startsWith(QStringLiteral("MD5:")))
        __builtin_trap();
    return 0;
}
