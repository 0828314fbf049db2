#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace burrow {

// The servers a known_hosts file names, as ssh looks a server up there: "host" for port 22 and
// "[host]:port" otherwise, plain or hashed (|1|salt|hash), in comma-separated patterns with "*"
// and "?" and "!" negations. Lines marked @revoked or @cert-authority vouch for no server.
// Used to judge before a start whether ssh will ask about the server's key; a server it cannot
// find there (an alias of the person's ssh config, say) counts as unknown, the careful answer.
class KnownHosts final
{
public:
    // Reads the file (at most maxBytes of it; a larger one names no server).
    explicit KnownHosts(const QString& path, qint64 maxBytes = 16 * 1024 * 1024);

    bool knows(const QString& host, qint64 port) const;
    // The SHA256 fingerprint of the first key the file holds for the server, as ssh-keygen -l says
    // it ("SHA256:" and unpadded base64); empty when it holds none. Safe from several threads.
    QString fingerprint(const QString& host, qint64 port) const;
    // Whether the file changed since it was read (its size or time).
    bool isStale() const;

private:
    // The first entry for the name; -1 when none.
    qsizetype find(const QByteArray& name) const;

    struct Entry
    {
        QList<QByteArray> patterns;                      // plain patterns, "!" kept
        QList<std::pair<QByteArray, QByteArray>> hashed; // salt, hash
        QByteArray key;                                  // the key, as the file has it (base64)
    };

    QString m_path;
    QDateTime m_modified;
    qint64 m_size = -1;
    QList<Entry> m_entries;
    mutable QHash<QByteArray, bool> m_answers; // by the name looked up
};

} // namespace burrow
