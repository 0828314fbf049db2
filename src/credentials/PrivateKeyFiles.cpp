/*
 * Imports a private key by copying its bytes into the key directory, renames and deletes those
 * copies, and tests whether a copy loads by running ssh-keygen. The test takes its arguments from
 * taskArgs and its environment from taskEnv. As a result, the passphrase reaches the askpass
 * program through an encrypted variable while ssh-keygen is made to use askpass. The functions
 * keep no state between calls and depend on no order of calls.
 */
#include "PrivateKeyFiles.h"

#include "AskpassPayload.h"
#include "model/Identifiers.h"
#include "model/SshConnection.h"
#include "model/SshPrograms.h"
#include "platform/BoundedFile.h"
#include "platform/ChildProcess.h"
#include "platform/Descriptors.h"
#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace burrow::PrivateKeyFiles {

Q_LOGGING_CATEGORY(lcKeys, "burrow.keys")

std::optional<ImportedKey> privateKeyFromFile(const QString& path)
{
    // A name ssh would read as another file (a "%h" expanded, a quote stripped) is not kept.
    const QString name = ImportedKey::usableKeyName(QFileInfo(path).fileName());
    QString keyName = name;
    // The free name is chosen before the file is read: if "id_rsa" is taken, "id_rsa (1)" is
    // tried, then "id_rsa (2)", until keyFileExists says no. A file that takes the name in between
    // is still caught by O_EXCL below.
    for (qint64 n = 1; ImportedKey::keyFileExists(keyName); ++n)
        keyName = QStringLiteral("%1 (%2)").arg(name).arg(n);

    QString readError;
    const auto content = BoundedFile::read(path, ImportedKey::maxKeyFileSize, &readError);
    if (!content) {
        qCWarning(lcKeys).noquote() << readError;
        return std::nullopt;
    }
    // key_id is the hex of the 20-byte SHA-1, so it always has 40 characters; two imports of the
    // same bytes get the same id under different names.
    const QByteArray sha1 = QCryptographicHash::hash(*content, QCryptographicHash::Sha1);

    ImportedKey key;
    key.set(PrivateKeyField::key_id, QString::fromLatin1(sha1.toHex()));
    key.set(PrivateKeyField::key_name, keyName);
    key.set(PrivateKeyField::imported_from, path);

    // Created private from the start and never over an existing file: a key must not be readable
    // by others even for a moment.
    const QString target = key.absolutePath();
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // EEXIST means a file took the chosen name after the search above; any other failure is
        // logged with its system message.
        if (errno == EEXIST)
            qCWarning(lcKeys).noquote() << QStringLiteral("Private key file already exists: %1").arg(target);
        else
            qCWarning(lcKeys).noquote() << QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    const bool written = Descriptors::writeAll(fd, *content);
    ::fchmod(fd, 0600);
    // A failed close can report a write error late, so it also counts as a failed copy; the
    // partial file is then removed so no half key stays under the name.
    if (::close(fd) != 0 || !written) {
        qCWarning(lcKeys).noquote() << QStringLiteral("Cannot copy %1 to %2").arg(path, target);
        ::unlink(QFile::encodeName(target).constData());
        return std::nullopt;
    }
    return key;
}

bool renamePrivateKeyFile(const QString& oldName, const QString& newName)
{
    // Either name failing keyNameProblem returns false before any path is built, so no file is
    // touched.
    if (!ImportedKey::keyNameProblem(oldName).isEmpty() || !ImportedKey::keyNameProblem(newName).isEmpty())
        return false;
    const QString dir = ImportedKey::importedKeyDir() + u'/';
    // RENAME_NOREPLACE makes the rename fail rather than replace a key already under newName; the
    // result is true only when renameat2 returns 0.
    return ::renameat2(AT_FDCWD, QFile::encodeName(dir + oldName).constData(), AT_FDCWD,
                       QFile::encodeName(dir + newName).constData(), RENAME_NOREPLACE) == 0;
}

QStringList taskArgs(const ImportedKey& key)
{
    // ssh-keygen -y prints the public key of the file, which it can only do after decrypting an
    // encrypted key, so it tests the passphrase and writes nothing.
    return {QStringLiteral("-y"), QStringLiteral("-f"), key.absolutePath()};
}

QProcessEnvironment taskEnv(const ImportedKey&, const QString& passphrase)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), Paths::homeDir());
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
    env.insert(QStringLiteral("INTERACTION"), QStringLiteral("1"));
    // Inserted after the three defaults, so inherited values win over them; the askpass settings
    // below come later and win over the inherited ones.
    env.insert(QProcessEnvironment::systemEnvironment());
    // ssh-keygen asks the askpass program for the passphrase, which answers this one. An empty
    // passphrase becomes a random text that opens no key, so the tool never waits.
    env.insert(QStringLiteral("SSH_ASKPASS"), SshConnection::askPassAppPath());
    env.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    // Inherited askpass payloads are dropped, so the only answer the askpass program finds is the
    // key-test one set next.
    for (const char* variable : AskpassPayload::allVariables)
        env.remove(QLatin1StringView(variable));
    env.insert(QLatin1StringView(AskpassPayload::keyTestInfoVariable),
               AskpassPayload::encryptKeyTestInfo(passphrase.isEmpty() ? newUUIDString() : passphrase));
    return env;
}

TestResult testWithPassphrase(const ImportedKey& key, const QString& passphrase)
{
    QProcess tool;
    ChildProcess::configure(tool);
    tool.setProcessEnvironment(taskEnv(key, passphrase));
    // With standard input on the null device ssh-keygen cannot wait on a terminal, and merged
    // channels put its error text in the one stream searched below.
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QLatin1StringView(SshPrograms::sshKeygenPath), taskArgs(key));
    if (!tool.waitForStarted(10000))
        return TestFailed;
    // A tool still running after 30 seconds is killed and given a second to end; a start that
    // takes over 10 seconds also counts as a failed test.
    if (!tool.waitForFinished(30000)) {
        tool.kill();
        tool.waitForFinished(1000);
        return TestFailed;
    }
    if (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
        return KeyLoads;
    const QString output = QString::fromUtf8(tool.readAll());
    // A missing file is checked first, so its message is never read as a passphrase problem; a
    // crash or any other message falls through to TestFailed.
    if (output.contains(QLatin1StringView(SshPrograms::noSuchFile)))
        return KeyFileMissing;
    // This ssh-keygen says "incorrect passphrase supplied to decrypt private key".
    if (output.contains(QLatin1StringView(SshPrograms::loadFailed)) ||
        output.contains(QLatin1StringView(SshPrograms::incorrectPassphrase)))
        return PassphraseNeeded;
    return TestFailed;
}

void deleteImportedKeyFile(const ImportedKey& key)
{
    if (key.absolutePath().isEmpty())
        return; // a name that points outside the key directory names no file of ours
    QFile file(key.absolutePath());
    // A failed removal is only logged; the caller gets no result.
    if (!file.remove())
        qCWarning(lcKeys).noquote() << file.errorString();
}

} // namespace burrow::PrivateKeyFiles
