/*
 * Keeps at most one QuestionDialog on screen, for the queue's current question, and tracks it by
 * serial in m_shown. Every queue change runs update, which publishes the waiting tunnel names and
 * drops a dialog whose question is gone or replaced. It then opens a dialog for the new current
 * question on the main window. A finished dialog's answer returns to the queue under the serial it
 * was opened for.
 */
#include "QuestionPresenter.h"

#include "MainWindow.h"
#include "QuestionDialog.h"

#include <QSet>

namespace burrow {

QuestionPresenter::QuestionPresenter(QuestionQueue& queue, std::function<MainWindow*()> window,
                                     std::function<bool()> canRemember, QObject* parent)
    : QObject(parent), m_queue(queue), m_window(std::move(window)), m_canRemember(std::move(canRemember))
{
    m_queue.setShown(true);
    connect(&m_queue, &QuestionQueue::changed, this, &QuestionPresenter::update);
}

void QuestionPresenter::bringForward()
{
    if (!m_dialog)
        return;
    // The main window comes up first, so the dialog is raised above it.
    if (MainWindow* window = m_window()) {
        window->show();
        window->raise();
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void QuestionPresenter::update()
{
    MainWindow* window = m_window();
    if (window) {
        // The window may exist only after later changes; UniqueConnection lets this run on every
        // update while connecting once per window.
        connect(window, &MainWindow::questionRequested, this, &QuestionPresenter::bringForward, Qt::UniqueConnection);
    }
    const QuestionQueue::Question* current = m_queue.current();
    emit waitingChanged(m_queue.waitingTunnelNames());
    // The question on screen was withdrawn (its ssh ended) or answered: its dialog goes.
    if (m_dialog && (!current || current->serial != m_shown)) {
        // Disconnecting first keeps the finished handler from answering a question that is no
        // longer current.
        m_dialog->disconnect(this);
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
    if (!current) {
        m_shown = 0;
        return;
    }
    if (!m_dialog) {
        if (window && !window->isVisible())
            window->show();
        m_shown = current->serial;
        m_dialog = new QuestionDialog(*current, m_canRemember(), window);
        // Deletion stays with the presenter, through deleteLater in the finished handler.
        m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        // Captured by value, so the answer goes to the question the dialog showed even after
        // m_shown changes.
        const quint64 serial = current->serial;
        connect(m_dialog, &QDialog::finished, this, [this, serial] {
            const QuestionQueue::Answer answer = m_dialog->answer();
            m_dialog->deleteLater();
            m_dialog = nullptr;
            m_queue.answer(serial, answer);
        });
        m_dialog->show();
        m_dialog->raise();
        m_dialog->activateWindow();
    }
    // The count includes the question on screen. For example, 3 waiting tells the dialog 2 more.
    m_dialog->setWaitingAfter(m_queue.waiting() - 1);
}

} // namespace burrow
