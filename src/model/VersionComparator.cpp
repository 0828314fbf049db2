/*
 * Compares dotted versions by reading their first three dot-separated parts as numbers and
 * comparing the two triples.
 */
#include "VersionComparator.h"

#include <QStringList>

#include <array>

namespace burrow::VersionComparator {

namespace {

// The leading decimal digits of a part, with an optional sign; text without digits reads as 0.
qint64 leadingNumber(const QString& part)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < part.size() && (part[i] == u'+' || part[i] == u'-')) {
        negative = part[i] == u'-';
        ++i;
    }
    qint64 n = 0;
    for (; i < part.size() && part[i].isDigit() && part[i].unicode() < 128; ++i) {
        // Stops before n*10+9 could pass the qint64 maximum, so an overlong run of digits keeps
        // the value read so far.
        if (n > (std::numeric_limits<qint64>::max() - 9) / 10)
            break;
        n = n * 10 + (part[i].unicode() - u'0');
    }
    return negative ? -n : n;
}

std::array<qint64, 3> parts(const QString& version)
{
    const QStringList pieces = version.split(u'.');
    std::array<qint64, 3> numbers{};
    // Missing parts stay 0, so "14" becomes 14.0.0.
    for (int i = 0; i < 3 && i < pieces.size(); ++i)
        numbers[static_cast<size_t>(i)] = leadingNumber(pieces[i]);
    return numbers;
}

} // namespace

bool isVersionGreaterThan(const QString& a, const QString& b)
{
    // std::array compares element by element, so the first part decides before the others.
    return parts(a) > parts(b);
}

} // namespace burrow::VersionComparator
