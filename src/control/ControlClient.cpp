#include "ControlClient.h"

#include "ControlProtocol.h"
#include "platform/SingleInstance.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>

#include <cstdio>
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

const CommandInfo kCommands[] = {
    {"list", "list [--json]", "every tunnel with its state and message"},
    {"up", "up NAME|ID... | --all", "turn tunnels on"},
    {"down", "down NAME|ID... | --all", "turn tunnels off"},
    {"restart", "restart NAME|ID... | --all", "reconnect tunnels (turn on those that are off)"},
    {"logs", "logs [-f] NAME|ID", "print a tunnel's log; -f follows it"},
    {"import", "import FILE", "import tunnels from an exchange file"},
    {"import-ssh-config", "import-ssh-config [FILE]",
     "import the hosts with forwards of an ssh config (default ~/.ssh/config)"},
    {"export", "export FILE|-", "export every tunnel (- writes to standard output)"},
    {"quit", "quit", "turn every tunnel off and quit Burrow"},
};

void print(FILE* to, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

int fail(const QString& message, int code)
{
    print(stderr, QStringLiteral("burrow: %1\n").arg(message));
    return code;
}

QJsonObject requestFor(const Command& command)
{
    QJsonObject request{{QStringLiteral("v"), version}, {QStringLiteral("request"), command.name}};
    if (command.name == QStringLiteral("import-ssh-config")) {
        // Empty: the running Burrow's user's own ~/.ssh/config.
        request.insert(QStringLiteral("path"),
                       command.args.isEmpty() ? QString() : QFileInfo(command.args.first()).absoluteFilePath());
        return request;
    }
    if (command.name == QStringLiteral("import") || command.name == QStringLiteral("export")) {
        // The running Burrow has its own working folder: the path goes absolute. "-" is standard output.
        const QString file = command.args.value(0);
        request.insert(QStringLiteral("path"),
                       file == QStringLiteral("-") ? QString() : QFileInfo(file).absoluteFilePath());
        return request;
    }
    request.insert(QStringLiteral("names"), QJsonArray::fromStringList(command.args));
    request.insert(QStringLiteral("all"), command.all);
    request.insert(QStringLiteral("follow"), command.follow);
    return request;
}

void printList(const Command& command, const QJsonArray& tunnels)
{
    if (command.json) {
        // Indented for a person at a terminal; one line for a program reading it.
        const bool terminal = ::isatty(STDOUT_FILENO) == 1;
        print(stdout, QString::fromUtf8(
                          QJsonDocument(tunnels).toJson(terminal ? QJsonDocument::Indented : QJsonDocument::Compact)) +
                          (terminal ? QString() : QStringLiteral("\n")));
        return;
    }
    QString out;
    int width = 4;
    for (const QJsonValue& t : tunnels)
        width = std::max(width, int(t[QStringLiteral("name")].toString().size()));
    for (const QJsonValue& t : tunnels) {
        const QString name = t[QStringLiteral("name")].toString();
        if (command.names)
            out += name + u'\n';
        else
            out += QStringLiteral("%1  %2  %3\n")
                       .arg(name, -width)
                       .arg(t[QStringLiteral("state")].toString(), -13)
                       .arg(t[QStringLiteral("message")].toString());
    }
    print(stdout, out);
}

} // namespace

QString commandsHelp()
{
    QString text = QStringLiteral("Commands (to the running Burrow):\n");
    for (const CommandInfo& c : kCommands)
        text += QStringLiteral("  %1%2\n").arg(QLatin1StringView(c.synopsis), -30).arg(QLatin1StringView(c.summary));
    text += QStringLiteral("Exit status: 0 done, 1 a tunnel does not exist or the action failed, 2 usage error, "
                           "3 no running Burrow.\n");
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
        return QStringLiteral("unknown command “%1”").arg(c.name);
    if ((c.json || c.names) && !list)
        return QStringLiteral("--json and --names go with list");
    if (c.all && !selects)
        return QStringLiteral("--all goes with up, down and restart");
    if (c.follow && c.name != QStringLiteral("logs"))
        return QStringLiteral("-f goes with logs");
    if ((list || c.name == QStringLiteral("quit")) && !c.args.isEmpty())
        return QStringLiteral("%1 takes no arguments").arg(c.name);
    if (selects && c.all == !c.args.isEmpty())
        return QStringLiteral("%1 takes tunnel names or ids, or --all").arg(c.name);
    if (c.name == QStringLiteral("import-ssh-config") && c.args.size() > 1)
        return QStringLiteral("import-ssh-config takes at most one file");
    if (!list && !selects && c.name != QStringLiteral("quit") && c.name != QStringLiteral("import-ssh-config") &&
        c.args.size() != 1)
        return QStringLiteral("%1 takes one argument").arg(c.name);
    return {};
}

int run(const Command& command)
{
    const QString path = SingleInstance::socketPath();
    QLocalSocket socket;
    if (!path.isEmpty())
        socket.connectToServer(path);
    if (path.isEmpty() || !socket.waitForConnected(3000))
        return fail(QStringLiteral("Burrow is not running. Start it with “burrow”, or without a window with "
                                   "“burrow --headless” or “systemctl --user start burrow”."),
                    NoInstance);
    socket.write(frame(requestFor(command)));
    if (!socket.waitForBytesWritten(5000))
        return fail(QStringLiteral("the running Burrow did not take the request"), Failed);
    const auto reply = readFrame(socket, 30000);
    if (!reply)
        return fail(QStringLiteral("the running Burrow did not answer"), Failed);
    if (reply->value(QStringLiteral("v")).toInt() != version)
        return fail(QStringLiteral("the running Burrow is another version (control protocol %1, this one speaks %2): "
                                   "quit it and start this version")
                        .arg(reply->value(QStringLiteral("v")).toInt())
                        .arg(version),
                    Failed);
    if (!reply->value(QStringLiteral("ok")).toBool())
        return fail(reply->value(QStringLiteral("error")).toString(),
                    reply->value(QStringLiteral("code")).toInt(Failed));

    if (command.name == QStringLiteral("list")) {
        printList(command, reply->value(QStringLiteral("tunnels")).toArray());
    } else if (command.name == QStringLiteral("import") || command.name == QStringLiteral("import-ssh-config")) {
        print(stdout, reply->value(QStringLiteral("message")).toString() + u'\n' +
                          reply->value(QStringLiteral("report")).toString() + u'\n');
    } else if (command.name == QStringLiteral("export")) {
        print(stdout, reply->value(QStringLiteral("text")).toString());
    } else if (command.name == QStringLiteral("logs")) {
        print(stdout, reply->value(QStringLiteral("text")).toString());
        // Then every new entry as Burrow writes it, until Burrow goes or the person interrupts.
        while (command.follow) {
            const auto more = readFrame(socket, -1);
            if (!more)
                break;
            print(stdout, more->value(QStringLiteral("text")).toString());
        }
    }
    return Done;
}

} // namespace burrow::ControlClient
