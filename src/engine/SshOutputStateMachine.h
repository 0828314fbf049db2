#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace burrow {

// Reads ssh's standard error and says what it means for the tunnel. Pure: it holds only the part
// of a line that has not ended yet, and returns the lines to log and the events for the engine.
//
// It works on whole lines. The complete lines of one read are judged together; an incomplete last
// line waits for the next read (the proxy relay writes "FATAL: " and its text separately), and is
// judged at the end of the process. ssh's own debug lines are logged but never matched.
class SshOutputStateMachine final
{
public:
    struct Event
    {
        enum Kind { Connected, HostKeyFailed, ErrorStop, ErrorRetry };
        Kind kind;
        QString message;             // for the two errors: the text shown to the user
        bool secretRejected = false; // a stop because the server refused the password or passphrase

        bool operator==(const Event&) const = default;
    };

    struct Result
    {
        QStringList logLines;
        std::vector<Event> events;
    };

    // One read of the pipe. connected: the tunnel's status is "connected" when the read arrives.
    Result feed(const QByteArray& bytes, bool connected);
    // The process has ended: judges whatever incomplete line is left.
    Result finish(bool connected);

    // The rules for a group of complete lines.
    static Result evaluate(const QStringList& lines, bool connected);
    // Splits text at line breaks (CR, LF and the Unicode line separators), dropping empty pieces.
    static QStringList splitLines(const QString& text);

private:
    QByteArray m_pending;
};

} // namespace burrow
