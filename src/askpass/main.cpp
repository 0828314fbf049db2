// burrow-askpass: the program ssh runs (SSH_ASKPASS) for Burrow's tunnels.

#include "AskpassProgram.h"
#include "DialogLoader.h"

#include <QStringList>

#include <cstdio>

namespace {

// ssh reads standard output; nothing else is to be written anywhere.
void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char* argv[])
{
    qInstallMessageHandler(silence);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    burrow::DialogLoader prompter(argc, argv);
    burrow::AskpassProgram program(arguments, QProcessEnvironment::systemEnvironment(), prompter);
    const auto answer = program.run();
    std::fwrite(answer.output.constData(), 1, static_cast<size_t>(answer.output.size()), stdout);
    std::fflush(stdout);
    return answer.status;
}
