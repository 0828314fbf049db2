#include "app/AppDelegate.h"
#include "app/DisplayTransformers.h"
#include "model/SettingsStore.h"
#include "platform/ResourceLimits.h"
#include "platform/SignalHandler.h"
#include "platform/SingleInstance.h"
#include "platform/Translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(burrow); // compiled into the app library
    {
        // The options first, with no display needed: `burrow --version` works over ssh too.
        QCoreApplication options(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Burrow"));
        QCoreApplication::setApplicationVersion(QStringLiteral(BURROW_VERSION));
        burrow::installTranslations(options);
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral("Burrow, an SSH tunnel manager."));
        parser.addHelpOption();
        parser.addVersionOption();
        if (!parser.parse(QCoreApplication::arguments())) {
            std::fprintf(stderr, "burrow: %s\nTry 'burrow --help'.\n", qPrintable(parser.errorText()));
            return 2;
        }
        if (parser.isSet(QStringLiteral("help")))
            parser.showHelp(0);
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
    }

    burrow::ResourceLimits::raiseOpenFileLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Burrow"));
    QApplication::setApplicationVersion(QStringLiteral(BURROW_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.kestrelhaven.burrow"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/burrow.svg")));
    QApplication::setQuitOnLastWindowClosed(false);
    burrow::installTranslations(app);

    burrow::SignalHandler& signalHandler = burrow::SignalHandler::install();
    burrow::DisplayTransformers::registerDefaults();

    burrow::SingleInstance instance;
    QString refusal;
    switch (instance.becomePrimary(&refusal)) {
    case burrow::SingleInstance::Role::Primary:
        break;
    case burrow::SingleInstance::Role::Secondary:
        if (burrow::SingleInstance::sendRequest(QStringLiteral("show")))
            return 0;
        std::fprintf(stderr, "burrow: another Burrow holds the lock but does not answer\n");
        return 1;
    case burrow::SingleInstance::Role::Refused:
        std::fprintf(stderr, "burrow: no private folder for the single-instance lock: %s\n", qPrintable(refusal));
        return 1;
    }

    burrow::SettingsStore store(burrow::SettingsStore::defaultPath());
    burrow::AppDelegate delegate(store);
    QObject::connect(&signalHandler, &burrow::SignalHandler::caught, &delegate, &burrow::AppDelegate::handleSignal);
    QObject::connect(&instance, &burrow::SingleInstance::requestReceived, &delegate, [&delegate](const QString& r) {
        if (r == QStringLiteral("show"))
            delegate.reopen();
    });
    QTimer::singleShot(0, &delegate, &burrow::AppDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}
