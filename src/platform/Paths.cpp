/*
 * Resolves the program's per-user folders from the XDG base-directory variables, and checks that
 * folders kept private cannot be tampered with by other users. configDir, stateDir and cacheDir
 * append a subfolder to an XDG location. runtimeDir prefers a subfolder of XDG_RUNTIME_DIR, or a
 * per-uid folder in the temp directory. When another user's entry holds that name, it makes a
 * mkdtemp folder and records its path in the cache folder for later calls. privateFolderProblem
 * walks a path's links and real ancestors and reports ownership or permission problems in
 * translated words. ensureDir creates folders with a given mode.
 */
#include "Paths.h"

#include "AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace burrow::Paths {

namespace {

QString xdgDir(const char* variable, const QString& fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules say a relative value is invalid and must be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    // For example, with XDG_STATE_HOME unset and home /home/u, stateDir yields
    // /home/u/.local/state/burrow.
    return QDir::cleanPath(homeDir() + u'/' + fallbackBelowHome);
}

} // namespace

QString homeDir()
{
    return QDir::homePath();
}

QString loginHome()
{
    // The password database gives the account's home regardless of $HOME. A user with no entry
    // falls back to homeDir.
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QFile::decodeName(pw->pw_dir) : homeDir();
}

QString configDir()
{
    return xdgDir("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/burrow");
}

QString stateDir()
{
    return xdgDir("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/burrow");
}

QString cacheDir()
{
    return xdgDir("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/burrow");
}

namespace {

enum class DirState { Private, Missing, Foreign };

DirState privateDirState(const QString& path)
{
    struct stat st
    {};
    // lstat, not stat, so a symbolic link at the path is Foreign even if it points to a private
    // folder. Any error other than ENOENT also counts as Foreign.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? DirState::Missing : DirState::Foreign;
    // A directory with mode 0700 qualifies; one with mode 0750 does not.
    const bool own = S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    return own ? DirState::Private : DirState::Foreign;
}

QString runtimeDirRecord()
{
    return cacheDir() + QStringLiteral("/runtime-dir");
}

} // namespace

QString runtimeDir(bool create, QString* error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool inSession = !runtime.isEmpty() && QDir::isAbsolutePath(runtime);
    const QString preferred = inSession ? QDir::cleanPath(runtime) + QStringLiteral("/burrow")
                                        : QDir::tempPath() + QStringLiteral("/burrow-%1").arg(::geteuid());
    // Ours if it is private; else the one made earlier when someone else's folder stood there.
    const DirState state = privateDirState(preferred);
    if (state == DirState::Private)
        return preferred;
    QFile record(runtimeDirRecord());
    // A recorded path is used only if it still passes the same private check.
    if (record.open(QIODevice::ReadOnly)) {
        const QString recorded = QString::fromUtf8(record.readAll()).trimmed();
        if (QDir::isAbsolutePath(recorded) && privateDirState(recorded) == DirState::Private)
            return recorded;
    }
    // The session folder is created when missing so the mkdir below has a parent. A failure here
    // shows up in that mkdir.
    if (state == DirState::Missing && create && inSession)
        ensureDir(QDir::cleanPath(runtime), 0700); // the session's own folder, made as XDG says it must be
    // mkdir fails if anything already took the name. The new folder is still re-checked rather
    // than assumed private.
    if (state == DirState::Missing && create && ::mkdir(QFile::encodeName(preferred).constData(), 0700) == 0 &&
        privateDirState(preferred) == DirState::Private)
        return preferred;
    const auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    // Without create, a preferred folder that is missing or foreign is an error, and no temporary
    // folder is made.
    if (!create) {
        return refuse(state == DirState::Foreign
                          ? QStringLiteral("%1 is not a private folder of this user").arg(preferred)
                          : QStringLiteral("%1 does not exist").arg(preferred));
    }
    // mkdtemp replaces the six X characters and creates the folder with mode 0700, for example
    // /tmp/burrow-1000-a1B2c3.
    QByteArray pattern = QFile::encodeName(preferred) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return refuse(QStringLiteral("%1 is not a private folder of this user, and no other could be made: %2")
                          .arg(preferred, QString::fromLocal8Bit(std::strerror(errno))));
    const QString made = QFile::decodeName(pattern);
    ensureDir(cacheDir(), 0700);
    // If the record cannot be written, the folder just made is not returned, since later calls
    // could not find it.
    if (!AtomicFile::write(runtimeDirRecord(), QFile::encodeName(made) + '\n',
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return refuse(QStringLiteral("%1 is not a private folder of this user, and %2 could not be written")
                          .arg(preferred, runtimeDirRecord()));
    return made;
}

namespace {

QString words(const char* text)
{
    return QCoreApplication::translate("burrow::Paths", text);
}

// Someone else's entries in a folder cannot be renamed or removed by others when it is sticky.
bool guardsEntries(const struct stat& st)
{
    // For example, mode 1777, as on /tmp, guards entries, while 0775 does not.
    return (st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0;
}

QString folderProblem(const QString& folder, const char* variable)
{
    const uid_t me = ::geteuid();
    const QString setElsewhere =
        variable ? words("set %1 to a folder of your own").arg(QLatin1StringView(variable)) : QString();
    const auto advised = [&setElsewhere](const QString& problem, const QString& fix) {
        // The advice is the fix alone, the variable hint alone, or both joined with "or".
        const QString both = fix.isEmpty()            ? setElsewhere
                             : setElsewhere.isEmpty() ? fix
                                                      : words("%1, or %2").arg(fix, setElsewhere);
        return both.isEmpty() ? problem : words("%1: %2").arg(problem, both);
    };
    // The links on the way as written, then the folders they lead to.
    QString prefix;
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    // The first pass lstats each prefix as written, to catch a link owned by a user other than
    // this one or root anywhere along the way.
    for (const QString& part : parts) {
        prefix += u'/' + part;
        struct stat st
        {};
        if (::lstat(QFile::encodeName(prefix).constData(), &st) != 0)
            break; // missing from here on: nothing more on the way
        if (S_ISLNK(st.st_mode) && st.st_uid != me && st.st_uid != 0)
            return advised(words("Burrow's folder %1 leads through %2, a link another user made").arg(folder, prefix),
                           words("remove the link"));
    }
    QString real = folder;
    QStringList missing;
    // Climbs to the deepest existing ancestor. missing keeps the names stripped off, which tells
    // below whether the folder itself exists.
    while (!QFileInfo::exists(real) && real != QStringLiteral("/")) {
        missing.prepend(QFileInfo(real).fileName());
        real = QFileInfo(real).absolutePath();
    }
    real = QFileInfo(real).canonicalFilePath();
    // An ancestor that cannot be resolved yields no report.
    if (real.isEmpty())
        return {};
    prefix.clear();
    const QStringList realParts = real.split(u'/', Qt::SkipEmptyParts);
    // Starting at -1 checks the root itself before each resolved component.
    for (qsizetype i = -1; i < realParts.size(); ++i) {
        if (i >= 0)
            prefix += u'/' + realParts[i];
        const QString here = i < 0 ? QStringLiteral("/") : prefix;
        struct stat st
        {};
        if (::lstat(QFile::encodeName(here).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return advised(words("%1 is not a folder").arg(here), QString());
        const bool last = i == realParts.size() - 1 && missing.isEmpty();
        const QString what = last ? words("Burrow's folder %1").arg(here)
                                  : words("%1, on the way to Burrow's folder %2,").arg(here, folder);
        // Ancestors may belong to root; the folder itself must belong to this user.
        if (st.st_uid != me && (last || st.st_uid != 0))
            return advised(words("%1 belongs to another user").arg(what), QString());
        // The folder itself may not be group- or other-writable at all. An ancestor may be, if it
        // is sticky.
        if (last ? (st.st_mode & 022) != 0 : !guardsEntries(st))
            return advised(words("%1 can be written by other users").arg(what), words("run “chmod go-w %1”").arg(here));
    }
    return {};
}

} // namespace

QString privateFolderProblem(const QString& path, bool create, const char* variable)
{
    // Checked before anything is made there, and once more as made.
    const QString folder = QDir::cleanPath(path);
    const QString problem = folderProblem(folder, variable);
    // A problem, no request to create, or an existing folder ends it here. Otherwise the folder is
    // made 0700 and checked again.
    if (!problem.isEmpty() || !create || QFileInfo::exists(folder))
        return problem;
    ensureDir(folder, 0700);
    return folderProblem(folder, variable);
}

QString resourceDir()
{
    // /proc/self/exe works before (and without) a QCoreApplication. Looked up once: every ssh is
    // given the askpass program found here, and the program does not move while it runs.
    static const QString dir = [] {
        const QFileInfo exe(QStringLiteral("/proc/self/exe"));
        // For example, /opt/x/bin/prog gives /opt/x/libexec/burrow.
        return QDir::cleanPath(QFileInfo(exe.canonicalFilePath()).absolutePath() +
                               QStringLiteral("/../libexec/burrow"));
    }();
    return dir;
}

bool ensureDir(const QString& path, int mode)
{
    // An existing folder keeps its mode unchanged.
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    // chmod sets the exact mode regardless of umask. Only the last folder gets it, since parents
    // keep mkpath's default.
    return ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0;
}

} // namespace burrow::Paths
