#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace burrow {

// Import from SSH Config: the file (the person's ~/.ssh/config unless another is chosen) and the
// group the imported tunnels go into (one in use or a new name; empty: none).
class SshConfigImportDialog final : public QDialog
{
    Q_OBJECT

public:
    SshConfigImportDialog(const QString& path, const QStringList& groups, QWidget* parent = nullptr);

    QString path() const;
    QString group() const;
    QLineEdit* pathField() const { return m_path; }
    QComboBox* groupChooser() const { return m_group; }
    QPushButton* importButton() const { return m_import; }

private:
    // Another file, from the file dialog.
    void choose();

    QLineEdit* m_path;
    QComboBox* m_group;
    QPushButton* m_import;
};

} // namespace burrow
