// Faults that must lose nothing: settings.json written while the writer is killed at random.

#include "model/SettingsStore.h"
#include "model/TunnelStore.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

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
