/*
 * Runs the commands that export and import tunnels. A file dialog (or the ssh config dialog) picks
 * the path, the slow work runs on a worker through Background::wait, and the results come back as
 * alerts on the parent. Every import appends the new tunnels to the TunnelListModel on the calling
 * thread and then waits for the store's write. If that write fails, no report is shown and 0 is
 * returned. The ssh config import also stores the keys it found, and writes them and the tunnels
 * as one batch.
 */
#include "ImportExport.h"

#include "Alerts.h"
#include "Background.h"
#include "SshConfigImportDialog.h"
#include "engine/SshConfigImport.h"
#include "engine/SshConfigReader.h"
#include "model/SettingsStore.h"
#include "session/TunnelListModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>

namespace burrow {

namespace {

// A free tr in the "burrow::ImportExport" context, because ImportExport has no QObject base to
// supply one.
QString tr(const char* text)
{
    return QCoreApplication::translate("burrow::ImportExport", text);
}

void showError(QWidget* parent, const QString& message, const QString& detail)
{
    Alerts::tell(parent, QMessageBox::Warning, message, detail);
}

} // namespace

bool ImportExport::exportToFile(QWidget* parent, const TunnelListModel& model, const QString& path)
{
    QString error;
    if (TunnelExchange::exportToFile(path, model.tunnels(), &error))
        return true;
    // A failed write is reported too: the user must not believe the tunnels were saved.
    showError(parent, tr("The tunnels could not be exported."), QStringLiteral("%1: %2").arg(path, error));
    return false;
}

void ImportExport::exportTunnels(QWidget* parent, const TunnelListModel& model)
{
    QFileDialog dialog(parent, tr("Export Tunnels"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(tr("JSON files (*.json)"));
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.setLabelText(QFileDialog::FileName, tr("Export As:"));
    // Hidden files are listed as well, so a dotted file or folder can be chosen.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.selectFile(QStringLiteral("Burrow_exported.json"));
    dialog.setWindowModality(Qt::WindowModal);
    // A cancelled dialog, or one with no file chosen, writes nothing and shows no alert.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    exportToFile(parent, model, dialog.selectedFiles().constFirst());
}

int ImportExport::importFromFile(QWidget* parent, TunnelListModel& model, const QString& path)
{
    // Reading, parsing and comparing a big file take seconds: on a worker, while the windows paint.
    struct Outcome
    {
        QString readError;
        QString importError;
        QList<Tunnel> added;
        TunnelExchange::ImportCounts counts;
    };
    // The model's list is copied into the worker, so the worker never touches the model. classify
    // appends the new tunnels to that copy, and mid(before) slices off only the appended ones:
    // with 10 tunnels before and 13 after, added holds the last 3.
    const Outcome outcome = Background::wait([path, list = model.tunnels()]() mutable {
        Outcome o;
        const auto read = TunnelExchange::readFile(path);
        (read.unreadable ? o.readError : o.importError) = read.error;
        if (!read.error.isEmpty())
            return o;
        const qsizetype before = list.size();
        o.counts = TunnelExchange::classify(list, read);
        o.added = list.mid(before);
        return o;
    });
    if (!outcome.readError.isEmpty()) {
        showError(parent, tr("The file could not be read."), outcome.readError);
        return 0;
    }
    if (!outcome.importError.isEmpty()) {
        showError(parent, tr("The file could not be imported."), outcome.importError);
        return 0;
    }
    const auto& counts = outcome.counts;
    // The append happens here, on the calling thread, after the worker has finished.
    model.appendAll(outcome.added);
    // A write that fails is told by the window ("Your tunnels could not be saved."): no report then.
    if (!Background::waitForWritten(model.store()).isEmpty())
        return 0;

    Alerts::Spec report;
    // The report uses a warning icon when the counts record a failure and an information icon
    // otherwise.
    report.icon = TunnelExchange::failed(counts) ? QMessageBox::Warning : QMessageBox::Information;
    report.message = TunnelExchange::reportMessage(counts);
    report.informative = TunnelExchange::reportText(counts);
    Alerts::show(parent, report);
    // Returns the imported count from the report's counts, which is also the value returned to the
    // caller.
    return counts.imported;
}

int ImportExport::importTunnels(QWidget* parent, TunnelListModel& model)
{
    QFileDialog dialog(parent, tr("Import Tunnels"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("Tunnel files (*.json *.txt)")});
    dialog.setLabelText(QFileDialog::FileName, tr("Import From:"));
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return 0;
    return importFromFile(parent, model, dialog.selectedFiles().constFirst());
}

int ImportExport::importSshConfig(QWidget* parent, TunnelListModel& model, SettingsStore& store)
{
    SshConfigImportDialog dialog(SshConfigReader::defaultConfigPath(), model.groupNames(), parent);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.path().isEmpty())
        return 0;
    return importSshConfigFrom(parent, model, store, dialog.path(), dialog.group());
}

int ImportExport::importSshConfigFrom(QWidget* parent, TunnelListModel& model, SettingsStore& store,
                                      const QString& path, const QString& group)
{
    // ssh -G per host and ssh-keygen per new key: on a worker, while the windows paint.
    const auto result = Background::wait([path, list = model.tunnels(), keys = ImportedKey::getAllPrivateKeys(store)] {
        return SshConfigImport::importFile(path, list, keys);
    });
    if (!result.error.isEmpty()) {
        showError(parent, tr("The SSH config could not be imported."), result.error);
        return 0;
    }
    // The key records and the appended tunnels are gathered into one store write. When finish
    // reports failure, the store's last error is shown and the import returns 0.
    SettingsStore::Batch oneWrite(store);
    SshConfigImport::storeKeys(store, result);
    QList<Tunnel> added = result.added;
    for (Tunnel& t : added) {
        // An empty group leaves each tunnel's group as the import set it.
        if (!group.isEmpty())
            t.set(TunnelField::group, group);
    }
    model.appendAll(added);
    if (!oneWrite.finish()) {
        showError(parent, tr("The imported tunnels could not be saved."), store.lastError());
        return 0;
    }
    // Waits for the store's write to end; a non-empty result is that write's error.
    if (!Background::waitForWritten(store).isEmpty())
        return 0; // the window says so, as for every write that fails

    Alerts::Spec report;
    report.icon = TunnelExchange::failed(result.counts) ? QMessageBox::Warning : QMessageBox::Information;
    report.message = SshConfigImport::reportMessage(result);
    report.informative = SshConfigImport::reportText(result);
    Alerts::show(parent, report);
    return result.counts.imported;
}

} // namespace burrow
