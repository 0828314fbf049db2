// burrow-askpass: the program ssh runs (SSH_ASKPASS) for Burrow's tunnels.

#include "AskpassProgram.h"
#include "BurrowPrompter.h"
#include "DialogLoader.h"
#include "credentials/AskpassPayload.h"
#include "platform/Keyring.h"

#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// ssh reads standard output; nothing else is to be written anywhere, but what someone looking into
// a missing dialog turned on (QT_LOGGING_RULES="burrow.askpass.debug=true"), to standard error.
void silence(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && std::strcmp(context.category, "burrow.askpass") == 0)
        std::fprintf(stderr, "burrow-askpass: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char* argv[])
{
    // The question belongs to the ssh (or proxy relay) that asked it: when that ends, so does the
    // dialog, instead of staying on screen with nobody to answer.
    const pid_t asker = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != asker)
        return 255;
    qInstallMessageHandler(silence);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    burrow::DialogLoader dialogs(argc, argv);
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    burrow::BurrowPrompter prompter(environment.value(QLatin1StringView(burrow::AskpassPayload::tunnelIdVariable)),
                                    arguments.value(1), dialogs);
    burrow::AskpassProgram program(arguments, environment, prompter);
    const auto answer = program.run();
    std::fwrite(answer.output.constData(), 1, static_cast<size_t>(answer.output.size()), stdout);
    std::fflush(stdout);
    // No keyring call may still be running as the process's exit handlers do.
    burrow::Keyring::shutdown(500);
    return answer.status;
}
