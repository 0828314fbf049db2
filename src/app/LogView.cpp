#include "LogView.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QStringDecoder>

#include <sys/stat.h>

namespace burrow {

namespace {

constexpr qint64 kMaxReadPerTick = 4 * 1024 * 1024;

} // namespace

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
    m_file.setFileName(path);
    m_file.open(QIODevice::ReadOnly);
    readMore();
    m_timer.start();
}

void LogView::stop()
{
    m_timer.stop();
    m_file.close();
    m_partial.clear();
    m_lineBreakPending = false;
    m_synchronize = nullptr;
    clear();
}

void LogView::readMore()
{
    if (m_synchronize)
        m_synchronize();
    // The log was rotated: the name now belongs to a new file. Finish the old one, then follow it.
    if (m_file.isOpen() && !sameFile()) {
        appendAvailable();
        m_file.close();
        m_file.open(QIODevice::ReadOnly);
    } else if (!m_file.isOpen()) {
        m_file.open(QIODevice::ReadOnly);
    }
    appendAvailable();
}

bool LogView::sameFile() const
{
    struct stat byName
    {};
    struct stat open
    {};
    if (::stat(QFile::encodeName(m_file.fileName()).constData(), &byName) != 0 || ::fstat(m_file.handle(), &open) != 0)
        return true;
    return byName.st_ino == open.st_ino && byName.st_dev == open.st_dev;
}

void LogView::appendAvailable()
{
    if (!m_file.isOpen())
        return;
    // The file was emptied (a new run of Burrow, or Burrow restarted the tunnel's log): start over.
    if (m_file.size() < m_file.pos()) {
        m_file.seek(0);
        m_lineBreakPending = false;
        clear();
    }
    const QByteArray bytes = m_partial + m_file.read(kMaxReadPerTick);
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
