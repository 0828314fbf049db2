#pragma once

#include "model/FailureReason.h"
#include "model/Forwarding.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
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
        enum Kind {
            Connected,
            HostKeyFailed,
            ErrorStop,
            ErrorRetry,
            ForwardingRefused, // the server refused to open a forwarded connection, saying why
            ForwardingWorks,   // a forwarded connection went through after such a refusal
            ForwardProblem,    // one forwarding's destination did not answer, for ssh's reason
            ForwardFine,       // a connection through that forwarding went through since
        };
        Kind kind;
        QString message; // for the errors: the text shown; for a refusal or a problem: ssh's reason
        FailureReason reason = FailureReason::None;
        ForwardEnd forward{}; // which forwarding a problem is one of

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

    // Whether ssh said it is connecting to a server ("debug1: Connecting to"): before that, an
    // exit is ssh refusing its own configuration (a bad option value, a bad forwarding), which no
    // new attempt cures.
    bool connectionAttempted() const { return m_connectionAttempted; }
    // The last line ssh wrote that is not a debug line: its own word on why it ended.
    QString lastMessage() const { return m_lastMessage; }

    // The rules for a group of complete lines.
    static Result evaluate(const QStringList& lines, bool connected);
    // Splits text at line breaks (CR, LF and the Unicode line separators), dropping empty pieces.
    static QStringList splitLines(const QString& text);

private:
    void note(const QStringList& lines);
    // The lines to judge: all but the server's banner, which ssh prints unprefixed after
    // "SSH2_MSG_SERVICE_ACCEPT received" and before its next debug line (a banner saying
    // "sessions time out" is not a time-out).
    QStringList withoutBanner(const QStringList& lines);
    Result judge(const QStringList& lines, bool connected);
    // Follows the forwarded connections (channels) ssh opens, to tell a server that refuses them
    // all (AllowTcpForwarding no) from one that carries them.
    void followChannels(const QStringList& lines, Result& result);

    QByteArray m_pending;
    bool m_connectionAttempted = false;
    bool m_inBanner = false;
    bool m_hostKeyChanged = false; // ssh said the server's key is not the one known
    QSet<int> m_openingChannels;
    // The forwarding of each forwarded connection ssh has open (by channel), learnt from the line
    // before its "new" line; which of them failed; and the forwardings whose last connection failed.
    std::optional<ForwardEnd> m_nextEnd;
    QHash<int, ForwardEnd> m_channelEnds;
    QSet<int> m_failedChannels;
    QList<ForwardEnd> m_troubledEnds;
    bool m_forwardingRefused = false;
    QString m_lastMessage;
};

} // namespace burrow
