/*
 * Builds one dialog for a queued ssh question and shapes it by the question's kind. Host keys and
 * confirmations get No and Yes, with No as the default. Notices get a single Hide button, and
 * secrets get a concealed field with an optional remember box. The dialog keeps a copy of the
 * question so that answer() can turn the finished dialog's result and fields into a
 * QuestionQueue::Answer. setWaitingAfter fills a line that stays hidden until other questions
 * wait.
 */
#include "QuestionDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace burrow {

QuestionDialog::QuestionDialog(const QuestionQueue::Question& question, bool canRemember, QWidget* parent)
    : QDialog(parent), m_question(question)
{
    using Kind = QuestionQueue::Question::Kind;
    // Computed once because the title, the text and the buttons all branch on it.
    const bool hostKey = question.kind == Kind::HostKey;
    switch (question.kind) {
    case Kind::HostKey:
        setWindowTitle(tr("Burrow - Unknown Server Key"));
        break;
    case Kind::Confirm:
        setWindowTitle(tr("Burrow - Confirm"));
        break;
    case Kind::Notice:
        setWindowTitle(tr("Burrow - Security Key"));
        break;
    case Kind::Secret:
        setWindowTitle(tr("Burrow - Ask Password"));
        break;
    }
    auto* layout = new QVBoxLayout(this);
    // Plain text, so a tunnel name holding markup characters shows as typed.
    auto* tunnel = new QLabel(tr("Tunnel “%1”").arg(question.tunnelName), this);
    tunnel->setTextFormat(Qt::PlainText);
    QFont bold = tunnel->font();
    bold.setBold(true);
    tunnel->setFont(bold);
    layout->addWidget(tunnel);

    // Other kinds show the header as it is. A host key gets a built message naming the host, key
    // type and fingerprint, or falls back to ssh's own prompt when no fingerprint was parsed.
    QString text = question.header;
    if (hostKey) {
        // An empty host reads as "the server" in the message.
        const QString server = question.host.isEmpty() ? tr("the server") : question.host;
        text = question.fingerprint.isEmpty()
                   ? question.prompt
                   : tr("Do you trust the key of %1?\n\nThis computer has not connected to this server before. The "
                        "server identifies itself with this %2 key:\n\n%3\n\nTrust it only if it is the key you "
                        "expect (ask the server's administrator). A trusted key is remembered in ~/.ssh/known_hosts.")
                         .arg(server, question.keyType, question.fingerprint);
    }
    auto* words = new QLabel(text, this);
    words->setWordWrap(true);
    words->setTextFormat(Qt::PlainText);
    words->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(words);

    auto* buttons = new QDialogButtonBox(this);
    // Yes/no questions: the button roles decide the dialog's result, which answer() reads.
    if (hostKey || question.kind == Kind::Confirm) {
        QPushButton* no = buttons->addButton(tr("No"), QDialogButtonBox::RejectRole);
        // Yes is the only way to accept: Return presses No, the default.
        buttons->addButton(hostKey ? tr("Yes, Trust It") : tr("Yes"), QDialogButtonBox::AcceptRole);
        no->setDefault(true);
        no->setFocus();
    } else if (question.kind == Kind::Notice) {
        // Nothing to answer: ssh goes on with the touch, and the notice goes with it.
        buttons->addButton(tr("Hide"), QDialogButtonBox::AcceptRole)->setDefault(true);
    } else {
        // Secret questions: the remember box appears only when the question supplies a title for
        // it.
        m_field = new QLineEdit(this);
        m_field->setEchoMode(QLineEdit::Password);
        m_field->setMinimumWidth(320);
        layout->addWidget(m_field);
        if (!question.rememberTitle.isEmpty()) {
            m_remember = new QCheckBox(question.rememberTitle, this);
            layout->addWidget(m_remember);
            // The box is shown but disabled; answer() ignores a disabled box, so remember stays
            // false.
            if (!canRemember) {
                m_remember->setEnabled(false);
                auto* note = new QLabel(
                    tr("No keyring (Secret Service) is available, so the answer cannot be remembered."), this);
                note->setWordWrap(true);
                note->setEnabled(false);
                layout->addWidget(note);
            }
        }
        // Ok is the default, so Return in the field submits the typed secret.
        buttons->addButton(QDialogButtonBox::Ok)->setDefault(true);
        buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
        m_field->setFocus();
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Placed above the buttons, and hidden until setWaitingAfter is given a positive count.
    m_waiting = new QLabel(this);
    m_waiting->setVisible(false);
    layout->addWidget(m_waiting);
    layout->addWidget(buttons);
}

void QuestionDialog::setWaitingAfter(qsizetype others)
{
    // %n picks the plural form. For example, others = 2 shows "2 more questions wait after this
    // one", and 0 hides the line.
    m_waiting->setText(tr("%n more question(s) wait(s) after this one.", nullptr, static_cast<int>(others)));
    m_waiting->setVisible(others > 0);
}

QuestionQueue::Answer QuestionDialog::answer() const
{
    QuestionQueue::Answer a;
    // A server key is trusted or not, a yes or no said: No, Escape and closing the dialog all refuse.
    // A password question closed without OK is cancelled. A notice is only put away.
    using Kind = QuestionQueue::Question::Kind;
    const bool yesOrNo = m_question.kind == Kind::HostKey || m_question.kind == Kind::Confirm;
    // Worked cases: a host key closed with Escape gives answered true and accept false; a secret
    // cancelled gives answered false; a notice gives answered true and accept false whatever
    // button closed it.
    a.answered = yesOrNo || m_question.kind == Kind::Notice || result() == QDialog::Accepted;
    a.accept = yesOrNo && result() == QDialog::Accepted;
    // Only a secret dialog has a field, so text and remember are filled only for an accepted
    // secret.
    if (a.answered && m_field) {
        a.text = m_field->text();
        a.remember = m_remember && m_remember->isEnabled() && m_remember->isChecked();
    }
    return a;
}

} // namespace burrow
