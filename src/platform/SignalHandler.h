#pragma once

#include <QObject>

class QSocketNotifier;

namespace burrow {

// Catches the fatal and termination signals and reports them on the main thread. The handler
// itself only restores the default dispositions and writes the signal number into a pipe; a
// QSocketNotifier reads it in the event loop. A fault signal (SIGSEGV ...) recurs on return and
// takes its default action: ssh children then end through their parent-death signal.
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
