#pragma once

#include "model/LogTail.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <functional>
#include <memory>

namespace burrow {

// Shows a tunnel's log file and follows it as it grows: every 0.2 s it asks the tunnel to hand its
// written entries to the system and appends what is new. The view scrolls along only while it is
// at its end, so a user reading further up is left alone. Runs only while shown.
// By default it shows what a person reads, wrapped: Burrow's events and ssh's own messages,
// without the file's header and ssh's debug lines, which showDebugLines brings back. The file is
// the same either way.
class LogView final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit LogView(QWidget* parent = nullptr);

    // Starts following the file; synchronize runs before each read.
    void follow(const QString& path, std::function<void()> synchronize);
    void stop();
    bool isFollowing() const { return m_timer.isActive(); }

    static constexpr int intervalMs = 200;

    void setShowsDebugLines(bool show);
    bool showsDebugLines() const { return m_showsDebugLines; }
    // Whether a line of the file is one the person reads only with the debug lines: the file's
    // header, and ssh's "debug1:" to "debug3:" lines after the time.
    static bool isDebugLine(QStringView line);
    // A line of the file as the person reads it: ssh's command line, which starts each attempt,
    // becomes a header with where it goes and what it forwards (the whole of it is a debug line).
    static QString readableLine(const QString& line);
    // What the view shows, as text (what a copy gives).
    QString text() const;
    // What a copy of the selection gives: the text as it is.
    QMimeData* createMimeDataFromSelection() const override;

    // Reads what was added since the last read (the timer calls it).
    void readMore();

private:
    void append(const QByteArray& read);
    void restart();

    std::unique_ptr<LogTail> m_tail;
    QTimer m_timer;
    std::function<void()> m_synchronize;
    QByteArray m_partial; // an unfinished line at the end of the last read
    bool m_showsDebugLines = false;
};

} // namespace burrow
