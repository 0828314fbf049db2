#include "ControlClient.h"

#include "ControlProtocol.h"
#include "model/VisibleText.h"
#include "platform/Descriptors.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace burrow::ControlClient {

namespace {

using namespace ControlProtocol;

struct CommandInfo
{
    const char* name;
    const char* synopsis;
    const char* summary;
};

// The summaries are the person's language (context "burrow::ControlClient").
const CommandInfo kCommands[] = {
    {"list", "list [--json | --names [--null] | --groups [--null]] [--group G]",
     QT_TRANSLATE_NOOP("burrow::ControlClient", "every tunnel with its state and message")},
    {"up", "up [--no-ask] [--no-wait] [--timeout S] NAME|ID... | --all | --group G",
     QT_TRANSLATE_NOOP("burrow::ControlClient",
                       "turn tunnels on and wait until each carries or stops (exit 1 unless all carry); on a "
                       "terminal, answer their questions there")},
    {"down", "down NAME|ID... | --all | --group G", QT_TRANSLATE_NOOP("burrow::ControlClient", "turn tunnels off")},
    {"restart", "restart NAME|ID... | --all | --group G",
     QT_TRANSLATE_NOOP("burrow::ControlClient", "reconnect tunnels (turn on those that are off)")},
    {"logs", "logs [-f] NAME|ID", QT_TRANSLATE_NOOP("burrow::ControlClient", "print a tunnel's log; -f follows it")},
    {"test", "test NAME|ID",
     QT_TRANSLATE_NOOP("burrow::ControlClient",
                       "try each local forwarding of a tunnel that is on once, and say which destinations answer "
                       "(exit 1 unless all do)")},
    {"open", "open NAME|ID [PORT]",
     QT_TRANSLATE_NOOP("burrow::ControlClient",
                       "open a local forwarding (the first, or the one on PORT) in the browser with xdg-open")},
    {"import", "import FILE", QT_TRANSLATE_NOOP("burrow::ControlClient", "import tunnels from an exchange file")},
    {"import-ssh-config", "import-ssh-config [--group G] [FILE]",
     QT_TRANSLATE_NOOP("burrow::ControlClient",
                       "import the hosts with forwards of an ssh config (default ~/.ssh/config)")},
    {"export", "export FILE|-",
     QT_TRANSLATE_NOOP("burrow::ControlClient", "export every tunnel (- writes to standard output)")},
    {"answer", "answer [NAME|ID...]",
     QT_TRANSLATE_NOOP("burrow::ControlClient", "answer the tunnels' questions (passwords, server keys) here")},
    {"quit", "quit", QT_TRANSLATE_NOOP("burrow::ControlClient", "turn every tunnel off and quit Burrow")},
};

QString words(const char* text)
{
    return QCoreApplication::translate("burrow::ControlClient", text);
}

// What the client itself says, in the person's language.
struct Words
{
    Q_DECLARE_TR_FUNCTIONS(burrow::ControlClient)
};

// Whether text reached the stream whole; errno says why not.
bool print(FILE* to, QByteArrayView bytes)
{
    // An empty view may have no data at all, which fwrite must not be given.
    if (!bytes.isEmpty() && std::fwrite(bytes.data(), 1, size_t(bytes.size()), to) != size_t(bytes.size()))
        return false;
    return std::fflush(to) == 0;
}

bool print(FILE* to, const QString& text)
{
    return print(to, QByteArrayView(text.toUtf8()));
}

// The tunnels of a successful list reply of this version, as Burrow wrote them; nothing for any
// other reply, which is read in full.
std::optional<QByteArrayView> listIn(const QByteArray& payload)
{
    const QByteArray head = "{\"ok\":true,\"v\":" + QByteArray::number(version) + ",\"tunnels\":[";
    if (!payload.startsWith(head) || !payload.endsWith("]}"))
        return std::nullopt;
    return QByteArrayView(payload).sliced(head.size() - 1, payload.size() - head.size());
}

using VisibleText::Shape;
QString visible(const QString& text, Shape shape = Shape::OneLine)
{
    return VisibleText::escaped(text, shape);
}

int fail(const QString& message, int code)
{
    print(stderr, QStringLiteral("burrow: %1\n").arg(visible(message, Shape::Lines)));
    return code;
}

int outputFailed()
{
    return fail(Words::tr("standard output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))), Failed);
}

// The controlling terminal, where questions are asked and answered (never standard error, which may
// be a log): opened once; -1 when there is none.
int questionTerminal()
{
    static const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return fd;
}

QJsonObject requestFor(const Command& command)
{
    QJsonObject request{{QStringLiteral("v"), version}, {QStringLiteral("request"), command.name}};
    if (command.name == QStringLiteral("import-ssh-config")) {
        // Empty: the running Burrow's user's own ~/.ssh/config.
        request.insert(QStringLiteral("path"),
                       command.args.isEmpty() ? QString() : QFileInfo(command.args.first()).absoluteFilePath());
        if (!command.group.isNull())
            request.insert(QStringLiteral("group"), command.group.trimmed());
        return request;
    }
    if (command.name == QStringLiteral("import") || command.name == QStringLiteral("export")) {
        // The running Burrow has its own working folder: the path goes absolute. "-" is standard output.
        const QString file = command.args.value(0);
        request.insert(QStringLiteral("path"),
                       file == QStringLiteral("-") ? QString() : QFileInfo(file).absoluteFilePath());
        return request;
    }
    if (command.name == QStringLiteral("open") && command.args.size() == 2) {
        request.insert(QStringLiteral("names"), QJsonArray{command.args[0]});
        request.insert(QStringLiteral("port"), command.args[1].toInt());
        return request;
    }
    request.insert(QStringLiteral("names"), QJsonArray::fromStringList(command.args));
    request.insert(QStringLiteral("all"), command.all);
    if (!command.group.isNull())
        request.insert(QStringLiteral("group"), command.group.trimmed());
    request.insert(QStringLiteral("follow"), command.follow);
    // The names, or a table, need only some of each tunnel's fields.
    if (command.name == QStringLiteral("list") && !command.json)
        request.insert(QStringLiteral("fields"),
                       command.groups  ? QJsonArray{QStringLiteral("group")}
                       : command.names ? QJsonArray{QStringLiteral("name")}
                                       : QJsonArray{QStringLiteral("name"), QStringLiteral("state"),
                                                    QStringLiteral("forwardings"), QStringLiteral("message")});
    // A person at a terminal answers the questions of the tunnels they turn on.
    if (command.name == QStringLiteral("up") && !command.noAsk && !command.noWait && questionTerminal() >= 0)
        request.insert(QStringLiteral("ask"), true);
    if (command.name == QStringLiteral("up") && !command.noWait) {
        request.insert(QStringLiteral("wait"), true);
        request.insert(QStringLiteral("timeout"), command.timeoutSeconds);
    }
    return request;
}

// The connections a tunnel's forwardings have open now, as the table shows them: "-" for a tunnel
// that is off (or whose forwardings cannot be counted).
QString openConnections(const QJsonArray& forwardings)
{
    std::optional<qint64> open;
    for (const QJsonValue& f : forwardings) {
        if (const QJsonValue count = f[QStringLiteral("connections")]; count.isDouble())
            open = open.value_or(0) + count.toInteger();
    }
    return open ? QString::number(*open) : QStringLiteral("-");
}

bool printList(const Command& command, const QJsonArray& tunnels)
{
    if (command.json) {
        // Indented for a person at a terminal; one line for a program reading it.
        const bool terminal = ::isatty(STDOUT_FILENO) == 1;
        return print(stdout, QString::fromUtf8(QJsonDocument(tunnels).toJson(terminal ? QJsonDocument::Indented
                                                                                      : QJsonDocument::Compact)) +
                                 (terminal ? QString() : QStringLiteral("\n")));
    }
    QString out;
    if (command.groups) {
        // Each group once, in the order of its first tunnel.
        QStringList seen;
        for (const QJsonValue& t : tunnels) {
            const QString group = t[QStringLiteral("group")].toString();
            if (!group.isEmpty() && !seen.contains(group))
                seen << group;
        }
        for (const QString& group : std::as_const(seen))
            out += command.null ? group + QChar(0) : visible(group) + u'\n';
        return print(stdout, out);
    }
    int width = 4;
    for (const QJsonValue& t : tunnels)
        width = std::max(width, int(visible(t[QStringLiteral("name")].toString()).size()));
    for (const QJsonValue& t : tunnels) {
        // Exactly as they are, for a program that reads them: a NUL ends each, whatever they hold.
        if (command.null) {
            out += t[QStringLiteral("name")].toString() + QChar(0);
            continue;
        }
        const QString name = visible(t[QStringLiteral("name")].toString());
        if (command.names)
            out += name + u'\n';
        else
            out += QStringLiteral("%1  %2  %3  %4\n")
                       .arg(name, -width)
                       .arg(visible(t[QStringLiteral("state")].toString()), -13)
                       .arg(openConnections(t[QStringLiteral("forwardings")].toArray()), 5)
                       .arg(visible(t[QStringLiteral("message")].toString()));
    }
    return print(stdout, out);
}

bool tell(const QString& text)
{
    return Descriptors::writeAll(questionTerminal(), text.toUtf8());
}

// The terminal's settings while a secret is typed, put back by whatever ends the client: the prompt
// answered, or a signal (Ctrl-C, a hang-up, kill) that would leave the shell without echo.
termios g_savedTerminal{};
volatile sig_atomic_t g_terminalChanged = 0;

void restoreTerminalAndDie(int signal)
{
    if (g_terminalChanged)
        ::tcsetattr(questionTerminal(), TCSANOW, &g_savedTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Echo off while a secret is typed; back as it was however the prompt ends.
class HiddenInput final
{
public:
    HiddenInput()
    {
        if (::tcgetattr(questionTerminal(), &g_savedTerminal) != 0)
            return;
        struct sigaction restore
        {};
        restore.sa_handler = restoreTerminalAndDie;
        sigemptyset(&restore.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::sigaction(signal, &restore, nullptr);
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= tcflag_t(~ECHO);
        g_terminalChanged = ::tcsetattr(questionTerminal(), TCSAFLUSH, &quiet) == 0;
    }
    ~HiddenInput()
    {
        if (g_terminalChanged)
            ::tcsetattr(questionTerminal(), TCSAFLUSH, &g_savedTerminal);
        g_terminalChanged = 0;
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;
};

enum class Line { Read, EndOfInput, Withdrawn, BurrowGone };

// A line typed at the terminal, while the socket is watched: the question (serial) may be withdrawn
// (its tunnel turned off) or Burrow may go before the person answers.
Line readLine(QLocalSocket& socket, const QJsonValue& serial, QString* text)
{
    QByteArray line;
    while (true) {
        pollfd watched[2] = {{questionTerminal(), POLLIN, 0}, {int(socket.socketDescriptor()), POLLIN, 0}};
        if (socket.bytesAvailable() == 0 && ::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return Line::EndOfInput;
        }
        if (socket.bytesAvailable() > 0 || (watched[1].revents & (POLLIN | POLLHUP)) != 0) {
            const auto message = readFrame(socket, 1000);
            if (!message)
                return Line::BurrowGone;
            // A notice shown earlier may go meanwhile: only this question's going ends the wait.
            if (message->value(QStringLiteral("withdrawn")) == serial)
                return Line::Withdrawn;
            continue;
        }
        char c = 0;
        const ssize_t n = ::read(questionTerminal(), &c, 1);
        if (n <= 0)
            return Line::EndOfInput;
        if (c == '\n') {
            *text = QString::fromUtf8(line);
            return Line::Read;
        }
        if (line.size() < 4096)
            line += c;
    }
}

bool yes(const QString& text)
{
    // "y" and "yes" in any language, and the person's own words for them.
    const QString said = text.trimmed();
    for (const QString& word : {QStringLiteral("y"), QStringLiteral("yes"), Words::tr("y"), Words::tr("yes")}) {
        if (said.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Shows a question at the terminal and sends the person's answer; false when Burrow went away.
bool answerAtTerminal(QLocalSocket& socket, const QJsonObject& question)
{
    const QString tunnel = visible(question.value(QStringLiteral("tunnel")).toString());
    const QJsonValue serial = question.value(QStringLiteral("serial"));
    QJsonObject answer{{QStringLiteral("serial"), serial}};
    QString typed;
    Line got = Line::Read;
    const QString kind = question.value(QStringLiteral("kind")).toString();
    if (kind == QStringLiteral("notice")) {
        // Nothing to type: ssh goes on once the key is touched.
        tell(Words::tr("Tunnel “%1”: %2")
                 .arg(tunnel, visible(question.value(QStringLiteral("header")).toString(), Shape::Lines)) +
             u'\n');
        return true;
    }
    if (kind == QStringLiteral("confirm")) {
        tell(Words::tr("Tunnel “%1”: %2")
                 .arg(tunnel, visible(question.value(QStringLiteral("header")).toString(), Shape::Lines)) +
             Words::tr(" [y/N] "));
        got = readLine(socket, serial, &typed);
        answer.insert(QStringLiteral("answered"), true);
        answer.insert(QStringLiteral("accept"), got == Line::Read && yes(typed));
    } else if (kind == QStringLiteral("host-key")) {
        const QString fingerprint = question.value(QStringLiteral("fingerprint")).toString();
        tell(Words::tr("Tunnel “%1”: the server %2 is not known.")
                 .arg(tunnel, visible(question.value(QStringLiteral("host")).toString())) +
             u'\n');
        if (!fingerprint.isEmpty())
            print(stderr,
                  Words::tr("It identifies itself with this %1 key:\n  %2\n")
                      .arg(visible(question.value(QStringLiteral("key_type")).toString()), visible(fingerprint)));
        else
            tell(visible(question.value(QStringLiteral("prompt")).toString(), Shape::Lines) + u'\n');
        tell(Words::tr("Trust it (it is remembered in ~/.ssh/known_hosts)?") + Words::tr(" [y/N] "));
        got = readLine(socket, serial, &typed);
        answer.insert(QStringLiteral("answered"), true);
        answer.insert(QStringLiteral("accept"), got == Line::Read && yes(typed));
    } else {
        tell(Words::tr("Tunnel “%1”: %2")
                 .arg(tunnel, visible(question.value(QStringLiteral("header")).toString(), Shape::Lines)) +
             u'\n');
        tell(Words::tr("Answer (not shown; an empty line or Ctrl-D cancels): "));
        {
            HiddenInput hidden;
            got = readLine(socket, serial, &typed);
        }
        tell(QStringLiteral("\n"));
        const bool answered = got == Line::Read && !typed.isEmpty();
        answer.insert(QStringLiteral("answered"), answered);
        answer.insert(QStringLiteral("text"), answered ? typed : QString());
        const QString rememberTitle = question.value(QStringLiteral("remember_title")).toString();
        if (answered && !rememberTitle.isEmpty()) {
            tell(visible(rememberTitle) + u'?' + Words::tr(" [y/N] "));
            QString keep;
            got = readLine(socket, serial, &keep);
            answer.insert(QStringLiteral("remember"), got == Line::Read && yes(keep));
        }
    }
    if (got == Line::Withdrawn) {
        tell(u'\n' + Words::tr("(the question went away: its tunnel stopped asking)") + u'\n');
        return true;
    }
    if (got == Line::BurrowGone)
        return false;
    socket.write(frame({{QStringLiteral("v"), version}, {QStringLiteral("answer"), answer}}));
    return socket.waitForBytesWritten(5000);
}

// Why Burrow refused, in the person's language where the refusal is one this client knows.
QString refusalText(const QJsonObject& reply)
{
    const QString kind = reply.value(QStringLiteral("refusal")).toString();
    const QString name = reply.value(QStringLiteral("name")).toString();
    if (kind == QStringLiteral("no-such-tunnel"))
        return Words::tr("no tunnel is named “%1”").arg(name);
    if (kind == QStringLiteral("same-name")) {
        const QStringList ids = reply.value(QStringLiteral("ids")).toVariant().toStringList();
        return Words::tr("%n tunnel(s) are named “%1”; give one of their ids: %2", nullptr, int(ids.size()))
            .arg(name, ids.join(QStringLiteral(", ")));
    }
    if (kind == QStringLiteral("name-one"))
        return Words::tr("name one tunnel");
    if (kind == QStringLiteral("no-such-group"))
        return Words::tr("no group is named “%1”").arg(name);
    if (kind == QStringLiteral("tunnel-off"))
        return Words::tr("“%1” is off: turn it on first").arg(name);
    if (kind == QStringLiteral("no-local-forwarding")) {
        const int port = reply.value(QStringLiteral("port")).toInt();
        return port ? Words::tr("“%1” has no local forwarding on port %2").arg(name).arg(port)
                    : Words::tr("“%1” has no local forwarding").arg(name);
    }
    return reply.value(QStringLiteral("error")).toString();
}

// How the tunnels ended, as Burrow says when they are settled: 0 when every one carries; else each
// that does not is named with its message, as the window shows it.
int reportOutcome(const QJsonObject& done, int timeoutSeconds)
{
    int status = Done;
    const bool timedOut = done.value(QStringLiteral("timed_out")).toBool();
    for (const QJsonValue& t : done.value(QStringLiteral("tunnels")).toArray()) {
        const QString state = t[QStringLiteral("state")].toString();
        // An on-demand tunnel on standby carries from its first connection.
        if (state == QStringLiteral("connected") || state == QStringLiteral("standby"))
            continue;
        status = Failed;
        const QString name = visible(t[QStringLiteral("name")].toString());
        const QString message = visible(t[QStringLiteral("message")].toString());
        if (state == QStringLiteral("not-connected") && !timedOut)
            print(stderr, QStringLiteral("burrow: %1\n").arg(Words::tr("%1: turned off").arg(name)));
        else if (state == QStringLiteral("stopped"))
            print(stderr, QStringLiteral("burrow: %1: %2\n").arg(name, message));
        else
            print(stderr,
                  QStringLiteral("burrow: %1\n")
                      .arg(Words::tr("%1: not carrying after %2 s: %3").arg(name).arg(timeoutSeconds).arg(message)));
    }
    return status;
}

// The questions of the tunnels, as Burrow sends them, until it says they are settled (or goes).
int answerQuestions(QLocalSocket& socket, bool untilDone, int timeoutSeconds = 0)
{
    while (true) {
        const auto message = readFrame(socket, -1);
        if (!message)
            return untilDone ? Failed : Done;
        if (message->value(QStringLiteral("done")).toBool())
            return reportOutcome(*message, timeoutSeconds);
        if (message->contains(QStringLiteral("behind"))) {
            QStringList names;
            for (const QJsonValue& name : message->value(QStringLiteral("behind")).toArray())
                names << QStringLiteral("“%1”").arg(visible(name.toString()));
            print(stderr, QStringLiteral("burrow: %1\n")
                              .arg(Words::tr("waiting behind the question of %1").arg(names.join(u", "))));
        }
        if (message->contains(QStringLiteral("question")) &&
            !answerAtTerminal(socket, message->value(QStringLiteral("question")).toObject()))
            return Failed;
    }
}

} // namespace

QString commandsHelp()
{
    QString text = words("Commands (to the running Burrow):") + u'\n';
    // A synopsis too long for its column has its summary on the next line, never run into it, and a
    // summary is folded to the terminal's usual 80 columns.
    constexpr int column = 32;
    constexpr int width = 80;
    for (const CommandInfo& c : kCommands) {
        const QLatin1StringView synopsis(c.synopsis);
        QString line = QStringLiteral("  ") + synopsis;
        if (line.size() + 1 >= column) {
            text += line + u'\n';
            line.clear();
        }
        for (const QString& word : words(c.summary).split(u' ')) {
            if (line.size() < column)
                line = line.leftJustified(column);
            else if (line.size() + 1 + word.size() > width) {
                text += line + u'\n';
                line = QString(column, u' ');
            } else {
                line += u' ';
            }
            line += word;
        }
        text += line + u'\n';
    }
    text += words("Exit status: 0 done, 1 a tunnel does not exist or the action failed,\n"
                  "2 usage error, 3 no running Burrow, 4 another Burrow runs.") +
            u'\n';
    return text;
}

bool isCommand(const QString& word)
{
    return std::any_of(std::begin(kCommands), std::end(kCommands),
                       [&word](const CommandInfo& c) { return word == QLatin1StringView(c.name); });
}

QString usageError(const Command& c)
{
    const bool list = c.name == QStringLiteral("list");
    const bool selects =
        c.name == QStringLiteral("up") || c.name == QStringLiteral("down") || c.name == QStringLiteral("restart");
    if (!isCommand(c.name))
        return Words::tr("unknown command “%1”").arg(c.name);
    if ((c.json || c.names || c.groups) && !list)
        return Words::tr("--json, --names and --groups go with list");
    if (c.null && !c.names && !c.groups)
        return Words::tr("--null goes with list --names or --groups");
    if (c.group.isNull() == false && !selects && !list && c.name != QStringLiteral("import-ssh-config"))
        return Words::tr("--group goes with up, down, restart, list and import-ssh-config");
    if (!c.group.isNull() && c.group.trimmed().isEmpty())
        return Words::tr("--group takes the name of a group");
    if (c.all && !selects)
        return Words::tr("--all goes with up, down and restart");
    if (c.follow && c.name != QStringLiteral("logs"))
        return Words::tr("-f goes with logs");
    if (c.noAsk && c.name != QStringLiteral("up"))
        return Words::tr("--no-ask goes with up");
    if ((c.noWait || c.timeoutSeconds != 60) && c.name != QStringLiteral("up"))
        return Words::tr("--no-wait and --timeout go with up");
    if (c.timeoutSeconds < 1)
        return Words::tr("--timeout takes a number of seconds, 1 or more");
    if (c.name == QStringLiteral("answer"))
        return {};
    if ((list || c.name == QStringLiteral("quit")) && !c.args.isEmpty())
        return Words::tr("%1 takes no arguments").arg(c.name);
    if (selects && int(c.all) + int(!c.args.isEmpty()) + int(!c.group.isNull()) != 1)
        return Words::tr("%1 takes tunnel names or ids, --all or --group").arg(c.name);
    if (c.name == QStringLiteral("open")) {
        bool number = true;
        if (c.args.size() == 2)
            c.args[1].toUShort(&number);
        if (c.args.isEmpty() || c.args.size() > 2 || !number)
            return Words::tr("open takes a tunnel's name or id, and a port");
        return {};
    }
    if (c.name == QStringLiteral("import-ssh-config") && c.args.size() > 1)
        return Words::tr("import-ssh-config takes at most one file");
    if (!list && !selects && c.name != QStringLiteral("quit") && c.name != QStringLiteral("import-ssh-config") &&
        c.args.size() != 1)
        return Words::tr("%1 takes one argument").arg(c.name);
    return {};
}

int run(const Command& command)
{
    // A reader that went away is an error to report, not a signal that ends the client unheard.
    std::signal(SIGPIPE, SIG_IGN);
    const QString path = SingleInstance::socketPath();
    QLocalSocket socket;
    if (!path.isEmpty())
        socket.connectToServer(path);
    if (path.isEmpty() || !socket.waitForConnected(3000))
        return fail(Words::tr("Burrow is not running. Start it with “burrow”, or without a window with "
                              "“burrow --headless” or “systemctl --user start burrow”."),
                    NoInstance);
    socket.write(frame(requestFor(command)));
    if (!socket.waitForBytesWritten(5000))
        return fail(Words::tr("the running Burrow did not take the request"), Failed);
    // Long work says how far it is, each time well within the wait; a person at a terminal sees it.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    std::optional<QJsonObject> reply;
    if (command.name == QStringLiteral("list") && command.json && ::isatty(STDOUT_FILENO) != 1) {
        // A list for a program is passed on as Burrow wrote it, which is how it would be written
        // again here: parsing and writing 100,000 tunnels once more would double the wait.
        const auto payload = readRawFrame(socket, 30000);
        if (!payload)
            return fail(Words::tr("the running Burrow did not answer"), Failed);
        if (const auto list = listIn(*payload))
            return print(stdout, *list) && print(stdout, QByteArrayView("\n")) && std::fclose(stdout) == 0
                       ? Done
                       : outputFailed();
        reply = parseMessage(*payload);
    } else {
        reply = readFrame(socket, 30000);
    }
    while (reply && reply->contains(QStringLiteral("progress"))) {
        if (terminal)
            print(stderr, u'\r' + Words::tr("%1 of %2 hosts read")
                                      .arg(reply->value(QStringLiteral("progress")).toInteger())
                                      .arg(reply->value(QStringLiteral("total")).toInteger()));
        reply = readFrame(socket, 30000);
        if (terminal && (!reply || !reply->contains(QStringLiteral("progress"))))
            print(stderr, QStringLiteral("\n"));
    }
    if (!reply)
        return fail(Words::tr("the running Burrow did not answer"), Failed);
    if (reply->value(QStringLiteral("v")).toInt() != version)
        return fail(Words::tr("the running Burrow is another version (control protocol %1, this one speaks %2): "
                              "quit it and start this version")
                        .arg(reply->value(QStringLiteral("v")).toInt())
                        .arg(version),
                    Failed);
    if (!reply->value(QStringLiteral("ok")).toBool())
        return fail(refusalText(*reply), reply->value(QStringLiteral("code")).toInt(Failed));

    // The terminal answers questions: the tunnels' own (up), or any that come (answer); up waits to
    // hear how its tunnels ended.
    if (reply->value(QStringLiteral("asking")).toBool() || reply->value(QStringLiteral("waiting")).toBool())
        return answerQuestions(socket, true, command.timeoutSeconds);
    if (reply->value(QStringLiteral("answering")).toBool()) {
        print(stderr, Words::tr("Waiting for questions; Ctrl-C ends.") + u'\n');
        return answerQuestions(socket, false);
    }

    bool printed = true;
    int status = Done;
    if (command.name == QStringLiteral("list")) {
        printed = printList(command, reply->value(QStringLiteral("tunnels")).toArray());
    } else if (command.name == QStringLiteral("import") || command.name == QStringLiteral("import-ssh-config")) {
        printed = print(stdout, visible(reply->value(QStringLiteral("message")).toString()) + u'\n' +
                                    visible(reply->value(QStringLiteral("report")).toString(), Shape::Lines) + u'\n');
        // "Import failed!" is a failure; nothing new to import is not. (A Burrow from before
        // "failed" was sent counts what it imported; one from before "imported" says nothing.)
        const QJsonValue failed = reply->value(QStringLiteral("failed"));
        if (failed.isBool() ? failed.toBool() : reply->value(QStringLiteral("imported")).toInt(1) == 0)
            status = Failed;
    } else if (command.name == QStringLiteral("test")) {
        QString out;
        for (const QJsonValue& f : reply->value(QStringLiteral("forwardings")).toArray()) {
            const QString route = visible(f[QStringLiteral("listens_on")].toString()) + QStringLiteral(" → ") +
                                  visible(f[QStringLiteral("destination")].toString());
            if (f[QStringLiteral("answered")].toBool()) {
                out += Words::tr("%1: answers").arg(route) + u'\n';
            } else {
                out +=
                    Words::tr("%1: no answer (%2)").arg(route, visible(f[QStringLiteral("reason")].toString())) + u'\n';
                status = Failed;
            }
        }
        if (out.isEmpty())
            out = Words::tr("the tunnel has no local forwarding to try") + u'\n';
        printed = print(stdout, out);
    } else if (command.name == QStringLiteral("open")) {
        // The person's own browser, from their own session: this process's environment, not Burrow's.
        const QString url = reply->value(QStringLiteral("url")).toString();
        printed = print(stdout, url + u'\n');
        QProcess opener;
        opener.setProcessChannelMode(QProcess::ForwardedChannels);
        opener.start(QStringLiteral("xdg-open"), {url});
        if (!opener.waitForFinished(30000) || opener.exitStatus() != QProcess::NormalExit || opener.exitCode() != 0)
            return fail(Words::tr("xdg-open could not open %1").arg(url), Failed);
    } else if (command.name == QStringLiteral("export")) {
        // JSON: its strings are escaped already.
        printed = print(stdout, reply->value(QStringLiteral("text")).toString());
    } else if (command.name == QStringLiteral("logs")) {
        printed = print(stdout, visible(reply->value(QStringLiteral("text")).toString(), Shape::Lines));
        // Then every new entry as Burrow writes it, until Burrow goes or the person interrupts.
        while (printed && command.follow) {
            const auto more = readFrame(socket, -1);
            if (!more)
                break;
            printed = print(stdout, visible(more->value(QStringLiteral("text")).toString(), Shape::Lines));
        }
    }
    // A full disk or a reader gone shows at the latest when standard output is closed.
    if (!printed || std::fclose(stdout) != 0)
        return outputFailed();
    return status;
    return Done;
}

} // namespace burrow::ControlClient
