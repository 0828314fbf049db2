#include "SshOutputStateMachine.h"

#include "SshTools.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace burrow {

namespace {

// A line longer than this is judged without waiting for its end, so that a peer that never sends
// a line break cannot grow the buffer without bound.
constexpr qsizetype kMaxPendingLine = 64 * 1024;

bool isDebugLine(const QString& line)
{
    for (const char* prefix : SshTools::debugLinePrefixes) {
        if (line.startsWith(QLatin1StringView(prefix)))
            return true;
    }
    return false;
}

QString message(const SshTools::MatchRow& row, const QString& text)
{
    QString shown = QCoreApplication::translate("TunnelEngine", row.message ? row.message : row.match);
    if (!row.message || !QByteArrayView(row.message).contains("%1"))
        return shown;
    // The number after the match: "... for listen port 8080" names the port.
    const QLatin1StringView match(row.match);
    qsizetype at = text.indexOf(match) + match.size();
    while (at < text.size() && text[at] == u' ')
        ++at;
    qsizetype end = at;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    return shown.arg(text.mid(at, end - at)).trimmed();
}

// The port of a "bind [address]:port: Permission denied" line, if there is one.
std::optional<QString> privilegedPort(const QStringList& lines)
{
    const QLatin1StringView denied(SshTools::bindPermissionDenied);
    for (const QString& line : lines) {
        const qsizetype end = line.indexOf(denied);
        if (!line.startsWith(QLatin1StringView(SshTools::bindLinePrefix)) || end < 0)
            continue;
        // "bind [address]:port": the port follows the address's closing bracket.
        const qsizetype close = line.lastIndexOf(u"]:", end);
        if (close > 0)
            return line.mid(close + 2, end - close - 2);
    }
    return std::nullopt;
}

const SshTools::MatchRow* firstMatch(std::span<const SshTools::MatchRow> rows, const QString& text)
{
    for (const SshTools::MatchRow& row : rows) {
        if (text.contains(QLatin1StringView(row.match)))
            return &row;
    }
    return nullptr;
}

} // namespace

QStringList SshOutputStateMachine::splitLines(const QString& text)
{
    // CR, LF and the other line and paragraph separators.
    const auto isBreak = [](char16_t c) {
        return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isBreak(text[i].unicode())) {
            if (i > start)
                lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    return lines;
}

SshOutputStateMachine::Result SshOutputStateMachine::evaluate(const QStringList& lines, bool connected)
{
    Result result;
    result.logLines = lines;

    QStringList matchable;
    for (const QString& line : lines) {
        if (!isDebugLine(line))
            matchable << line;
    }

    // Authentication succeeded: report it, then judge what followed it in the same read, where ssh
    // prints forwarding failures ("Address already in use", "remote port forwarding failed").
    const auto authenticated = std::find_if(matchable.cbegin(), matchable.cend(), [](const QString& line) {
        return line.contains(QLatin1StringView(SshTools::authenticatedTo));
    });
    if (authenticated != matchable.cend()) {
        result.events.push_back({Event::Connected, {}});
        connected = true;
        matchable = QStringList(authenticated + 1, matchable.cend());
    }
    const QString text = matchable.join(u'\n');
    if (text.isEmpty())
        return result;

    if (text.contains(QLatin1StringView(SshTools::hostKeyVerificationFailed)) ||
        text.contains(QLatin1StringView(SshTools::remoteHostIdentificationChanged)))
        result.events.push_back({Event::HostKeyFailed, {}});

    // One forwarded connection failing does not concern a connected tunnel.
    if (connected && text.contains(QLatin1StringView(SshTools::openFailedConnectFailed)))
        return result;

    if (const auto port = privilegedPort(matchable)) {
        result.events.push_back(
            {Event::ErrorStop, QCoreApplication::translate("TunnelEngine", SshTools::privilegedPortMessage).arg(*port),
             FailureReason::PrivilegedPort});
        return result;
    }
    if (const auto* row = firstMatch(SshTools::stopRetryArray(), text)) {
        result.events.push_back({Event::ErrorStop, message(*row, text), row->reason});
        return result;
    }
    if (const auto* row = firstMatch(SshTools::canRetryArray(), text))
        result.events.push_back({Event::ErrorRetry, message(*row, text), row->reason});
    return result;
}

SshOutputStateMachine::Result SshOutputStateMachine::feed(const QByteArray& bytes, bool connected)
{
    m_pending += bytes;
    qsizetype end = -1;
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i) {
        if (m_pending[i] == '\n' || m_pending[i] == '\r') {
            end = i + 1;
            break;
        }
    }
    if (end < 0) {
        if (m_pending.size() <= kMaxPendingLine)
            return {};
        end = m_pending.size();
    }
    // Invalid UTF-8 becomes U+FFFD instead of hiding the whole read: "Authenticated to" must not
    // be lost to one odd byte in a server banner.
    const QString complete = QString::fromUtf8(m_pending.constData(), end);
    m_pending.remove(0, end);
    return judge(splitLines(complete), connected);
}

SshOutputStateMachine::Result SshOutputStateMachine::judge(const QStringList& lines, bool connected)
{
    const QStringList judged = withoutBanner(lines);
    note(judged);
    Result result = evaluate(judged, connected);
    // ssh ends both a changed key and an unknown one the person refused with "Host key verification
    // failed"; only a changed key has a fingerprint worth removing.
    m_hostKeyChanged |= std::any_of(judged.cbegin(), judged.cend(), [](const QString& line) {
        return line.contains(QLatin1StringView(SshTools::remoteHostIdentificationChanged));
    });
    for (Event& event : result.events) {
        if (!m_hostKeyChanged && event.kind == Event::ErrorStop && event.reason == FailureReason::HostKeyChanged) {
            event.message = QCoreApplication::translate("TunnelEngine", SshTools::hostKeyRefusedMessage);
            event.reason = FailureReason::HostKeyRefused;
        }
    }
    result.logLines = lines;
    followChannels(judged, result);
    return result;
}

void SshOutputStateMachine::followChannels(const QStringList& lines, Result& result)
{
    // "debug1: channel 2: new direct-tcpip [direct-tcpip] ...", then either
    // "channel 2: open failed: administratively prohibited: open failed" or, once the connection
    // closes, "debug1: channel 2: free: direct-tcpip: ..." alone. The same for dynamic-tcpip.
    // A remote forwarding's connection is "new forwarded-tcpip", and its failure to reach the
    // destination "debug1: channel 3: connection failed: Connection refused".
    static const QRegularExpression event(QStringLiteral(
        R"(^(?:debug1: )?channel (\d+): (new (?:(?:direct|dynamic|forwarded)-tcpip|stdio-forward)|free: |open failed: (.*)|connection failed: (.*)))"));
    // What comes before a "new" line says which forwarding the connection is one of:
    // "debug1: Connection to port 5432 forwarding to db.internal port 5432 requested." (port -2 when
    // ssh listens on a socket; "to socks port 0" for a dynamic one) and
    // "debug1: client_request_forwarded_tcpip: listen 127.0.0.1 port 8080, originator ...". A
    // connection Burrow handed to ssh (an on-demand tunnel's) is a stdio forwarding:
    // "debug1: channel_connect_stdio_fwd: db.internal:5432", then "new stdio-forward".
    static const QRegularExpression local(
        QStringLiteral(R"(^debug1: Connection to port (-?\d+) forwarding to (.+) port (\d+) requested\.$)"));
    static const QRegularExpression remote(
        QStringLiteral(R"(^debug1: client_request_forwarded_tcpip: listen .* port (\d+), originator)"));
    static const QRegularExpression handed(QStringLiteral(R"(^debug1: channel_connect_stdio_fwd: (.+):(\d+)$)"));
    for (const QString& line : lines) {
        if (const QRegularExpressionMatch m = local.match(line); m.hasMatch()) {
            const QString host = m.captured(2);
            if (host == QLatin1StringView("socks"))
                m_nextEnd.reset(); // a SOCKS destination's failure is told to its client, not the forwarding's
            else
                m_nextEnd = ForwardEnd{false, m.captured(1).toInt(),
                                       (host.contains(u':') ? u'[' + host + u']' : host) + u':' + m.captured(3)};
            continue;
        }
        if (const QRegularExpressionMatch m = handed.match(line); m.hasMatch()) {
            const QString host = m.captured(1);
            m_nextEnd = ForwardEnd{false, 0, (host.contains(u':') ? u'[' + host + u']' : host) + u':' + m.captured(2)};
            continue;
        }
        if (const QRegularExpressionMatch m = remote.match(line); m.hasMatch()) {
            m_nextEnd = ForwardEnd{true, m.captured(1).toInt(), {}};
            continue;
        }
        const QRegularExpressionMatch m = event.match(line);
        if (!m.hasMatch())
            continue;
        const int channel = m.captured(1).toInt();
        const QString what = m.captured(2);
        if (what.startsWith(u'n')) {
            if (!what.endsWith(QLatin1StringView("forwarded-tcpip")))
                m_openingChannels.insert(channel);
            m_failedChannels.remove(channel);
            if (m_nextEnd)
                m_channelEnds.insert(channel, *m_nextEnd);
            else
                m_channelEnds.remove(channel);
            m_nextEnd.reset();
        } else if (what.startsWith(u'o') || what.startsWith(u'c')) {
            m_openingChannels.remove(channel);
            // dropbear gives no text after the reason code: "administratively prohibited: ".
            QString reason = (what.startsWith(u'o') ? m.captured(3) : m.captured(4)).trimmed();
            if (reason.endsWith(u':'))
                reason.chop(1);
            if (reason.startsWith(QLatin1StringView(SshTools::administrativelyProhibited))) {
                m_forwardingRefused = true;
                result.events.push_back({Event::ForwardingRefused, reason});
                continue;
            }
            // "connect failed: Connection refused" is the destination's "Connection refused".
            if (reason.startsWith(QLatin1StringView("connect failed: ")))
                reason = reason.mid(16);
            const auto end = m_channelEnds.constFind(channel);
            if (end == m_channelEnds.cend())
                continue;
            m_failedChannels.insert(channel);
            if (!m_troubledEnds.contains(*end))
                m_troubledEnds << *end;
            result.events.push_back({Event::ForwardProblem, reason, FailureReason::None, *end});
        } else {
            const bool opening = m_openingChannels.remove(channel);
            const bool failed = m_failedChannels.remove(channel);
            const std::optional<ForwardEnd> end =
                m_channelEnds.contains(channel) ? std::optional(m_channelEnds.take(channel)) : std::nullopt;
            if (opening && m_forwardingRefused) {
                m_forwardingRefused = false;
                result.events.push_back({Event::ForwardingWorks, {}});
            }
            if (end && !failed && m_troubledEnds.removeOne(*end))
                result.events.push_back({Event::ForwardFine, {}, FailureReason::None, *end});
        }
    }
}

QStringList SshOutputStateMachine::withoutBanner(const QStringList& lines)
{
    QStringList judged;
    judged.reserve(lines.size());
    for (const QString& line : lines) {
        if (isDebugLine(line))
            m_inBanner = line.startsWith(QLatin1StringView(SshTools::bannerFollows));
        else if (m_inBanner)
            continue;
        judged << line;
    }
    return judged;
}

void SshOutputStateMachine::note(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (!isDebugLine(line)) {
            m_lastMessage = line;
            continue;
        }
        for (const char* prefix : SshTools::connectionAttemptPrefixes)
            m_connectionAttempted = m_connectionAttempted || line.startsWith(QLatin1StringView(prefix));
    }
}

SshOutputStateMachine::Result SshOutputStateMachine::finish(bool connected)
{
    const QString rest = QString::fromUtf8(m_pending);
    m_pending.clear();
    return judge(splitLines(rest), connected);
}

} // namespace burrow
