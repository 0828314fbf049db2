/*
 * Gives each test a throwaway home. TempHome first records which of the six variables are set,
 * then points all of them under its own temporary directory; the destructor walks the same list,
 * putting back the recorded values and unsetting the rest, so the restore is only right because
 * the constructor saved before it wrote. writeFile and makeKey create the target's parent folder
 * first, readFile does not, and each helper reports failure as false or an empty array rather than
 * an error text.
 */
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace burrow::test {

namespace {

// The one list both the constructor and the destructor walk; a variable set in the constructor but
// missing here would keep its temporary value after the test ends.
const char* const kVariables[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
                                  "XDG_DATA_HOME", "XDG_CACHE_HOME"};

} // namespace

TempHome::TempHome()
{
    for (const char* name : kVariables) {
        // Only variables that were set are saved, so one that was absent stays absent from m_saved
        // and is unset again by the destructor instead of being restored as an empty value.
        if (qEnvironmentVariableIsSet(name))
            m_saved.insert(name, qgetenv(name));
    }
    const QString home = m_dir.path();
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/.local/state")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    // The runtime directory is the only one made here, and it gets owner-only permissions (0700);
    // the other XDG folders are left for the code under test to create.
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/run")));
}

TempHome::~TempHome()
{
    for (const char* name : kVariables) {
        if (m_saved.contains(name))
            qputenv(name, m_saved.value(name));
        else
            qunsetenv(name);
    }
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // True only when every byte was written; empty content still truncates the file and returns
    // true, since 0 bytes written equals a size of 0.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which a caller cannot tell apart from an
    // empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool makeKey(const QString& path, const QString& passphrase)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess keygen;
    keygen.start(QStringLiteral("/usr/bin/ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                  passphrase, QStringLiteral("-f"), path});
    // Waits up to 20 s; a timeout, a crash or a non-zero exit all give false. With the default
    // empty passphrase, -N gets an empty argument and the key is written unencrypted.
    return keygen.waitForFinished(20000) && keygen.exitStatus() == QProcess::NormalExit && keygen.exitCode() == 0;
}

} // namespace burrow::test
