#include "VisibleText.h"

namespace burrow::VisibleText {

QString escaped(const QString& text, Shape shape)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The Lines shape lets newline and tab through; any other shape escapes them too.
        const bool kept = shape == Shape::Lines && (u == u'\n' || u == u'\t');
        const bool control = u < 0x20 || (u >= 0x7f && u <= 0x9f);
        const bool reorders =
            (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069) || u == 0x200e || u == 0x200f || u == 0x061c;
        if ((control || reorders) && !kept)
            out += control ? QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'))
                           : QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString elided(const QString& text, qsizetype maxLength)
{
    if (text.size() <= maxLength || maxLength < 1)
        return text;
    qsizetype keep = maxLength - 1;
    // For example, maxLength 5 keeps 4 characters, or 3 if the fourth is a high surrogate, so a
    // surrogate pair is never split.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

} // namespace burrow::VisibleText
