#pragma once

#include "control/QuestionQueue.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace burrow {

// One question of a tunnel's ssh, as a dialog of Burrow's main window: a password or passphrase
// (a concealed field and the remember box), a server key to trust or a yes or no of ssh's (No by
// default: yes takes a deliberate click), or a notice to touch the security key, which waits for
// nothing. Says how many more questions wait.
class QuestionDialog final : public QDialog
{
    Q_OBJECT

public:
    // canRemember false: the remember box is shown disabled, with the reason.
    QuestionDialog(const QuestionQueue::Question& question, bool canRemember, QWidget* parent);

    QuestionQueue::Answer answer() const;
    void setWaitingAfter(qsizetype others);

private:
    QuestionQueue::Question m_question;
    QLineEdit* m_field = nullptr;
    QCheckBox* m_remember = nullptr;
    QLabel* m_waiting = nullptr;
};

} // namespace burrow
