#pragma once

#include "control/QuestionQueue.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace burrow {

class MainWindow;
class QuestionDialog;

// Shows the questions of the tunnels' ssh one at a time as dialogs of the main window, which the
// window manager keeps above it; the tunnels that wait for an answer say so in the list.
class QuestionPresenter final : public QObject
{
    Q_OBJECT

public:
    // window: the main window once it exists; canRemember: whether a keyring can keep an answer.
    QuestionPresenter(QuestionQueue& queue, std::function<MainWindow*()> window, std::function<bool()> canRemember,
                      QObject* parent = nullptr);

    // The question on screen comes to the front, with the main window under it.
    void bringForward();

signals:
    // The names of the tunnels whose questions wait, the one on screen first.
    void waitingChanged(const QStringList& tunnelNames);

private:
    void update();

    QuestionQueue& m_queue;
    std::function<MainWindow*()> m_window;
    std::function<bool()> m_canRemember;
    QPointer<QuestionDialog> m_dialog;
    quint64 m_shown = 0; // the serial of the question on screen
};

} // namespace burrow
