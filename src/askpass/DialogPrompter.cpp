#include "DialogPrompter.h"

#include "SecretDialog.h"
#include "platform/Translations.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace burrow {

namespace {

// Why no dialog could be shown, for whoever looks into it (QT_LOGGING_RULES="burrow.askpass.debug=true"):
// ssh passes what burrow-askpass writes to standard error on to the tunnel's log, which stays quiet.
Q_LOGGING_CATEGORY(lcDialogs, "burrow.askpass", QtInfoMsg)

// A connected Unix stream socket, or -1.
int connectTo(const QByteArray& path, bool abstract)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) {
        ::close(fd);
        return -1;
    }
    std::copy(path.cbegin(), path.cend(), address.sun_path + offset);
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + static_cast<size_t>(path.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool connectsTo(const QByteArray& path, bool abstract)
{
    const int fd = connectTo(path, abstract);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Whether an X server on that socket answers a client now: the connection set-up of the X
// protocol, answered at all (a desktop's server answers "authorisation required" to this one,
// which brings no cookie; Qt will). A server that is there but does not answer makes Qt abort, so
// it is asked first.
bool xServerAccepts(const QByteArray& path, bool abstract, int timeoutMs)
{
    const int fd = connectTo(path, abstract);
    if (fd < 0)
        return false;
    // Byte order "l", protocol 11.0, no authorisation data.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    unsigned char status = 0;
    pollfd readable{fd, POLLIN, 0};
    const bool answered = ::write(fd, setup, sizeof setup) == static_cast<ssize_t>(sizeof setup) &&
                          ::poll(&readable, 1, timeoutMs) == 1 && ::read(fd, &status, 1) == 1;
    ::close(fd);
    return answered && status <= 2; // failed (authorisation), success, authenticate
}

bool xServerAccepts(const QByteArray& path)
{
    // No socket file: no X server (Burrow hands ssh DISPLAY=:9999 when it has none itself).
    if (!QFileInfo::exists(QFile::decodeName(path)))
        return false;
    // A busy server may turn a client away for a moment: tries over about five seconds.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (xServerAccepts(path, true, 1000) || xServerAccepts(path, false, 1000))
            return true;
        ::usleep(250 * 1000);
    }
    return false;
}

// Qt aborts the program when its platform cannot reach the display, so look first. Burrow hands
// ssh DISPLAY=:9999 when it has none itself; that display does not exist. Only a local display
// counts: a remote one (ssh -X) may hang or abort Qt, and an offscreen platform shows nothing
// anyone could answer.
bool displayReachable()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.startsWith(QLatin1StringView("offscreen")) || platform.startsWith(QLatin1StringView("minimal")) ||
        platform.startsWith(QLatin1StringView("vnc")))
        return false;
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty()) {
        const QString socket =
            wayland.startsWith(u'/') ? wayland : qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + wayland;
        if (connectsTo(QFile::encodeName(socket), false))
            return true;
    }
    const QString display = qEnvironmentVariable("DISPLAY");
    // ":N", ":N.S" or "unix:N": a local X server's socket. Anything else names another machine.
    QString local = display;
    if (local.startsWith(QLatin1StringView("unix:")))
        local = local.mid(4);
    if (!local.startsWith(u':'))
        return false;
    const QString number = local.mid(1).section(u'.', 0, 0);
    bool numeric = false;
    number.toUInt(&numeric);
    if (!numeric)
        return false;
    return xServerAccepts("/tmp/.X11-unix/X" + number.toLatin1());
}

} // namespace

DialogPrompter::DialogPrompter(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

DialogPrompter::~DialogPrompter() = default;

bool DialogPrompter::ensureApplication()
{
    if (m_app)
        return true;
    if (m_failed || !displayReachable()) {
        if (!m_failed)
            qCDebug(lcDialogs).noquote() << "no display answers: DISPLAY" << qgetenv("DISPLAY") << "WAYLAND_DISPLAY"
                                         << qgetenv("WAYLAND_DISPLAY") << "QT_QPA_PLATFORM"
                                         << qgetenv("QT_QPA_PLATFORM");
        m_failed = true;
        return false;
    }
    // Should the display still turn Qt away, Qt falls back to a platform that shows nothing, which
    // counts as no display rather than aborting.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM",
            (platform.isEmpty() ? QByteArray(qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland" : "xcb") : platform) +
                ";offscreen");
    // A display that answered the probe can still turn Qt's own connection away a moment later
    // when the machine is loaded: it is tried again before the question goes unasked.
    constexpr int attempts = 3;
    for (int attempt = 1; attempt <= attempts && !m_app; ++attempt) {
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        if (QGuiApplication::platformName() != QLatin1StringView("offscreen"))
            break;
        qCDebug(lcDialogs) << "the display turned Qt away, attempt" << attempt << "of" << attempts;
        m_app.reset();
        if (attempt < attempts)
            QThread::msleep(250);
    }
    if (!m_app) {
        m_failed = true;
        return false;
    }
    installTranslations(*m_app);
    QApplication::setApplicationName(QStringLiteral("Burrow - Ask Password"));
    QApplication::setDesktopFileName(QStringLiteral("com.kestrelhaven.burrow"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("com.kestrelhaven.burrow")));
    return true;
}

std::optional<bool> DialogPrompter::confirmHostKey(const QString& prompt, const AskpassPrompt::HostKeyDetails& key,
                                                   const QString& tunnelName)
{
    if (!ensureApplication())
        return std::nullopt;
    QMessageBox box(QMessageBox::Warning, QApplication::translate("DialogPrompter", "Burrow - Unknown Server Key"),
                    QString());
    box.setTextFormat(Qt::PlainText);
    const QString server = key.host.isEmpty() ? QApplication::translate("DialogPrompter", "the server") : key.host;
    box.setText(tunnelName.isEmpty()
                    ? QApplication::translate("DialogPrompter", "Do you trust the key of %1?").arg(server)
                    : QApplication::translate("DialogPrompter", "Tunnel “%1”: do you trust the key of %2?")
                          .arg(tunnelName, server));
    // ssh's re-ask has no details: its own words are all there is to show.
    box.setInformativeText(
        key.fingerprint.isEmpty()
            ? prompt
            : QApplication::translate(
                  "DialogPrompter",
                  "This computer has not connected to this server before. The server identifies itself with this "
                  "%1 key:\n\n%2\n\nTrust it only if it is the key you expect (ask the server's administrator). "
                  "A trusted key is remembered in ~/.ssh/known_hosts.")
                  .arg(key.keyType, key.fingerprint));
    QPushButton* no = box.addButton(QApplication::translate("DialogPrompter", "No"), QMessageBox::RejectRole);
    QPushButton* yes =
        box.addButton(QApplication::translate("DialogPrompter", "Yes, Trust It"), QMessageBox::AcceptRole);
    // Return refuses: accepting an unknown key takes a deliberate click.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

std::optional<AskpassPrompter::SecretAnswer>
DialogPrompter::askSecret(const QString& header, const QString& rememberTitle, const std::function<bool()>& canRemember)
{
    if (!ensureApplication())
        return std::nullopt;
    SecretDialog dialog(header, rememberTitle, canRemember());
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return SecretAnswer{dialog.text(), dialog.remember()};
}

std::optional<bool> DialogPrompter::confirm(const QString& text, const QString& tunnelName)
{
    if (!ensureApplication())
        return std::nullopt;
    QMessageBox box(QMessageBox::Question, QApplication::translate("DialogPrompter", "Burrow - Confirm"), text);
    box.setTextFormat(Qt::PlainText);
    if (!tunnelName.isEmpty())
        box.setText(QApplication::translate("DialogPrompter", "Tunnel “%1”: %2").arg(tunnelName, text));
    QPushButton* no = box.addButton(QApplication::translate("DialogPrompter", "No"), QMessageBox::RejectRole);
    QPushButton* yes = box.addButton(QApplication::translate("DialogPrompter", "Yes"), QMessageBox::AcceptRole);
    // Allowing takes a deliberate click: Return and Escape refuse.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void DialogPrompter::showNotice(const QString& text, const QString& tunnelName)
{
    if (!ensureApplication())
        return;
    QMessageBox box(QMessageBox::Information, QApplication::translate("DialogPrompter", "Burrow - Security Key"),
                    tunnelName.isEmpty()
                        ? text
                        : QApplication::translate("DialogPrompter", "Tunnel “%1”: %2").arg(tunnelName, text));
    box.setTextFormat(Qt::PlainText);
    box.addButton(QApplication::translate("DialogPrompter", "Hide"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace burrow
