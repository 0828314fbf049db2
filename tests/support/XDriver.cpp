#include "XDriver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace burrow::test::XDriver {

namespace {

QString run(const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    const bool finished = p.waitForFinished(10000);
    if (ok)
        *ok = finished && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

bool available()
{
    return !qEnvironmentVariable("BURROW_TEST_DISPLAY").isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

QStringList windows(const QString& title)
{
    return run({"search", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(title)})
        .split(u'\n', Qt::SkipEmptyParts);
}

QString activeWindow()
{
    return run({"getactivewindow"});
}

namespace {

// Waits with the test's own event loop turning, so that what the test started (a tunnel's launch,
// its ssh's output) goes on meanwhile.
void pause(int ms)
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

QString waitForWindow(const QString& title, int timeoutMs)
{
    // A sanitizer build starts a program several times slower (the dialog module, the key
    // derivation, the first keyring call): it gets more time, never less.
    bool scaled = false;
    const int scale = std::clamp(qEnvironmentVariableIntValue("BURROW_TEST_TIME_SCALE", &scaled), 1, 4);
    for (int waited = 0; waited < timeoutMs * (scaled ? scale : 1); waited += 100) {
        bool ok = false;
        const QString ids = run({"search", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(title)}, &ok);
        if (ok && !ids.isEmpty()) {
            // Mapped is not yet ready for keys: give the toolkit a moment to settle its focus.
            pause(800);
            return ids.split(u'\n').last();
        }
        pause(100);
    }
    return {};
}

bool focus(const QString& window)
{
    bool ok = false;
    run({"windowfocus", "--sync", window}, &ok);
    return ok;
}

// Real key presses (XTEST) into the focused window; Qt ignores keys sent to a window directly.
bool type(const QString& window, const QString& text)
{
    bool ok = focus(window);
    if (ok)
        run({"type", "--delay", "20", text}, &ok);
    return ok;
}

bool keys(const QString& window, const QStringList& names)
{
    bool ok = focus(window);
    if (ok)
        run(QStringList{"key", "--delay", "60"} + names, &ok);
    return ok;
}

bool screenshot(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("import"), {"-window", "root", path});
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

} // namespace burrow::test::XDriver
