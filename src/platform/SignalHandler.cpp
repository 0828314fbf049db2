#include "SignalHandler.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace burrow {

namespace {

int s_pipe[2] = {-1, -1};

// Only what Burrow acts on: the requests to end (which turn the tunnels off and quit) and the
// faults (which end Burrow at once). A timer signal Burrow never set up (SIGALRM, SIGVTALRM,
// SIGPROF) keeps its default action: caught, it would turn every tunnel off and leave Burrow
// running as if nothing had happened.
constexpr std::array kSignals = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT,
#ifdef SIGEMT
    SIGEMT,
#endif
    SIGFPE, SIGBUS, SIGSEGV, SIGSYS, SIGPIPE, SIGTERM, SIGXCPU, SIGXFSZ,
};

// Requests to end that the starter told Burrow to ignore (nohup: SIGHUP; a shell's background job:
// SIGINT and SIGQUIT) stay ignored, as every program does.
bool s_ignored[NSIG] = {};

bool mayBeIgnoredByStarter(int signal)
{
    return signal == SIGHUP || signal == SIGINT || signal == SIGQUIT;
}

void restoreDefaults()
{
    for (const int s : kSignals) {
        if (s != SIGPIPE && !s_ignored[s])
            ::signal(s, SIG_DFL);
    }
}

// Signals whose default action is a core dump: Burrow is broken (or told it is) and must end.
bool isFault(int signal)
{
    switch (signal) {
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGFPE:
    case SIGBUS:
    case SIGSEGV:
    case SIGSYS:
    case SIGXCPU:
    case SIGXFSZ:
        return true;
    default:
        return false;
    }
}

extern "C" void onSignal(int signal)
{
    const int saved = errno;
    restoreDefaults();
    if (isFault(signal)) {
        // A real fault recurs on return and takes the default action; one sent from outside would
        // not, and Burrow would limp on. Raise it again: it is delivered, with the default action,
        // as the handler returns. The tunnels' ssh processes end through their parent-death signal.
        ::raise(signal);
        errno = saved;
        return;
    }
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

SignalHandler& SignalHandler::install()
{
    static SignalHandler* const handler = new SignalHandler;
    return *handler;
}

QList<int> SignalHandler::caughtSignals()
{
    return QList<int>(kSignals.begin(), kSignals.end());
}

SignalHandler::SignalHandler()
{
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalHandler::readPipe);

    struct sigaction action
    {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : kSignals) {
        struct sigaction inherited
        {};
        if (mayBeIgnoredByStarter(s) && ::sigaction(s, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
            s_ignored[s] = true;
            continue;
        }
        ::sigaction(s, &action, nullptr);
    }
    // A write to a closed pipe (a diagnostic line to a stderr nobody reads any more) must neither
    // turn the tunnels off nor, the second time, end Burrow: the write fails with EPIPE instead.
    ::signal(SIGPIPE, SIG_IGN);
}

void SignalHandler::readPipe()
{
    unsigned char byte = 0;
    while (::read(s_pipe[0], &byte, 1) == 1)
        emit caught(byte);
}

} // namespace burrow
