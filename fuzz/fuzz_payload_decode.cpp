// The askpass payload as burrow-askpass reads it from its environment.
#include "credentials/AskpassPayload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)burrow::AskpassPayload::decryptServerInfo(text);
    // The same bytes as a container, so that the fuzzer reaches past Base64.
    const QByteArray container(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)burrow::AskpassPayload::decryptPrivateKeyInfo(QString::fromLatin1(container.toBase64()));
    return 0;
}
