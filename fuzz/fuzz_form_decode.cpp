// The form-encoded field list inside a payload.
#include "credentials/FormEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto fields =
        burrow::FormEncoding::decode(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    QList<QPair<QString, QString>> pairs;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        pairs.append({it.key(), it.value()});
    // What decodes must encode and decode to the same fields.
    if (burrow::FormEncoding::decode(burrow::FormEncoding::encode(pairs)) != fields)
        __builtin_trap();
    return 0;
}
