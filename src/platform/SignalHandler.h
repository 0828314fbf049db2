#pragma once

#include <QObject>

class QSocketNotifier;

namespace burrow {

// Catches the fatal and termination signals. The handler itself only restores the default
// dispositions and writes the signal number into a pipe, which a QSocketNotifier reads in the
// event loop. A fault signal (SIGSEGV, SIGABRT ...) takes its default action instead, whether it
// is a real fault or was sent: ssh children then end through their parent-death signal.
class SignalHandler final : public QObject
{
    Q_OBJECT

public:
    static SignalHandler& install();

    // The signals caught, as the handler knows them.
    static QList<int> caughtSignals();

signals:
    // On the main thread, once per caught signal.
    void caught(int signal);

private:
    SignalHandler();
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace burrow
