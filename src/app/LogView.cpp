#include "LogView.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QStringDecoder>

namespace burrow {

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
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
    m_lineBreakPending = false;
    m_synchronize = nullptr;
    clear();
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
        m_lineBreakPending = false;
        clear();
    }
    append(read);
}

void LogView::append(const QByteArray& read)
{
    const QByteArray bytes = m_partial + read;
    if (bytes.isEmpty())
        return;
    // Keep an unfinished multi-byte character for the next read.
    qsizetype complete = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0xC0) {
            const int needed = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
            if (needed > back)
                complete = bytes.size() - back;
            break;
        }
        if ((c & 0x80) == 0)
            break;
    }
    m_partial = bytes.mid(complete);
    QString text = QString::fromUtf8(bytes.constData(), complete);
    if (text.isEmpty())
        return;

    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    const int kept = bar->value();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // A final line break is held back, so that the view never shows an empty last line.
    const bool endsLine = text.endsWith(u'\n');
    if (endsLine)
        text.chop(1);
    cursor.insertText(m_lineBreakPending ? u'\n' + text : text);
    m_lineBreakPending = endsLine;
    if (atEnd)
        bar->setValue(bar->maximum());
    else
        bar->setValue(kept);
}

} // namespace burrow
