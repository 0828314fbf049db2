#pragma once

#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

namespace burrow {

class TunnelRuntime;

// The log file of one tunnel for the current run: emptied and given its header the first time the
// run needs it, appended to after that. Entries are "HH:mm:ss", two blanks and the message; the
// level is not shown. Writes from several threads never interleave within an entry.
//
// The file is opened without following a symbolic link and written only when it is a regular
// file of the user with no other name; anything else is left alone and problem() says why. It is
// kept open only while the tunnel runs (setActive): a thousand idle tunnels hold no descriptors.
class TunnelLogger final
{
public:
    enum class Level { Debug, Info, Error, Assertion };

    // $XDG_STATE_HOME/burrow/logs/<tunnel_id>.log; creates the folders. Empty for a text that is
    // not a tunnel identity, which names no file.
    static QString logFilePath(const QString& tunnelId);
    // The logger kept in the tunnel's registry entry, made (and the file started) on first use.
    static std::shared_ptr<TunnelLogger> loggerFor(const std::shared_ptr<TunnelRuntime>& state,
                                                   const QString& tunnelId);

    // Past this size the log is moved to <tunnel_id>.log.1 (replacing an older one) and a new file
    // with its own header goes on: a busy SOCKS tunnel at debug level writes a line per connection.
    static constexpr qint64 defaultRotationSize = 10 * 1024 * 1024;

    explicit TunnelLogger(const QString& path, qint64 rotationSize = defaultRotationSize);
    TunnelLogger(const TunnelLogger&) = delete;
    TunnelLogger& operator=(const TunnelLogger&) = delete;

    // Whether entries reach the file.
    bool isWriting() const;
    // Why the file is not written; empty when it is.
    QString problem() const;
    // While active the file stays open between entries; otherwise each entry opens and closes it.
    void setActive(bool active);

    void log(const QString& message, Level level = Level::Info);
    // Several entries with one write, in order (the lines of one read of ssh's output).
    void logLines(const QStringList& messages, Level level = Level::Info);
    // Hands written data to the system, so that a reader of the file sees every entry.
    void synchronize();

private:
    // Opens the file safely (see above); truncate empties it first. Under m_mutex.
    bool open(bool truncate);
    void writeHeader();
    void write(const QByteArray& entries);
    bool writeLocked(const QByteArray& entries);

    mutable QMutex m_mutex;
    QString m_path;
    QString m_tunnelId;
    // The state whose notifier hears of new entries.
    std::weak_ptr<TunnelRuntime> m_state;
    QFile m_file;
    QString m_problem;
    bool m_active = false;
    QLocale m_locale;
    qint64 m_rotationSize;
};

} // namespace burrow
