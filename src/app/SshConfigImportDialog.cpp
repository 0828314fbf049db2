/*
 * Collects a file path, typed or picked with a file dialog, and a group name chosen from a list or
 * typed new, for an import. path() and group() return trimmed text. The Import button stays
 * disabled while the path field is blank.
 */
#include "SshConfigImportDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace burrow {

SshConfigImportDialog::SshConfigImportDialog(const QString& path, const QStringList& groups, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Import from SSH Config"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* file = new QHBoxLayout;
    m_path = new QLineEdit(path, this);
    m_path->setObjectName(QStringLiteral("path"));
    // Wide enough for 40 'x' characters in the field's own font.
    m_path->setMinimumWidth(m_path->fontMetrics().horizontalAdvance(u'x') * 40);
    file->addWidget(m_path);
    auto* choose = new QPushButton(tr("Choose…"), this);
    choose->setObjectName(QStringLiteral("choose"));
    // Not auto-default, so Return in the path field presses Import rather than Choose.
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &SshConfigImportDialog::choose);
    file->addWidget(choose);
    form->addRow(tr("Import From:"), file);
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("group"));
    // Editable so that a new group name can be typed; group() returns whatever text is there,
    // trimmed.
    m_group->setEditable(true);
    // The empty first item makes no group the initial choice, and the placeholder says so.
    m_group->addItem(QString());
    m_group->addItems(groups);
    m_group->lineEdit()->setPlaceholderText(tr("No group"));
    form->addRow(tr("Into Group:"), m_group);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_import = buttons->addButton(tr("Import"), QDialogButtonBox::AcceptRole);
    m_import->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Whitespace-only text counts as empty: "   " disables Import.
    connect(m_path, &QLineEdit::textChanged, m_import,
            [this](const QString& text) { m_import->setEnabled(!text.trimmed().isEmpty()); });
    // Set once here because the constructor's initial text does not go through this textChanged
    // handler.
    m_import->setEnabled(!path.trimmed().isEmpty());
    layout->addWidget(buttons);
}

QString SshConfigImportDialog::path() const
{
    return m_path->text().trimmed();
}

QString SshConfigImportDialog::group() const
{
    return m_group->currentText().trimmed();
}

void SshConfigImportDialog::choose()
{
    // Opens in the folder of the current path; a relative path resolves against the working
    // directory.
    QFileDialog dialog(this, tr("Import from SSH Config"), QFileInfo(path()).absolutePath());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, tr("Choose"));
    // ssh's files are hidden ones, in a hidden folder.
    dialog.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    dialog.selectFile(path());
    dialog.setWindowModality(Qt::WindowModal);
    // The field changes only when a file was accepted; cancelling keeps the typed path.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_path->setText(dialog.selectedFiles().constFirst());
}

} // namespace burrow
