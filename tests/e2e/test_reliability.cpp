// Faults that must lose nothing: settings.json written while the writer is killed at random, a
// full disk, and a program that ends while a thread of the engine still runs.

#include "model/SettingsStore.h"
#include "model/TunnelExchange.h"
#include "model/TunnelStore.h"
#include "platform/LoginItem.h"
#include "platform/ResourceLimits.h"
#include "support/EngineHarness.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace burrow;

TEST(Reliability, SettingsSurviveKillsAtAnyMoment)
{
    test::TempHome home;
    const QString path = home.file(QStringLiteral("settings.json"));
    const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/settings_writer");
    QRandomGenerator random(20261211);
    int kills = 0;
    qsizetype lastSaved = 0;
    for (int round = 0; round < 150; ++round) {
        QProcess p;
        p.start(writer, {path});
        ASSERT_TRUE(p.waitForStarted(5000));
        // Once it is saving (its first save reported), kill it at a random moment of the loop.
        ASSERT_TRUE(p.waitForReadyRead(10000));
        QThread::usleep(random.bounded(0, 20000));
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        p.waitForFinished(5000);
        ++kills;
        const QList<QByteArray> printed = p.readAllStandardOutput().trimmed().split('\n');
        const qsizetype saved = printed.last().isEmpty() ? lastSaved : printed.last().toLongLong();

        SettingsStore store(path);
        ASSERT_TRUE(store.corruptFileKeptAt().isEmpty()) << "round " << round << ": a torn settings.json";
        const qsizetype onDisk = TunnelStore::getAllTunnels(store).size();
        // Everything reported saved is there; at most the save under way when killed is more.
        ASSERT_GE(onDisk, saved) << "round " << round;
        ASSERT_LE(onDisk, saved + 1) << "round " << round;
        lastSaved = onDisk;
    }
    EXPECT_EQ(kills, 150);
    EXPECT_GE(lastSaved, 150) << "every round saved at least once";
    // QSaveFile leaves no temporary files behind that a later run would trip over.
    for (const QString& name : QDir(home.path()).entryList(QDir::Files))
        EXPECT_TRUE(name == QStringLiteral("settings.json") || name.startsWith(QStringLiteral("settings.json.")))
            << name.toStdString();
}

namespace {

// A small filesystem of the test's own (tmpfs; mounting needs root), filled to the last byte.
class FullDisk
{
public:
    FullDisk()
    {
        if (::geteuid() != 0)
            return;
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=256k,mode=0700"), QStringLiteral("tmpfs"), m_dir.path()});
        m_mounted = mount.waitForFinished(10000) && mount.exitCode() == 0;
    }
    ~FullDisk()
    {
        if (!m_mounted)
            return;
        QProcess umount;
        umount.start(QStringLiteral("umount"), {m_dir.path()});
        umount.waitForFinished(10000);
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    // Takes every free block.
    void fill()
    {
        QFile filler(m_dir.filePath(QStringLiteral(".filler")));
        filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1) {
        }
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

// On a full disk nothing Burrow writes is replaced by less: settings, an export and the autostart
// entry keep their old bytes, and the failure names the file.
TEST(Reliability, AFullDiskReplacesNothing)
{
    FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    test::TempHome home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.path() + QStringLiteral("/config")));
    const QString settingsPath = SettingsStore::defaultPath();
    SettingsStore store(settingsPath);
    QList<Tunnel> three;
    for (int i = 0; i < 3; ++i) {
        Tunnel t;
        t.set(TunnelField::tunnel_name, QStringLiteral("t%1").arg(i));
        t.set(TunnelField::ssh_host, QStringLiteral("h%1").arg(i));
        three << t;
    }
    ASSERT_TRUE(TunnelStore::saveTunnels(store, three));
    store.flush();
    const QString exportPath = disk.path() + QStringLiteral("/tunnels.json");
    ASSERT_TRUE(TunnelExchange::exportToFile(exportPath, three));
    ASSERT_TRUE(LoginItem::setEnabled(true));
    const QString entry = disk.path() + QStringLiteral("/config/autostart/com.kestrelhaven.burrowhelper.desktop");
    const QByteArray settingsBefore = test::readFile(settingsPath);
    const QByteArray exportBefore = test::readFile(exportPath);
    const QByteArray entryBefore = test::readFile(entry);
    ASSERT_FALSE(entryBefore.isEmpty());

    disk.fill();
    QList<Tunnel> more = three;
    for (int i = 0; i < 200; ++i) {
        Tunnel t;
        t.set(TunnelField::tunnel_name, QStringLiteral("more %1").arg(i));
        t.set(TunnelField::ssh_host, QStringLiteral("m%1.example.org").arg(i));
        more << t;
    }
    QSignalSpy writeFailed(&store, &SettingsStore::writeFailed);
    EXPECT_TRUE(TunnelStore::saveTunnels(store, more)) << "queued for the writer";
    store.flush();
    EXPECT_EQ(writeFailed.size(), 1);
    EXPECT_TRUE(store.lastError().contains(settingsPath)) << store.lastError().toStdString();
    QString error;
    EXPECT_FALSE(TunnelExchange::exportToFile(exportPath, more, &error));
    EXPECT_TRUE(error.contains(exportPath)) << error.toStdString();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.path() + QStringLiteral("/config")));
    EXPECT_FALSE(LoginItem::setEnabled(true, &error));

    EXPECT_EQ(test::readFile(settingsPath), settingsBefore);
    EXPECT_EQ(test::readFile(exportPath), exportBefore);
    EXPECT_EQ(test::readFile(entry), entryBefore);
    // A restart still finds the three tunnels, and no temporary file was left behind.
    SettingsStore restarted(settingsPath);
    EXPECT_TRUE(restarted.corruptFileKeptAt().isEmpty());
    EXPECT_EQ(TunnelStore::getAllTunnels(restarted).size(), 3);
    EXPECT_EQ(QDir(QFileInfo(settingsPath).absolutePath()).entryList(QDir::Files), QStringList{"settings.json"});
}

// The engine starts a thread as it is made; a program that ends at once must not crash in the
// exit handlers under it. Run many times while the machine is busy.
TEST(Reliability, AShortLivedEngineEndsCleanly)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/short_lived_engine");
    // Load on both cores, so the exit races the worker.
    std::atomic<bool> busy = true;
    std::vector<std::thread> load;
    for (int i = 0; i < 2; ++i)
        load.emplace_back([&busy] {
            volatile unsigned long n = 0;
            while (busy)
                n = n + 1;
        });
    int crashes = 0;
    for (int run = 0; run < 200; ++run) {
        QProcess p;
        // From at once to past the key derivation (about 10 ms).
        p.start(program, {QString::number(run % 16)});
        p.waitForFinished(20000);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ++crashes;
            // What it said is the only trace of a rare end: keep it in the test's output.
            ADD_FAILURE() << "run " << run << " ended "
                          << (p.exitStatus() == QProcess::NormalExit ? "with status " + std::to_string(p.exitCode())
                                                                     : std::string("in a crash"))
                          << ": " << p.readAllStandardError().right(4000).toStdString();
        }
    }
    busy = false;
    for (std::thread& t : load)
        t.join();
    EXPECT_EQ(crashes, 0);
}

// Five hundred tunnels running at once under the usual soft limit of 1024 descriptors (ssh
// stand-ins that connect and stay): Burrow raises the limit to the hard one, idle logs hold none,
// and no tunnel fails for want of a descriptor.
TEST(Reliability, FiveHundredTunnelsUnderTheUsualDescriptorLimit)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 4096)
        GTEST_SKIP() << "the hard limit (" << saved.rlim_max << ") is below what 500 tunnels need";
    rlimit usual = saved;
    usual.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    EXPECT_GT(ResourceLimits::raiseOpenFileLimit(), 1024);

    {
        test::EngineHarness h;
        h.manager().setSshProgram(h.script(
            QStringLiteral("ssh"), "echo 'Authenticated to 127.0.0.1 ([127.0.0.1]:22) using \"publickey\".' >&2\n"
                                   "exec sleep 120"));
        constexpr int kTunnels = 500;
        for (int i = 0; i < kTunnels; ++i)
            h.add(QStringLiteral("t%1").arg(i));
        for (Tunnel& t : h.tunnels())
            h.manager().startTunnel(t);
        const auto connected = [&] {
            return std::count_if(h.tunnels().cbegin(), h.tunnels().cend(),
                                 [](const Tunnel& t) { return t.lastStatus() == TunnelState::Connected; });
        };
        EXPECT_TRUE(test::EngineHarness::waitFor([&] { return connected() == kTunnels; }, 120000))
            << connected() << " connected; " << h.recorder().callsOf("stop").mid(0, 3).join(u' ').toStdString();
        EXPECT_TRUE(h.recorder().callsOf("stop").isEmpty());
        h.manager().stopAllTunnels();
        EXPECT_TRUE(test::EngineHarness::waitFor([&] { return !h.manager().hasRunningTasks(); }, 30000));
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
}
