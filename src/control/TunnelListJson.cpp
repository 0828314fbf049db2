/*
 * Writes the tunnel list as JSON text by appending bytes straight into one QByteArray rather than
 * building QJsonObjects. tunnelListJson walks the tunnels in order, reads each one's run-time
 * state, and writes only the keys the requested ListFields allow, in alphabetical order. The
 * helpers append escaped strings, nullable integers and counts, and the forwardings array.
 * listFieldsNamed turns a request's field names into those flags. A pending question overrides
 * both the message and the state of its row.
 */
#include "TunnelListJson.h"

#include "ControlProtocol.h"
#include "model/Tunnel.h"
#include "model/TunnelRuntime.h"
#include "session/TunnelListModel.h"

#include <utility>

namespace burrow {

namespace {

// A JSON string as QJsonDocument writes it: quotes and backslashes escaped, the usual control
// characters by their letters and the others as \u00xx, the rest as UTF-8.
void appendString(QByteArray& out, QStringView text)
{
    out += '"';
    // Marks where this string's raw UTF-8 begins, so the check and any rewrite touch only its
    // bytes and never earlier output.
    const qsizetype start = out.size();
    out += text.toUtf8();
    // Most names need no escape: only then is the text gone through again.
    bool plain = true;
    // Every byte of a multibyte UTF-8 sequence is 0x80 or above, so only single ASCII bytes can
    // need an escape, and a byte-wise scan is enough.
    for (qsizetype i = start; i < out.size() && plain; ++i) {
        const auto u = static_cast<unsigned char>(out[i]);
        plain = u >= 0x20 && u != '"' && u != '\\';
    }
    if (!plain) {
        // The raw bytes are copied out and the output is cut back to just after the opening quote,
        // then written again with escapes.
        const QByteArray utf8 = out.mid(start);
        out.truncate(start);
        for (const char c : utf8) {
            const auto u = static_cast<unsigned char>(c);
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += "0123456789abcdef"[u >> 4];
                    out += "0123456789abcdef"[u & 15];
                } else {
                    out += c;
                }
            }
        }
    }
    out += '"';
}

void appendInteger(QByteArray& out, const Forwarding& f, ForwardingField field)
{
    // An absent field writes null rather than a number.
    if (f.has(field))
        out += QByteArray::number(f.integer(field));
    else
        out += "null";
}

// Indexed by a forwarding's type integer; any type outside this range is written as its number
// inside a string.
const char* const kForwardingTypes[] = {"local", "remote", "dynamic"};

// The request's names of the fields.
constexpr std::pair<const char*, ListField> kFieldKeys[] = {
    {"active", ListField::Active},     {"forwardings", ListField::Forwardings},
    {"group", ListField::Group},       {"id", ListField::Id},
    {"message", ListField::Message},   {"name", ListField::Name},
    {"question", ListField::Question}, {"state", ListField::State},
    {"status", ListField::Status},
};

// The kinds of question as the list names them.
const char* questionKindWord(QuestionKind kind)
{
    // QuestionKind::None, and any value not listed here, is written as "unknown".
    switch (kind) {
    case QuestionKind::Password:
        return "password";
    case QuestionKind::Passphrase:
        return "passphrase";
    case QuestionKind::HostKey:
        return "server-key";
    case QuestionKind::Code:
        return "code";
    case QuestionKind::Confirmation:
        return "confirm";
    case QuestionKind::Presence:
        return "security-key";
    case QuestionKind::None:
        break;
    }
    return "unknown";
}

void appendCount(QByteArray& out, const char* key, const std::optional<quint64>& count)
{
    out += key;
    out += count ? QByteArray::number(*count) : QByteArrayLiteral("null");
}

// Each forwarding; while its tunnel is on (on: its activity is known), what it carries now: its
// open connections and bytes each way, null where they cannot be counted, and the problem its
// destination has, with the time it began.
void appendForwardings(QByteArray& out, const QList<Forwarding>& forwardings, qint64 addressFamily, bool on,
                       const QList<ForwardActivity>& activity)
{
    out += '[';
    bool first = true;
    for (qsizetype i = 0; i < forwardings.size(); ++i) {
        const Forwarding& f = forwardings[i];
        // value(i) yields a default-constructed ForwardActivity when the activity list has no
        // entry at this index.
        const ForwardActivity now = activity.value(i);
        // Only enabled forwardings of a tunnel that is on get the connections, received and sent
        // keys and the run-time problem; the others leave those keys out entirely rather than
        // writing null.
        const bool counted = on && f.isEnabled();
        out += first ? "{" : ",{";
        first = false;
        // "connections" sorts before "enabled", so it comes first and carries its own trailing
        // comma.
        if (counted) {
            appendCount(out, "\"connections\":",
                        now.connections ? std::optional<quint64>(quint64(*now.connections)) : std::nullopt);
            out += ',';
        }
        out += "\"enabled\":";
        out += f.isEnabled() ? "true" : "false";
        out += ",\"host\":";
        if (f.has(ForwardingField::host))
            appendString(out, f.string(ForwardingField::host));
        else
            out += "null";
        out += ",\"hostport\":";
        appendInteger(out, f, ForwardingField::hostport);
        out += ",\"port\":";
        appendInteger(out, f, ForwardingField::port);
        // A forwarding that can never carry says why, as the window does; one whose destination did
        // not answer says so, and since when.
        if (const QString problem = f.destinationProblem(addressFamily); !problem.isEmpty()) {
            out += ",\"problem\":";
            appendString(out, problem);
        } else if (counted && !now.problem.isEmpty()) {
            out += ",\"problem\":";
            appendString(out, now.problem);
            out += ",\"problem_time\":";
            appendString(out, now.problemSince.toString(Qt::ISODate));
        }
        if (counted) {
            appendCount(out, ",\"received\":", now.received);
            appendCount(out, ",\"sent\":", now.sent);
        }
        out += ",\"type\":";
        const qint64 type = f.integer(ForwardingField::type);
        // For example, type 1 writes "remote", while type 7 writes "7" as a string.
        if (type >= 0 && type < qint64(std::size(kForwardingTypes))) {
            out += '"';
            out += kForwardingTypes[type];
            out += '"';
        } else {
            appendString(out, QString::number(type));
        }
        out += '}';
    }
    out += ']';
}

} // namespace

ListFields listFieldsNamed(const QStringList& names)
{
    // Unknown names are skipped and repeated ones change nothing; an empty list, or one naming
    // only unknown fields, yields allListFields.
    ListFields fields;
    for (const QString& name : names) {
        for (const auto& [key, field] : kFieldKeys) {
            if (name == QLatin1StringView(key))
                fields |= field;
        }
    }
    return fields ? fields : allListFields;
}

QByteArray tunnelListJson(const QList<Tunnel>& tunnels, ListFields fields)
{
    QByteArray out;
    // A rough size per row, 320 bytes for every field and 96 for a subset, only to cut
    // reallocations; the output may grow past it.
    out.reserve(tunnels.size() * (fields == allListFields ? 320 : 96));
    out += '[';
    for (qsizetype row = 0; row < tunnels.size(); ++row) {
        const Tunnel& t = tunnels[row];
        // runtime() is dereferenced unchecked, so every tunnel passed in must carry one.
        const TunnelRuntime& state = *t.runtime();
        const TunnelState status = state.status();
        if (row > 0)
            out += ',';
        // Keys in the order QJsonDocument writes them; each but the first after a comma.
        char separator = '{';
        // Writes the separator and the key only when the field was asked for, and returns whether
        // its value must follow; the calls below must keep alphabetical key order to match
        // QJsonDocument.
        const auto key = [&](ListField field, const char* name) {
            if (!fields.testFlag(field))
                return false;
            out += separator;
            separator = ',';
            out += '"';
            out += name;
            out += "\":";
            return true;
        };
        if (key(ListField::Active, "active")) {
            // Waiting, Connecting and Connected count as active; every other state is false.
            const bool active =
                status == TunnelState::Waiting || status == TunnelState::Connecting || status == TunnelState::Connected;
            out += active ? "true" : "false";
        }
        if (key(ListField::Forwardings, "forwardings"))
            appendForwardings(out, t.forwardings(), t.integer(TunnelField::address_family), t.isActive(),
                              state.forwardActivity());
        if (key(ListField::Group, "group"))
            appendString(out, t.groupName());
        if (key(ListField::Id, "id"))
            appendString(out, t.tunnelId());
        // A question waits for the person: the list says so as the window does.
        const std::optional<PendingQuestion> question = state.pendingQuestion();
        if (key(ListField::Message, "message"))
            appendString(out, question ? TunnelListModel::waitingForAnswerText(question->kind)
                                       : state.briefMessage().value_or(Tunnel::briefTextForStatus(status)));
        if (key(ListField::Name, "name"))
            appendString(out, t.tunnelName());
        // With no question pending, key() is not called at all, so neither the key nor a separator
        // is written.
        if (question && key(ListField::Question, "question")) {
            out += "{\"for\":";
            appendString(out, question->subject);
            out += ",\"kind\":\"";
            out += questionKindWord(question->kind);
            out += "\"}";
        }
        if (key(ListField::State, "state"))
            appendString(out, question ? QStringLiteral("asking") : ControlProtocol::stateName(status));
        if (key(ListField::Status, "status"))
            out += QByteArray::number(qint64(status));
        out += '}';
    }
    out += ']';
    return out;
}

} // namespace burrow
