/*
 * Manages the XDG autostart entry that launches the helper at login. entryPath builds its location
 * under the config home, setEnabled writes or deletes that file, and isEnabled reports only
 * whether the file exists. Enabling creates the autostart folder first, then writes the whole
 * entry through AtomicFile, readable by everyone and writable by the owner, with the helper path
 * quoted for the Exec key.
 */
#include "LoginItem.h"

#include "AtomicFile.h"
#include "Paths.h"

#include <QDir>
#include <QFile>

namespace burrow::LoginItem {

namespace {

QString configHome()
{
    const QString value = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, the same as an empty one, so the entry falls back to
    // ~/.config.
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : Paths::homeDir() + QStringLiteral("/.config");
}

// Exec values quote paths with blanks and escape the characters the desktop entry rules name.
QString quotedExec(const QString& path)
{
    QString escaped = path;
    // The backslash comes first in the list. Escaping it after the others would double the
    // backslashes they add. For example, the path a"b becomes "a\"b".
    for (const QChar c : {u'\\', u'"', u'`', u'$'})
        escaped.replace(c, QStringLiteral("\\") + c);
    return u'"' + escaped + u'"';
}

} // namespace

QString entryPath()
{
    return configHome() + QStringLiteral("/autostart/com.kestrelhaven.burrowhelper.desktop");
}

bool setEnabled(bool enabled, QString* error)
{
    const QString path = entryPath();
    if (!enabled) {
        // Disabling succeeds when the entry is already gone. Only a failed removal of an existing
        // file is an error.
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = QStringLiteral("Cannot remove %1").arg(path);
        return false;
    }
    if (!QDir().mkpath(QDir(configHome()).filePath(QStringLiteral("autostart")))) {
        if (error)
            *error = QStringLiteral("Cannot create the folder for %1").arg(path);
        return false;
    }
    // The helper is found in resourceDir, next to the installed program. Its path may hold blanks,
    // hence the quoting below.
    const QString helper = Paths::resourceDir() + QStringLiteral("/burrow-helper");
    return AtomicFile::write(
        path,
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Burrow Helper\n"
                       "Comment=Starts Burrow at login\n"
                       "Exec=%1\n"
                       "Icon=com.kestrelhaven.burrow\n"
                       "Terminal=false\n"
                       "NoDisplay=true\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(quotedExec(helper))
            .toUtf8(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther, error);
}

bool isEnabled()
{
    return QFile::exists(entryPath());
}

} // namespace burrow::LoginItem
