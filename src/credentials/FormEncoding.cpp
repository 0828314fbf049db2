/*
 * Turns name/value pairs into form-encoded bytes and parses such bytes back into a hash. encode
 * joins pairs with "&" and "=" and percent-escapes every part through escapeInto; decode splits on
 * "&" and "=" and reverses each part through unescape. The two helpers are the only place bytes
 * are escaped or read back, and nothing is shared between calls.
 */
#include "FormEncoding.h"

#include <QStringDecoder>

#include <optional>

namespace burrow::FormEncoding {

namespace {

void escapeInto(QByteArray& out, const QString& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // Works on the UTF-8 bytes, not on UTF-16 code units, so "é" (bytes C3 A9) becomes "%C3%A9":
    // 0xC3 >> 4 picks 'C' and 0xC3 & 0x0F picks '3'.
    for (const char c : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out.append(c);
        } else if (b == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        }
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<QString> unescape(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%') {
            // A "%" needs two more bytes: in "a%4" (size 3), i is 1 and i + 2 is 3, so the whole
            // part is rejected rather than read past its end.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            // hi and lo are each 0 to 15, so the byte is at most 255 and always fits.
            bytes.append(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    // A stateless decoder with hasError lets bytes that are not valid UTF-8, such as a lone "%FF",
    // fail the part instead of turning into replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

QByteArray encode(const QList<QPair<QString, QString>>& pairs)
{
    QByteArray out;
    for (const auto& [name, value] : pairs) {
        if (!out.isEmpty())
            out.append('&');
        escapeInto(out, name);
        out.append('=');
        escapeInto(out, value);
    }
    return out;
}

QHash<QString, QString> decode(const QByteArray& text)
{
    QHash<QString, QString> fields;
    for (const QByteArray& piece : text.split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype eq = piece.indexOf('=');
        // "flag" gives the name "flag" with an empty value, and "=x" gives an empty name with the
        // value "x".
        const QByteArrayView rawName = eq < 0 ? QByteArrayView(piece) : QByteArrayView(piece).first(eq);
        const QByteArrayView rawValue = eq < 0 ? QByteArrayView() : QByteArrayView(piece).sliced(eq + 1);
        const auto name = unescape(rawName);
        const auto value = unescape(rawValue);
        // Both halves must unescape, or the pair is dropped; insert replaces an earlier value, so
        // "a=1&a=2" yields a = "2".
        if (name && value)
            fields.insert(*name, *value);
    }
    return fields;
}

} // namespace burrow::FormEncoding
