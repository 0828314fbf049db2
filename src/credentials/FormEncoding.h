#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace burrow::FormEncoding {

// name=value pairs joined by "&". Letters, digits and "-._~" stay, a space becomes "+", every other
// UTF-8 byte becomes %XX with upper-case digits.
QByteArray encode(const QList<QPair<QString, QString>>& pairs);

// The reverse: empty pieces are skipped, a piece without "=" is a name with an empty value, a pair
// that does not unescape to valid UTF-8 is dropped, and a later name replaces an earlier one.
QHash<QString, QString> decode(const QByteArray& text);

} // namespace burrow::FormEncoding
