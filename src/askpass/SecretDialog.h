#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace burrow {

// The question for a password or passphrase: the question as header, a concealed field, and the
// box that remembers the answer in the keyring.
class SecretDialog final : public QDialog
{
    Q_OBJECT

public:
    // An empty rememberTitle shows no box; canRemember false shows it disabled, with a note.
    SecretDialog(const QString& header, const QString& rememberTitle, bool canRemember, QWidget* parent = nullptr);

    QString text() const;
    bool remember() const;

private:
    QLineEdit* m_field = nullptr;
    QCheckBox* m_remember = nullptr;
};

} // namespace burrow
