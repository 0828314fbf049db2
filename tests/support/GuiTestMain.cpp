#include "platform/Translations.h"

#include <QApplication>
#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

// Widget tests run in a QApplication on the offscreen platform. A Qt warning that a test did not
// expect fails it: warnings are how Qt reports misused widgets and broken connections.
namespace {

QMutex s_mutex;
QStringList s_warnings;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    // Logged by design: the app's own diagnostic categories, and the offscreen platform's limits.
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    if (category.startsWith(QLatin1StringView("burrow.")) || message.contains(QLatin1StringView("offscreen")) ||
        message.contains(QLatin1StringView("propagateSizeHints")) ||
        message.contains(QLatin1StringView("does not support raise()")) ||
        message.contains(QLatin1StringView("QSystemTrayIcon")))
        return;
    QMutexLocker lock(&s_mutex);
    s_warnings << message;
}

class WarningsFailTests final : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        QMutexLocker lock(&s_mutex);
        for (const QString& w : s_warnings)
            ADD_FAILURE() << "unexpected Qt warning: " << w.toStdString();
        s_warnings.clear();
    }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    Q_INIT_RESOURCE(burrow);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Burrow"));
    QApplication::setQuitOnLastWindowClosed(false);
    burrow::installTranslations(app);
    qInstallMessageHandler(collect);
    ::testing::UnitTest::GetInstance()->listeners().Append(new WarningsFailTests);
    return RUN_ALL_TESTS();
}
