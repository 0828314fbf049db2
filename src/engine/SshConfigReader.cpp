#include "SshConfigReader.h"

#include "platform/BoundedFile.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace burrow::SshConfigReader {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("burrow::SshConfigReader", text);
}

// Files of the kernel's own file systems: some never end or block on reading (/proc/kmsg).
bool isKernelFile(const QString& canonical)
{
    return canonical.startsWith(QStringLiteral("/proc/")) || canonical.startsWith(QStringLiteral("/sys/")) ||
           canonical.startsWith(QStringLiteral("/dev/"));
}

// The keyword as ssh finds it: blanks and an "=" before it skipped, ended by a blank or "=", quotes
// dropped. Where ssh's rules and these could differ they err towards seeing more keywords: a line
// ssh reads as "Match" is never taken for another.
QString keywordOf(const QByteArray& line)
{
    const auto separates = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '='; };
    qsizetype i = 0;
    while (i < line.size() && separates(line[i]))
        ++i;
    QByteArray keyword;
    for (; i < line.size() && !separates(line[i]); ++i) {
        if (line[i] != '"')
            keyword += line[i];
    }
    return QString::fromUtf8(keyword).toLower();
}

// A line's words: split at blanks (or one "=" after the keyword), double quotes grouping, "#"
// starting a comment, as ssh reads them.
QStringList words(const QString& line)
{
    QStringList out;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"')
                quoted = false;
            else
                word += c;
            continue;
        }
        const bool keywordEquals = c == u'=' && ((out.isEmpty() && inWord) || (out.size() == 1 && !inWord));
        if (c == u'#' && !inWord)
            break;
        if (c.isSpace() || keywordEquals) {
            if (inWord)
                out << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == u'"')
            quoted = true;
        else
            word += c;
    }
    if (inWord)
        out << word;
    return out;
}

QStringList globbed(const QString& pattern)
{
    QStringList out;
    glob_t found{};
    if (::glob(QFile::encodeName(pattern).constData(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i)
            out << QFile::decodeName(found.gl_pathv[i]);
    }
    ::globfree(&found);
    return out;
}

// "~", "~/x" and "~name/x" as ssh expands them in an Include; empty for an unknown name.
QString expandTilde(const QString& path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    const QString name = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (name.isEmpty())
        return sshHome() + rest;
    const passwd* pw = ::getpwnam(QFile::encodeName(name).constData());
    return pw ? QFile::decodeName(pw->pw_dir) + rest : QString();
}

class Reader
{
public:
    Reader(Trust trust, Contents& out) : m_trust(trust), m_out(out) {}

    // Reads path into the flattened copy. inHostBlock: the Include that named it stands inside a
    // Host block. Returns whether the file had a Host line of its own.
    bool readFile(const QString& path, int depth, bool inHostBlock)
    {
        const bool top = depth == 0;
        ++m_out.files;
        // Opened once, without waiting (a FIFO put in its place), and judged by what was opened: ssh
        // refuses an included file that is not the person's or root's, or that others may change.
        const auto outcome =
            BoundedFile::readChecked(path, maxFileSize, [top, &path](const struct stat& st, const QString& real) {
                if (isKernelFile(real))
                    return tr("%1: not a file").arg(path);
                if (!top && !((st.st_uid == 0 || st.st_uid == ::geteuid()) && (st.st_mode & 022) == 0))
                    return tr("%1: bad owner or permissions (ssh reads only files of yours or root's that no one "
                              "else may change)")
                        .arg(path);
                return QString();
            });
        QString why;
        switch (outcome.problem) {
        case BoundedFile::Problem::None:
            break;
        case BoundedFile::Problem::Missing:
            why = tr("%1: no such file").arg(path);
            break;
        case BoundedFile::Problem::NotRegularFile:
            why = tr("%1: not a file").arg(path);
            break;
        case BoundedFile::Problem::TooLarge:
            why = tr("%1: the file is larger than an ssh config may be (4 MiB)").arg(path);
            break;
        case BoundedFile::Problem::Refused:
            why = outcome.error.mid(path.size() + 2);
            break;
        case BoundedFile::Problem::Unreadable:
            why = outcome.error;
            break;
        }
        const QByteArray bytes = outcome.bytes.value_or(QByteArray());
        if (why.isEmpty() && bytes.contains('\0'))
            why = tr("%1: not a text file").arg(path);
        if (!why.isEmpty()) {
            if (top)
                m_out.error = why;
            else
                problem(why);
            return false;
        }

        bool hadHost = false;
        const QList<QByteArray> lines = bytes.split('\n');
        for (qsizetype n = 0; n < lines.size(); ++n) {
            const QByteArray& line = lines[n];
            const QString keyword = keywordOf(line);
            if (keyword.isEmpty() || keyword.startsWith(u'#'))
                continue;
            const Origin origin{path, int(n + 1)};
            if (keyword.startsWith(QStringLiteral("match"))) {
                problem(tr("%1 line %2: a Match block (Burrow reads Match only in your own ~/.ssh/config)")
                            .arg(path)
                            .arg(n + 1),
                        SshReadsIt);
                continue;
            }
            if (keyword == QStringLiteral("host")) {
                // ssh keeps such a block inside the one around the Include: no flat copy says that.
                if (inHostBlock)
                    problem(tr("%1 line %2: a Host line in a file included inside a Host block").arg(path).arg(n + 1),
                            SshReadsIt);
                for (const QString& pattern : words(QString::fromUtf8(line)).mid(1)) {
                    const bool isPattern = pattern.contains(u'*') || pattern.contains(u'?') || pattern.startsWith(u'!');
                    if (!isPattern && !m_out.aliases.contains(pattern))
                        m_out.aliases << pattern;
                }
                hadHost = true;
                append(line, origin);
                continue;
            }
            if (keyword.startsWith(QStringLiteral("include"))) {
                if (keyword != QStringLiteral("include")) {
                    append(line, origin); // ssh names the bad keyword itself
                    continue;
                }
                const bool blockAround = inHostBlock || hadHost;
                bool includedHosts = false;
                for (const QString& argument : words(QString::fromUtf8(line)).mid(1))
                    includedHosts |= include(argument, depth, blockAround, origin);
                // The lines after an Include belong to the block around it again, as in ssh.
                if (includedHosts && !blockAround)
                    append("Host *", origin);
                continue;
            }
            append(line, origin);
        }
        return hadHost;
    }

private:
    bool include(const QString& argument, int depth, bool inHostBlock, const Origin& from)
    {
        QString pattern = expandTilde(argument);
        if (pattern.isEmpty()) {
            problem(
                tr("%1 line %2: Include %3 names no user of this machine").arg(from.file).arg(from.line).arg(argument));
            return false;
        }
        // A relative path is in ~/.ssh, as for every user config.
        if (!QDir::isAbsolutePath(pattern))
            pattern = sshHome() + QStringLiteral("/.ssh/") + pattern;
        bool hadHost = false;
        const QStringList files = globbed(pattern);
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (depth + 1 > maxIncludeDepth) {
                problem(tr("%1 line %2: Include nested more than %3 deep")
                            .arg(from.file)
                            .arg(from.line)
                            .arg(maxIncludeDepth));
                return hadHost;
            }
            if (m_out.files >= maxFiles) {
                m_skippedFiles += files.size() - i;
                if (!m_limitSaid) {
                    m_limitSaid = true;
                    problem(tr("more than %1 files are included; Burrow reads at most %1").arg(maxFiles));
                }
                return hadHost;
            }
            hadHost |= readFile(files[i], depth + 1, inHostBlock);
        }
        return hadHost;
    }

    // What ssh reads in the person's own config and Burrow need not: not worth a note there.
    enum Reach { BurrowMissesIt, SshReadsIt };
    void problem(const QString& why, Reach reach = BurrowMissesIt)
    {
        if (m_trust == Trust::Stranger) {
            if (m_out.refusal.isEmpty())
                m_out.refusal = why;
        } else if (reach == BurrowMissesIt) {
            m_out.notes << tr("not read for hosts: %1").arg(why);
        }
    }

    void append(const QByteArray& line, const Origin& origin)
    {
        if (m_trust != Trust::Stranger)
            return;
        m_out.flattened += line;
        m_out.flattened += '\n';
        m_out.origins << origin;
    }

public:
    qsizetype m_skippedFiles = 0;

private:
    Trust m_trust;
    Contents& m_out;
    bool m_limitSaid = false;
};

} // namespace

QString sshHome()
{
    return Paths::loginHome();
}

QString defaultConfigPath()
{
    return sshHome() + QStringLiteral("/.ssh/config");
}

Contents read(const QString& path, Trust trust)
{
    Contents out;
    Reader reader(trust, out);
    reader.readFile(path, 0, false);
    if (reader.m_skippedFiles > 0) {
        const QString left = QCoreApplication::translate("burrow::SshConfigReader", "%n included file(s) not read",
                                                         nullptr, reader.m_skippedFiles);
        if (trust == Trust::Stranger)
            out.refusal += QStringLiteral(" (%1)").arg(left);
        else
            out.notes << left;
    }
    return out;
}

QString originalWords(const QString& sshWords, const QString& flattenedPath, const QString& originalPath,
                      const Contents& contents)
{
    // ssh names its file in several forms: "F line 4: Bad port", "F: line 4: Bad configuration
    // option", "F: terminating, 1 bad configuration options". Each names the person's file instead,
    // at the line the copy's line came from.
    static const QRegularExpression located(QStringLiteral(R"((:?) line (\d+)(:?) )"));
    QString out;
    qsizetype from = 0;
    for (qsizetype at = sshWords.indexOf(flattenedPath); !flattenedPath.isEmpty() && at >= 0;
         at = sshWords.indexOf(flattenedPath, from)) {
        out += QStringView(sshWords).mid(from, at - from);
        from = at + flattenedPath.size();
        const QRegularExpressionMatch m = located.match(sshWords, from, QRegularExpression::NormalMatch,
                                                        QRegularExpression::AnchorAtOffsetMatchOption);
        const int line = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (line >= 1 && line <= contents.origins.size()) {
            const Origin& origin = contents.origins[line - 1];
            out += origin.file + m.captured(1) + QStringLiteral(" line ") + QString::number(origin.line) +
                   m.captured(3) + u' ';
            from = m.capturedEnd();
        } else {
            out += originalPath;
        }
    }
    out += QStringView(sshWords).mid(from);
    return out;
}

} // namespace burrow::SshConfigReader
