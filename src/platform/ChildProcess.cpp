#include "ChildProcess.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace burrow::ChildProcess {

void configure(QProcess& process, int standardError)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, standardError] {
        // QProcess has set up the standard descriptors by now.
        if (standardError >= 0)
            ::dup2(standardError, STDERR_FILENO);
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Burrow died between fork and prctl: the signal will never come.
        if (::getppid() != parent)
            ::_exit(255);
    });
}

} // namespace burrow::ChildProcess
