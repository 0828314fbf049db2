#include "LogView.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QStringDecoder>

namespace burrow {

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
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
    constexpr qsizetype kTime = 10;
    const QStringView text = line.size() > kTime ? line.mid(kTime) : QStringView();
    return text.startsWith(u"debug1: ") || text.startsWith(u"debug2: ") || text.startsWith(u"debug3: ");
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
        if (m_showsDebugLines || !isDebugLine(line))
            shown << line;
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
