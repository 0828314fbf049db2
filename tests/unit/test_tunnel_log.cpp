/*
 * Tests TunnelLogger through Tunnel and directly. The log lives at
 * .local/state/burrow/logs/<tunnel id>.log under the temporary home and starts with a header and a
 * "configuration is loaded" entry. It is emptied once per run-time state and appended to after
 * that. The tests also cover that lines from several threads stay whole, that the file rotates
 * past a size limit into one older file, and that links and folders are left untouched. The
 * descriptor is held open only while the logger is active.
 */
#include "model/Tunnel.h"
#include "model/TunnelLogger.h"
#include "model/TunnelRuntime.h"
#include "support/TempHome.h"

#include <QDir>
#include <QRegularExpression>

#include <functional>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace burrow;

namespace {

QStringList lines(const QString& path)
{
    // The file ends with a newline, so the list's last element is empty. Callers skip or ignore
    // it.
    return QString::fromUtf8(test::readFile(path)).split(u'\n');
}

} // namespace

TEST(TunnelLog, HeaderAndFirstEntry)
{
    test::TempHome home;
    const Tunnel t;
    EXPECT_EQ(t.logFilePath(),
              home.path() + QStringLiteral("/.local/state/burrow/logs/") + t.tunnelId() + QStringLiteral(".log"));
    // Logged at Error level, yet the entry below shows only time and text.
    t.logger()->log(QStringLiteral("second entry"), TunnelLogger::Level::Error);
    t.synchronizeLogFile();

    // Expected layout: four header lines and a blank line (l[0]–l[4]), then the automatic load
    // entry (l[5]), then this test's entry (l[6]).
    const QStringList l = lines(t.logFilePath());
    ASSERT_GE(l.size(), 7);
    EXPECT_EQ(l[0], QStringLiteral("#Version:\t1.0"));
    EXPECT_EQ(l[1], QStringLiteral("#Software:\tBurrow"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^#Start-Date:\t\\d\\d-\\S+-\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(l[2])
                    .hasMatch())
        << l[2].toStdString();
    EXPECT_EQ(l[3], QStringLiteral("#Fields:\t\ttime x-comment"));
    EXPECT_EQ(l[4], QString());
    // Each entry is HH:MM:SS, two spaces, then the message.
    const QRegularExpression entry(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  (.*)$"));
    const auto first = entry.match(l[5]);
    ASSERT_TRUE(first.hasMatch()) << l[5].toStdString();
    EXPECT_EQ(first.captured(1), QStringLiteral("Tunnel (%1) configuration is loaded").arg(t.tunnelId()));
    // Levels are not shown.
    EXPECT_EQ(entry.match(l[6]).captured(1), QStringLiteral("second entry"));
    // The log is made private: neither group nor others may read it.
    EXPECT_EQ(QFileInfo(t.logFilePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(TunnelLog, EmptiedOncePerRunAppendedAfter)
{
    test::TempHome home;
    const Tunnel t;
    // Stands in for a previous run's log. The first write through this tunnel's logger must wipe
    // it.
    ASSERT_TRUE(test::writeFile(t.logFilePath(), "log of the previous run\n"));
    t.logger()->log(QStringLiteral("start 1"));
    // A second start in the same run: same logger, no new header.
    const Tunnel sameTunnel = t;
    EXPECT_EQ(sameTunnel.logger(), t.logger());
    sameTunnel.logger()->log(QStringLiteral("start 2"));
    const QByteArray content = test::readFile(t.logFilePath());
    EXPECT_FALSE(content.contains("previous run"));
    EXPECT_EQ(content.count("#Version:"), 1);
    EXPECT_TRUE(content.contains("start 1\n"));
    EXPECT_TRUE(content.contains("start 2\n"));

    // The next run (a new run-time state for the same tunnel) starts the file afresh.
    TunnelLogger::loggerFor(std::make_shared<TunnelRuntime>(), t.tunnelId())->log(QStringLiteral("run 2"));
    const QByteArray after = test::readFile(t.logFilePath());
    EXPECT_FALSE(after.contains("start 1"));
    EXPECT_TRUE(after.contains("run 2\n"));
}

TEST(TunnelLog, SameNameDifferentFiles)
{
    test::TempHome home;
    Tunnel a;
    Tunnel b;
    a.set(TunnelField::tunnel_name, QStringLiteral("same"));
    b.set(TunnelField::tunnel_name, QStringLiteral("same"));
    a.logger()->log(QStringLiteral("from a"));
    b.logger()->log(QStringLiteral("from b"));
    // The names match but the tunnel ids differ, and the file is named by id.
    EXPECT_NE(a.logFilePath(), b.logFilePath());
    EXPECT_FALSE(test::readFile(a.logFilePath()).contains("from b"));
    EXPECT_FALSE(test::readFile(b.logFilePath()).contains("from a"));
}

TEST(TunnelLog, ThreadsNeverInterleaveWithinALine)
{
    test::TempHome home;
    const Tunnel t;
    const auto logger = t.logger();
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n) {
        // Odd i calls log once and even i calls logLines with two lines. Over 500 iterations that
        // gives 250 + 500 = 750 entries per thread, and 3000 in all.
        threads.emplace_back([logger, n] {
            const QString line(300, QChar(u'a' + n));
            for (int i = 0; i < 500; ++i) {
                if (i % 2)
                    logger->log(line);
                else
                    logger->logLines({line, line});
            }
        });
    }
    for (auto& th : threads)
        th.join();
    const QStringList l = lines(t.logFilePath());
    int entries = 0;
    const QRegularExpression whole(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  (a{300}|b{300}|c{300}|d{300})$"));
    // mid(6) skips the five header lines and the load entry.
    for (const QString& line : l.mid(6)) {
        if (line.isEmpty())
            continue;
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.left(80).toStdString();
        ++entries;
    }
    EXPECT_EQ(entries, 4 * 750);
}

TEST(TunnelLog, UnopenableFileWritesNowhere)
{
    test::TempHome home;
    const Tunnel t;
    // A folder where the file should be.
    QDir().mkpath(t.logFilePath() + QStringLiteral(".d"));
    // The directory does not exist, so the logger reports it is not writing. log and synchronize
    // must then return without writing anywhere.
    TunnelLogger logger(home.path() + QStringLiteral("/no/such/dir/x.log"));
    EXPECT_FALSE(logger.isWriting());
    logger.log(QStringLiteral("nothing"));
    logger.synchronize();
}

TEST(TunnelLog, RotatesPastItsSizeKeepingAHeader)
{
    test::TempHome home;
    const QString path = home.file(QStringLiteral("t.log"));
    {
        // Each entry is about 64 bytes (8 for time, 2 spaces, "busy line N ", 40 x's, newline), so
        // 200 lines make roughly 12,800 bytes and force several rotations past 4096. The block
        // destroys the logger before the files are read.
        TunnelLogger logger(path, 4096);
        for (int i = 0; i < 200; ++i)
            logger.log(QStringLiteral("busy line %1 ").arg(i) + QString(40, u'x'));
    }
    const QByteArray current = test::readFile(path);
    const QByteArray previous = test::readFile(path + QStringLiteral(".1"));
    EXPECT_TRUE(current.startsWith("#Version:\t1.0\n"));
    EXPECT_TRUE(previous.startsWith("#Version:\t1.0\n"));
    // The current file stays under the limit plus one line's slack, which shows the size is
    // checked as lines are written.
    EXPECT_LT(current.size(), 4096 + 200);
    EXPECT_GE(previous.size(), 4096);
    EXPECT_TRUE(current.contains("busy line 199 "));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".2"))) << "one older file is kept, no more";
}

// A log file that is a link, or a second name of another file, is never emptied, written or made
// private; the logger says why.
TEST(TunnelLog, LinksAndOtherFilesAreLeftAlone)
{
    test::TempHome home;
    const QString thesis = home.file(QStringLiteral("thesis.txt"));
    struct Case
    {
        const char* what;
        std::function<void(const QString& log)> plant;
    };
    // Three things planted at the log path: a symbolic link and a hard link to thesis, and a
    // directory.
    const Case cases[] = {
        {"symbolic link", [&](const QString& log) { QFile::link(thesis, log); }},
        {"hard link",
         [&](const QString& log) {
             ::link(QFile::encodeName(thesis).constData(), QFile::encodeName(log).constData());
         }},
        {"folder", [&](const QString& log) { QDir().mkpath(log); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test::writeFile(thesis, "chapter one"));
        // thesis is made readable by others so the check below can show the logger did not make it
        // private.
        QFile::setPermissions(thesis, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        const Tunnel t;
        c.plant(t.logFilePath());
        // Logging both before and after setActive(true) exercises the idle and the open-descriptor
        // paths.
        t.logger()->log(QStringLiteral("anything"));
        t.logger()->setActive(true);
        t.logger()->log(QStringLiteral("more"));
        EXPECT_FALSE(t.logger()->isWriting()) << c.what;
        EXPECT_FALSE(t.logger()->problem().isEmpty()) << c.what;
        EXPECT_EQ(test::readFile(thesis), QByteArray("chapter one")) << c.what;
        EXPECT_TRUE(QFileInfo(thesis).permissions() & QFileDevice::ReadOther) << c.what;
    }
}

// A tunnel that is not running holds no descriptor for its log; a running one keeps it open.
TEST(TunnelLog, OpenOnlyWhileActive)
{
    test::TempHome home;
    const Tunnel t;
    // Counts entries in /proc/self/fd that point at the log file. This works only where procfs is
    // available.
    const auto openLogs = [&] {
        int n = 0;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd"))
                                       .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            n += fd.symLinkTarget() == t.logFilePath() ? 1 : 0;
        return n;
    };
    t.logger()->log(QStringLiteral("idle"));
    EXPECT_EQ(openLogs(), 0);
    t.logger()->setActive(true);
    t.logger()->log(QStringLiteral("running"));
    EXPECT_EQ(openLogs(), 1);
    t.logger()->setActive(false);
    EXPECT_EQ(openLogs(), 0);
    // After deactivation the logger still writes. It just does not keep the file open between
    // entries.
    t.logger()->log(QStringLiteral("after"));
    const QString text = QString::fromUtf8(test::readFile(t.logFilePath()));
    EXPECT_TRUE(text.contains(QStringLiteral("idle")) && text.contains(QStringLiteral("running")) &&
                text.contains(QStringLiteral("after")));
}
