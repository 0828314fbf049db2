/*
 * Parses a known_hosts file once into entries of plain patterns, hashed names and a base64 key,
 * then answers look-ups against them in memory. The constructor also records the file's size and
 * time, which isStale later compares with the file on disk. knows caches each answer by name, so a
 * changed file needs a new object. knows and fingerprint both build ssh's name for host and port
 * and go through find, which returns the first matching entry in file order.
 */
#include "KnownHosts.h"

#include "platform/BoundedFile.h"

#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace burrow {

namespace {

bool wildcardMatch(const QByteArray& pattern, const QByteArray& name)
{
    // A pattern without "*" or "?" is compared whole, ignoring case, and no regular expression is
    // built.
    if (!pattern.contains('*') && !pattern.contains('?'))
        return pattern.compare(name, Qt::CaseInsensitive) == 0;
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(QString::fromUtf8(pattern)),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(QString::fromUtf8(name)).hasMatch();
}

} // namespace

KnownHosts::KnownHosts(const QString& path, qint64 maxBytes) : m_path(path)
{
    const QFileInfo info(path);
    m_modified = info.lastModified();
    // Size and time are taken before reading; a missing file is size -1, the same value isStale
    // gives for it later.
    m_size = info.exists() ? info.size() : -1;
    const auto bytes = BoundedFile::read(path, maxBytes);
    if (!bytes)
        return;
    for (QByteArray line : bytes->split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith('@'))
            continue;
        // The host patterns end at the first space, or at the first tab if the line has no space;
        // a line that starts with one, or has neither, is skipped.
        const qsizetype blank = line.indexOf(' ') >= 0 ? line.indexOf(' ') : line.indexOf('\t');
        if (blank <= 0)
            continue;
        Entry entry;
        for (const QByteArray& pattern : line.left(blank).split(',')) {
            if (pattern.startsWith("|1|")) {
                // "|1|salt|hash" splits into an empty part, "1", salt and hash, so exactly four
                // parts are needed; salt and hash are stored decoded from base64.
                const QList<QByteArray> parts = pattern.split('|');
                if (parts.size() == 4)
                    entry.hashed.append({QByteArray::fromBase64(parts[2]), QByteArray::fromBase64(parts[3])});
            } else if (!pattern.isEmpty()) {
                entry.patterns << pattern;
            }
        }
        // "patterns type key [comment]"
        const QList<QByteArray> fields = line.mid(blank).simplified().split(' ');
        // After the patterns, field 0 is the key type and field 1 the key; a line with no key
        // gives an empty one, which fingerprint treats as none.
        entry.key = fields.value(1);
        m_entries << entry;
    }
}

QString KnownHosts::fingerprint(const QString& host, qint64 port) const
{
    const QByteArray name = (port > 0 && port != 22 ? QStringLiteral("[%1]:%2").arg(host).arg(port) : host).toUtf8();
    const qsizetype at = find(name);
    if (at < 0 || m_entries[at].key.isEmpty())
        return {};
    const QByteArray blob = QByteArray::fromBase64(m_entries[at].key);
    const QByteArray digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256);
    // A 32-byte SHA-256 digest is 44 base64 characters ending in one "=", shown as 43.
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(digest.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

bool KnownHosts::knows(const QString& host, qint64 port) const
{
    const QByteArray name = (port > 0 && port != 22 ? QStringLiteral("[%1]:%2").arg(host).arg(port) : host).toUtf8();
    if (const auto known = m_answers.constFind(name); known != m_answers.cend())
        return *known;
    const bool found = find(name) >= 0;
    // The cache is never cleared, so an answer stays as the file was when read.
    m_answers.insert(name, found);
    return found;
}

qsizetype KnownHosts::find(const QByteArray& name) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        for (const auto& [salt, hash] : entry.hashed) {
            // A hashed name matches when the HMAC-SHA1 of the looked-up name under the entry's
            // salt equals the stored hash. Such a match returns at once, before the plain patterns
            // are checked.
            if (QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1) == hash)
                return i;
        }
        bool matched = false;
        bool negated = false;
        for (const QByteArray& pattern : entry.patterns) {
            if (pattern.startsWith('!')) {
                negated = negated || wildcardMatch(pattern.mid(1), name);
            } else {
                matched = matched || wildcardMatch(pattern, name);
            }
        }
        // "*.example.org,!bad.example.org" matches "a.example.org", but for "bad.example.org" the
        // negated match rejects the entry whatever else matched.
        if (matched && !negated)
            return i;
    }
    return -1;
}

bool KnownHosts::isStale() const
{
    const QFileInfo info(m_path);
    // A different size (including the file appearing or vanishing) or a different modification
    // time counts as changed.
    return (info.exists() ? info.size() : -1) != m_size || info.lastModified() != m_modified;
}

} // namespace burrow
