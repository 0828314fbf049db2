// Where the single instance keeps its lock and socket when XDG_RUNTIME_DIR is not set: a folder in
// the shared temp dir that another local user may have made first.

#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace burrow;

namespace {

class RuntimeDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qunsetenv("XDG_RUNTIME_DIR");
        m_savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    }
    void TearDown() override { qputenv("TMPDIR", m_savedTmp); }

    QString usual() const { return m_tmp.path() + QStringLiteral("/burrow-%1").arg(::geteuid()); }

    static mode_t modeOf(const QString& path)
    {
        struct stat st
        {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode;
    }

    test::TempHome m_home; // sets XDG_RUNTIME_DIR: unset after it
    QTemporaryDir m_tmp;
    QByteArray m_savedTmp;
};

} // namespace

TEST_F(RuntimeDir, TheUsualFolderWhenItIsPrivate)
{
    EXPECT_EQ(Paths::runtimeDir(false), QString()); // nothing made by a look
    EXPECT_EQ(Paths::runtimeDir(true), usual());
    EXPECT_EQ(modeOf(usual()) & 0777, 0700u);
    EXPECT_EQ(Paths::runtimeDir(false), usual());
}

// A folder of the right name that is open to others, or a link, or another user's: never used.
TEST_F(RuntimeDir, SomeoneElsesFolderIsNeverUsed)
{
    const QString target = m_tmp.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(target);
    ::chmod(QFile::encodeName(target).constData(), 0700);
    const auto open = [&] {
        QDir().mkpath(usual());
        ::chmod(QFile::encodeName(usual()).constData(), 0777);
    };
    const auto link = [&] { QFile::link(target, usual()); };
    const auto foreign = [&] {
        QDir().mkpath(usual());
        ::chmod(QFile::encodeName(usual()).constData(), 01777);
        if (::geteuid() == 0)
            ::chown(QFile::encodeName(usual()).constData(), 65534, 65534);
    };
    for (const auto& squat :
         {std::function<void()>(open), std::function<void()>(link), std::function<void()>(foreign)}) {
        QDir(usual()).removeRecursively();
        QFile::remove(usual());
        QFile::remove(Paths::cacheDir() + QStringLiteral("/runtime-dir"));
        squat();
        const QString made = Paths::runtimeDir(true);
        ASSERT_FALSE(made.isEmpty());
        EXPECT_NE(made, usual());
        EXPECT_NE(made, target);
        EXPECT_TRUE(S_ISDIR(modeOf(made)));
        EXPECT_EQ(modeOf(made) & 0777, 0700u);
        // The other programs (a second burrow, burrow-helper) find the same one.
        EXPECT_EQ(Paths::runtimeDir(false), made);
        EXPECT_EQ(Paths::runtimeDir(true), made);
    }
}

TEST_F(RuntimeDir, TheSingleInstanceWorksInTheFolderItMade)
{
    QDir().mkpath(usual());
    ::chmod(QFile::encodeName(usual()).constData(), 0755);
    SingleInstance first;
    ASSERT_EQ(first.becomePrimary(), SingleInstance::Role::Primary);
    EXPECT_FALSE(SingleInstance::socketPath().startsWith(usual() + u'/'));
    EXPECT_FALSE(QFileInfo::exists(usual() + QStringLiteral("/instance.lock")));
    SingleInstance second;
    EXPECT_EQ(second.becomePrimary(), SingleInstance::Role::Secondary);
}
