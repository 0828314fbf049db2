/*
 * Starts Burrow in one of three ways: as a one-shot command, without a display, or with windows
 * and a tray. The command line is parsed first under a plain QCoreApplication, so help, version
 * and control commands (handed to ControlClient::run) need no display. Both running modes take the
 * per-user lock through SingleInstance::becomePrimary. They then build SettingsStore,
 * TunnelEngine, TunnelSession and RunningServices in that order and defer start-up to a zero-delay
 * timer, so it runs inside the event loop. A windowed start that finds a headless Burrow may take
 * over its tunnels. Every run ends through leave, which gives background work a grace period
 * before the process exits.
 */
#include "app/Alerts.h"
#include "app/Application.h"
#include "app/QuestionPresenter.h"
#include "app/TrayController.h"
#include "control/ControlClient.h"
#include "control/ControlProtocol.h"
#include "control/RunningServices.h"
#include "control/TunnelNotices.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsStore.h"
#include "platform/ResourceLimits.h"
#include "platform/SignalHandler.h"
#include "platform/SingleInstance.h"
#include "platform/Translations.h"
#include "platform/WorkerPool.h"
#include "session/TunnelSession.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcMain, "burrow.main")

// Background work (a keyring call, an import) gets this long to end once Burrow leaves.
constexpr int kWorkerGraceMs = 10000;

// The lock goes last: no second Burrow starts while work of this one still runs. But work blocked
// in the kernel (reading a file someone keeps from answering) must not keep Burrow, and its locks,
// alive: once the settings' last change is on disk, Burrow leaves without it.
int leave(int status, burrow::SettingsStore& store)
{
    // waitForDone returns true once every pool task has ended within the grace period. The normal
    // return then lets main's locals, the lock among them, be destroyed in order.
    if (burrow::workerPool().waitForDone(kWorkerGraceMs))
        return status;
    // The nested loop blocks until the store reports a finished write through whenWritten, so the
    // last settings change is on disk before the process ends; the reported QString is ignored.
    QEventLoop written;
    store.whenWritten(&written, [&written](const QString&) { written.quit(); });
    written.exec();
    qCWarning(lcMain) << "a background task did not end; leaving without it";
    // _exit skips destructors, atexit handlers and stdio flushing, so buffered output such as the
    // warning above is flushed by hand first.
    std::fflush(nullptr);
    ::_exit(status);
}

// Burrow with no display at all: the engine, the store and the keyring, driven by the command line.
int runHeadless(int& argc, char* argv[])
{
    // Both limits are adjusted before the application object exists, just as the windowed path
    // does before building its QApplication.
    burrow::ResourceLimits::raiseOpenFileLimit();
    burrow::ResourceLimits::returnLargeBuffersAtOnce();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Burrow"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BURROW_VERSION));
    burrow::installTranslations(app);
    // The handler's caught signal is connected below to session.quit, so a caught signal ends the
    // event loop through the session rather than killing the process.
    burrow::SignalHandler& signalHandler = burrow::SignalHandler::install();

    burrow::SingleInstance instance;
    // A later windowed start reads this mode back through SingleInstance::runningMode and offers
    // to take over instead of just asking to be shown.
    instance.setMode(QStringLiteral("headless"));
    QString refusal;
    switch (instance.becomePrimary(&refusal)) {
    case burrow::SingleInstance::Role::Primary:
        break;
    case burrow::SingleInstance::Role::Secondary:
        std::fprintf(stderr, "burrow: Burrow is already running for this user\n");
        // A distinct status lets scripts and service managers tell "already running" from the
        // generic failure 1 used for a refused lock.
        return burrow::ControlProtocol::AlreadyRunning;
    case burrow::SingleInstance::Role::Refused:
        std::fprintf(stderr, "burrow: %s\n", qPrintable(refusal));
        return 1;
    }

    burrow::SettingsStore store(burrow::SettingsStore::defaultPath());
    // A non-empty path means the unreadable settings file was set aside there; the store goes on
    // with what it could load.
    if (!store.corruptFileKeptAt().isEmpty())
        std::fprintf(stderr, "burrow: the settings file could not be read; it was kept as %s\n",
                     qPrintable(store.corruptFileKeptAt()));
    burrow::TunnelEngine engine;
    burrow::TunnelSession session(store, engine);
    // Set because no display exists here for a person to answer a tunnel's questions.
    session.setNobodyToAsk(true);
    // Declared after session, engine, store and instance, so it is destroyed before all of them
    // when runHeadless returns.
    burrow::RunningServices services(session, engine, store, instance);
    // TERM (systemctl stop), INT and HUP end it cleanly; every tunnel is turned off first.
    QObject::connect(&signalHandler, &burrow::SignalHandler::caught, &session, [&session] { session.quit(); });
    // Deferred to the first pass of the event loop, so the upgrade and automatic connections run
    // with exec already processing events and signals.
    QTimer::singleShot(0, &session, [&session] {
        session.upgrade();
        const int on = session.connectAutomatically();
        qCInfo(lcMain) << "running without a window;" << session.tunnelCount() << "tunnels," << on << "turned on";
    });
    return leave(QCoreApplication::exec(), store);
}

// A headless Burrow runs (the user service, say): the person may have this window take over. Its
// tunnels that were on are returned, to be turned on here; nothing when the person declines.
std::optional<QStringList> takeOverFromHeadless(burrow::SingleInstance& instance)
{
    burrow::Alerts::Spec ask;
    ask.icon = QMessageBox::Question;
    ask.message = QCoreApplication::translate("main", "Burrow is already running without a window.");
    ask.informative = QCoreApplication::translate(
        "main", "It runs as a service (burrow --headless). This window can take over: the service hands its "
                "tunnels over and ends, and they go on here.");
    ask.defaultButton = QCoreApplication::translate("main", "Take Over");
    ask.alternateButton = QCoreApplication::translate("main", "Cancel");
    // Closing the dialog without a button counts as Cancel, so only an explicit Take Over
    // proceeds.
    ask.cancelAnswer = burrow::Alerts::Answer::Alternate;
    if (burrow::Alerts::show(nullptr, ask).answer != burrow::Alerts::Answer::Default)
        return std::nullopt;
    // A missing reply still leads to the wait below, just with no tunnels to turn on afterwards.
    const auto reply = burrow::SingleInstance::exchange({{QStringLiteral("request"), QStringLiteral("handover")}});
    QStringList on;
    // Any id that is not a JSON string becomes an empty QString.
    for (const QJsonValue& id : reply ? reply->value(QStringLiteral("on")).toArray() : QJsonArray())
        on << id.toString();
    // The service lets go of the lock once its ssh have ended.
    for (int waited = 0; waited < 15000; waited += 100) {
        if (instance.becomePrimary() == burrow::SingleInstance::Role::Primary)
            return on;
        QThread::msleep(100);
    }
    burrow::Alerts::tell(nullptr, QMessageBox::Warning,
                         QCoreApplication::translate("main", "The running Burrow did not hand over."),
                         QCoreApplication::translate("main", "Stop it with “burrow quit”, then start Burrow again."));
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(burrow); // compiled into the app library
    // Kept outside the block because the QCoreApplication inside it is destroyed at the closing
    // brace, before runHeadless or the QApplication below creates its own application object.
    bool headless = false;
    {
        // The options and commands first, with no display needed: `burrow --version` and the
        // commands work over ssh too.
        QCoreApplication options(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Burrow"));
        QCoreApplication::setApplicationVersion(QStringLiteral(BURROW_VERSION));
        burrow::installTranslations(options);
        QCommandLineParser parser;
        parser.setApplicationDescription(QCoreApplication::translate("main", "Burrow, an SSH tunnel manager.") +
                                         QStringLiteral("\n\n") + burrow::ControlClient::commandsHelp());
        parser.addHelpOption();
        parser.addVersionOption();
        const QCommandLineOption headlessOption(
            QStringLiteral("headless"), QCoreApplication::translate("main", "Run without a window, tray or display."));
        const QCommandLineOption json(QStringLiteral("json"), QCoreApplication::translate("main", "list: print JSON."));
        const QCommandLineOption names(QStringLiteral("names"),
                                       QCoreApplication::translate("main", "list: print the names alone."));
        const QCommandLineOption null(
            QStringLiteral("null"),
            QCoreApplication::translate("main", "list --names: end each name with a NUL, and print it as it is."));
        const QCommandLineOption all(QStringLiteral("all"),
                                     QCoreApplication::translate("main", "up, down, restart: every tunnel."));
        const QCommandLineOption follow({QStringLiteral("f"), QStringLiteral("follow")},
                                        QCoreApplication::translate("main", "logs: go on printing new entries."));
        const QCommandLineOption noAsk(
            QStringLiteral("no-ask"),
            QCoreApplication::translate("main", "up: do not answer the tunnels' questions at this terminal."));
        const QCommandLineOption noWait(
            QStringLiteral("no-wait"),
            QCoreApplication::translate("main", "up: return once the tunnels are turned on."));
        const QCommandLineOption timeout(
            QStringLiteral("timeout"),
            QCoreApplication::translate("main", "up: wait at most this long for the tunnels (default 60)."),
            QStringLiteral("seconds"));
        const QCommandLineOption group(
            QStringLiteral("group"),
            QCoreApplication::translate("main", "up, down, restart, list: the tunnels of this group; "
                                                "import-ssh-config: put what it imports into this group."),
            QStringLiteral("name"));
        const QCommandLineOption groups(QStringLiteral("groups"),
                                        QCoreApplication::translate("main", "list: print the names of the groups."));
        parser.addOptions({headlessOption, json, names, null, all, follow, noAsk, noWait, timeout, group, groups});
        parser.addPositionalArgument(QStringLiteral("command"),
                                     QCoreApplication::translate("main", "A command (see above)."),
                                     QStringLiteral("[command [arguments]]"));
        // Unknown options or a missing option value end here with UsageError, before any lock or
        // settings are touched.
        if (!parser.parse(QCoreApplication::arguments())) {
            std::fprintf(stderr, "burrow: %s\n%s\n", qPrintable(parser.errorText()),
                         qPrintable(QCoreApplication::translate("main", "Try “burrow --help”.")));
            return burrow::ControlProtocol::UsageError;
        }
        // Written and checked here: help or version that did not reach its reader is no success.
        if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"))) {
            // When both help and version are set, help wins.
            const QByteArray text = (parser.isSet(QStringLiteral("help"))
                                         ? parser.helpText()
                                         : QStringLiteral("Burrow %1\n").arg(QCoreApplication::applicationVersion()))
                                        .toLocal8Bit();
            // Ignoring SIGPIPE turns a closed reader (burrow --help | head -1) into a failed write
            // that is reported, instead of a silent death by signal.
            std::signal(SIGPIPE, SIG_IGN);
            const bool written = std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size());
            // fclose flushes stdout, so an error in data buffered until now shows up here even
            // when fwrite reported every byte.
            if (std::fclose(stdout) != 0 || !written) {
                std::fprintf(stderr, "burrow: %s\n",
                             qPrintable(QCoreApplication::translate("main", "standard output: %1")
                                            .arg(QString::fromLocal8Bit(std::strerror(errno)))));
                return burrow::ControlProtocol::Failed;
            }
            return burrow::ControlProtocol::Done;
        }
        const QStringList positional = parser.positionalArguments();
        burrow::ControlClient::Command command;
        // value(0) yields an empty name when no positional argument was given, e.g. "burrow
        // --json".
        command.name = positional.value(0);
        command.args = positional.mid(1);
        command.json = parser.isSet(json);
        command.names = parser.isSet(names);
        command.groups = parser.isSet(groups);
        if (parser.isSet(group))
            command.group = parser.value(group);
        command.null = parser.isSet(null);
        command.all = parser.isSet(all);
        command.follow = parser.isSet(follow);
        command.noAsk = parser.isSet(noAsk);
        command.noWait = parser.isSet(noWait);
        if (parser.isSet(timeout)) {
            bool number = false;
            // A value such as "30s" fails toInt, leaving number false.
            command.timeoutSeconds = parser.value(timeout).toInt(&number);
            if (!number)
                command.timeoutSeconds = 0; // refused with the usage below
        }
        headless = parser.isSet(headlessOption);
        // Any command word, or any option that only a command uses, takes the command path;
        // options alone are refused as belonging with a command.
        if (!positional.isEmpty() || command.json || command.names || command.null || command.all || command.follow ||
            command.groups || parser.isSet(group) || command.noAsk || command.noWait || parser.isSet(timeout)) {
            const QString problem = positional.isEmpty()
                                        ? QCoreApplication::translate("main", "those options go with a command")
                                        : burrow::ControlClient::usageError(command);
            // A valid command together with --headless is still a usage error, reported with its
            // own message.
            if (!problem.isEmpty() || headless) {
                std::fprintf(stderr, "burrow: %s\n%s\n",
                             qPrintable(problem.isEmpty()
                                            ? QCoreApplication::translate("main", "--headless takes no command")
                                            : problem),
                             qPrintable(QCoreApplication::translate("main", "Try “burrow --help”.")));
                return burrow::ControlProtocol::UsageError;
            }
            // The command's status becomes the exit status directly; the windowed Burrow is never
            // started.
            return burrow::ControlClient::run(command);
        }
    }
    if (headless)
        return runHeadless(argc, argv);
    // Without a display Qt would abort with advice to reinstall it: say what works instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "burrow: there is no display to show a window on (DISPLAY and WAYLAND_DISPLAY are "
                             "unset); run Burrow without a window with “burrow --headless”\n");
        return burrow::ControlProtocol::Failed;
    }

    burrow::ResourceLimits::raiseOpenFileLimit();
    burrow::ResourceLimits::returnLargeBuffersAtOnce();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Burrow"));
    QApplication::setApplicationVersion(QStringLiteral(BURROW_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.kestrelhaven.burrow"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/burrow.svg")));
    // Closing the last window leaves the event loop running; leaving goes through the delegate's
    // own paths, such as handleSignal.
    QApplication::setQuitOnLastWindowClosed(false);
    burrow::installTranslations(app);

    burrow::SignalHandler& signalHandler = burrow::SignalHandler::install();

    burrow::SingleInstance instance;
    QString refusal;
    QStringList handedOver;
    switch (instance.becomePrimary(&refusal)) {
    case burrow::SingleInstance::Role::Primary:
        break;
    case burrow::SingleInstance::Role::Secondary:
        // Matches the mode that runHeadless sets, so only a headless Burrow is offered the
        // takeover; a windowed one is asked to show itself.
        if (burrow::SingleInstance::runningMode() == QStringLiteral("headless")) {
            const auto taken = takeOverFromHeadless(instance);
            // Declined: another Burrow keeps running, as the exit status says.
            if (!taken)
                return burrow::ControlProtocol::AlreadyRunning;
            // Handed to the delegate below, which turns these tunnels on here.
            handedOver = *taken;
            break;
        }
        // The running Burrow's requestReceived handler reopens its window; success ends this start
        // with status 0.
        if (burrow::SingleInstance::sendRequest(QStringLiteral("show")))
            return 0;
        std::fprintf(stderr, "burrow: another Burrow uses these settings but does not answer here (does it run with "
                             "another XDG_RUNTIME_DIR?)\n");
        return burrow::ControlProtocol::AlreadyRunning;
    case burrow::SingleInstance::Role::Refused:
        std::fprintf(stderr, "burrow: %s\n", qPrintable(refusal));
        burrow::Alerts::tell(nullptr, QMessageBox::Critical,
                             QCoreApplication::translate("main", "Burrow cannot start."), refusal);
        return 1;
    }

    burrow::SettingsStore store(burrow::SettingsStore::defaultPath());
    burrow::TunnelEngine engine;
    // The tunnels are the session's from the start: the command line finds them all before any
    // window is made.
    burrow::TunnelSession session(store, engine);
    burrow::Application delegate(session);
    delegate.setHandedOverTunnels(handedOver);
    // Unlike headless mode, signals reach the Application, which decides how to end.
    QObject::connect(&signalHandler, &burrow::SignalHandler::caught, &delegate, &burrow::Application::handleSignal);
    QObject::connect(&instance, &burrow::SingleInstance::requestReceived, &delegate, [&delegate](const QString& r) {
        if (r == QStringLiteral("show"))
            delegate.reopen();
    });
    // Built after the delegate, so it is destroyed first; the notices' log requests are then
    // routed to the delegate.
    burrow::RunningServices services(session, engine, store, instance);
    QObject::connect(&services.notices(), &burrow::TunnelNotices::showLogRequested, &delegate,
                     &burrow::Application::showTunnelLog);
    // The window and keyring are looked up through callbacks at question time, because the main
    // window may not be loaded when questions arrive.
    burrow::QuestionPresenter questions(
        services.questions(), [&delegate] { return delegate.mainWindowIfLoaded(); },
        [&delegate] { return delegate.keyringAvailable(); });
    QObject::connect(&questions, &burrow::QuestionPresenter::waitingChanged, &delegate,
                     [&delegate, &questions](const QStringList& names) {
                         // The tray may not exist yet. Each change reconnects it, and
                         // Qt::UniqueConnection keeps repeated changes from connecting
                         // answerRequested more than once.
                         if (burrow::TrayController* tray = delegate.trayIfMade()) {
                             tray->setWaitingQuestions(names);
                             QObject::connect(tray, &burrow::TrayController::answerRequested, &questions,
                                              &burrow::QuestionPresenter::bringForward, Qt::UniqueConnection);
                         }
                     });
    QObject::connect(&services.notices(), &burrow::TunnelNotices::answerRequested, &questions,
                     &burrow::QuestionPresenter::bringForward);
    // Start-up is deferred so it runs once QApplication::exec has started the event loop.
    QTimer::singleShot(0, &delegate, &burrow::Application::startUp);
    // The event loop's status passes through leave, which may end the process itself with that
    // status.
    return leave(QApplication::exec(), store);
}
