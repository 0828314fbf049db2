/*
 * Builds the password question: the header as plain text, a concealed field, and an optional
 * remember box that is disabled, with a note, when no keyring can keep the answer. After the
 * dialog closes, callers read text() and remember().
 */
#include "SecretDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace burrow {

SecretDialog::SecretDialog(const QString& header, const QString& rememberTitle, bool canRemember, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Burrow - Ask Password"));
    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(header, this);
    question->setWordWrap(true);
    // Plain text, so markup characters in a header are shown as they are, not rendered.
    question->setTextFormat(Qt::PlainText);
    layout->addWidget(question);

    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setMinimumWidth(320);
    layout->addWidget(m_field);

    if (!rememberTitle.isEmpty()) {
        m_remember = new QCheckBox(rememberTitle, this);
        m_remember->setChecked(false);
        layout->addWidget(m_remember);
        if (!canRemember) {
            // A disabled box never counts as remembering, even if checked.
            m_remember->setEnabled(false);
            auto* note =
                new QLabel(tr("No keyring (Secret Service) is available, so the answer cannot be remembered."), this);
            note->setWordWrap(true);
            note->setEnabled(false);
            layout->addWidget(note);
        }
    }

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Ok)->setDefault(true);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Typing goes straight into the field, without a click first.
    m_field->setFocus();
}

QString SecretDialog::text() const
{
    return m_field->text();
}

bool SecretDialog::remember() const
{
    // m_remember is null when rememberTitle was empty, so this yields false.
    return m_remember && m_remember->isEnabled() && m_remember->isChecked();
}

} // namespace burrow
