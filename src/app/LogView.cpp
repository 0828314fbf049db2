#include "LogView.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace burrow {

namespace {

// Lines break at spaces, never after a hyphen ("-⏎oUserKnownHostsFile"): an invisible word joiner
// follows each hyphen on screen, and is taken out again of what is copied.
constexpr QChar kWordJoiner(0x2060);

QString shownLine(QString line)
{
    return line.replace(u'-', QStringLiteral("-") + kWordJoiner);
}

// The time at the start of a line of the file, "HH:MM:SS  ".
constexpr qsizetype kTime = 10;

// ssh's command line as the person reads it: one line with where it goes and what it forwards;
// Burrow's fixed options ("-o…", the config file, "-2aTN") are for the debug lines.
QString foldedCommand(QStringView command)
{
    QStringList kept;
    const QList<QStringView> words = command.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QStringView word = words[i];
        if (word.startsWith(u"-o") || word == u"-2aTN")
            continue;
        if (word == u"-F") {
            ++i;
            continue;
        }
        kept << word.toString();
    }
    return QStringLiteral("ssh ") + kept.join(u' ');
}

} // namespace

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Monospaced whatever the theme says its fixed font is.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!QFontInfo(font).fixedPitch()) {
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    font.setPointSize(11);
    setFont(font);
    // A log of a busy tunnel is long; keep the view responsive.
    setMaximumBlockCount(100000);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &LogView::readMore);
}

void LogView::follow(const QString& path, std::function<void()> synchronize)
{
    stop();
    m_synchronize = std::move(synchronize);
    m_tail = std::make_unique<LogTail>(path);
    readMore();
    m_timer.start();
}

void LogView::stop()
{
    m_timer.stop();
    m_tail.reset();
    m_partial.clear();
    m_synchronize = nullptr;
    clear();
}

void LogView::setShowsDebugLines(bool show)
{
    if (show == m_showsDebugLines)
        return;
    m_showsDebugLines = show;
    restart();
}

void LogView::restart()
{
    if (!m_tail)
        return;
    // Read the file again from its start, through the new filter.
    m_tail = std::make_unique<LogTail>(m_tail->path());
    m_partial.clear();
    clear();
    readMore();
}

bool LogView::isDebugLine(QStringView line)
{
    if (line.isEmpty() || line.startsWith(u'#'))
        return true;
    // "HH:MM:SS  debug1: ..."
    const QStringView text = line.size() > kTime ? line.mid(kTime) : QStringView();
    return text.startsWith(u"debug1: ") || text.startsWith(u"debug2: ") || text.startsWith(u"debug3: ");
}

QString LogView::readableLine(const QString& line)
{
    // Each attempt starts with ssh's command line: a header with its folded form.
    const QStringView text = line.size() > kTime ? QStringView(line).mid(kTime) : QStringView();
    if (text.startsWith(u"/usr/bin/ssh "))
        return line.left(kTime) + QStringLiteral("▶ ") + foldedCommand(text);
    return line;
}

QMimeData* LogView::createMimeDataFromSelection() const
{
    auto* copied = new QMimeData;
    copied->setText(textCursor().selection().toPlainText().remove(kWordJoiner));
    return copied;
}

QString LogView::text() const
{
    return toPlainText().remove(kWordJoiner);
}

void LogView::readMore()
{
    if (!m_tail)
        return;
    if (m_synchronize)
        m_synchronize();
    bool restarted = false;
    const QByteArray read = m_tail->readAvailable(&restarted);
    // The file was emptied (a new run of Burrow, or Burrow restarted the tunnel's log): start over.
    if (restarted) {
        m_partial.clear();
        clear();
    }
    append(read);
}

void LogView::append(const QByteArray& read)
{
    // Whole lines only: an unfinished one (and so an unfinished UTF-8 sequence) waits for the rest.
    const QByteArray bytes = m_partial + read;
    const qsizetype end = bytes.lastIndexOf('\n');
    if (end < 0) {
        m_partial = bytes;
        return;
    }
    m_partial = bytes.mid(end + 1);
    QStringList shown;
    for (const QString& line : QString::fromUtf8(bytes.constData(), end).split(u'\n')) {
        if (m_showsDebugLines)
            shown << shownLine(line);
        else if (!isDebugLine(line))
            shown << shownLine(readableLine(line));
    }
    if (shown.isEmpty())
        return;

    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    const int kept = bar->value();
    // Each line is a block of its own: no empty last line.
    for (const QString& line : shown)
        appendPlainText(line);
    if (atEnd)
        bar->setValue(bar->maximum());
    else
        bar->setValue(kept);
}

} // namespace burrow
