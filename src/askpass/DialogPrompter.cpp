#include "DialogPrompter.h"

#include "SecretDialog.h"
#include "platform/Translations.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace burrow {

namespace {

bool connectsTo(const QByteArray& path, bool abstract)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::copy(path.cbegin(), path.cend(), address.sun_path + offset);
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + static_cast<size_t>(path.size()));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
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
    const QByteArray socket = "/tmp/.X11-unix/X" + number.toLatin1();
    return connectsTo(socket, true) || connectsTo(socket, false);
}

} // namespace

DialogPrompter::DialogPrompter(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

DialogPrompter::~DialogPrompter() = default;

bool DialogPrompter::ensureApplication()
{
    if (m_app)
        return true;
    if (m_failed || !displayReachable()) {
        m_failed = true;
        return false;
    }
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
    installTranslations(*m_app);
    QApplication::setApplicationName(QStringLiteral("Burrow - Ask Password"));
    QApplication::setDesktopFileName(QStringLiteral("com.kestrelhaven.burrow"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("com.kestrelhaven.burrow")));
    return true;
}

std::optional<bool> DialogPrompter::confirmHostKey(const QString& prompt)
{
    if (!ensureApplication())
        return std::nullopt;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Burrow - Ask Password"),
                    QStringLiteral("Burrow - Please confirm host key"));
    box.setInformativeText(prompt);
    QPushButton* no = box.addButton(QApplication::translate("DialogPrompter", "No"), QMessageBox::RejectRole);
    QPushButton* yes = box.addButton(QApplication::translate("DialogPrompter", "Yes"), QMessageBox::AcceptRole);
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

} // namespace burrow
