/*
 * Drives the tray icon, its tooltip and its menu from the session's tunnel list and engine. Status
 * changes are batched by a single-shot timer into refreshState, which sets the tooltip from
 * summary() and picks the image. While the engine reports scheduling, a second timer cycles the
 * connecting images and refreshState leaves the image alone. The menu is rebuilt in place each
 * time it is about to show, and its actions reach the rest of the program only through signals.
 * m_waiting holds the names of tunnels with pending questions and feeds the tooltip, the image and
 * the menu.
 */
#include "TrayController.h"

#include "StatusImages.h"
#include "ThemedIcon.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsStore.h"
#include "session/TunnelSession.h"

#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QSystemTrayIcon>

#include <array>

namespace burrow {

TrayController::TrayController(TunnelSession& session, QObject* parent)
    : QObject(parent), m_store(session.store()), m_manager(session.engine()), m_list(session.list())
{
    // Each tick advances the connecting images by one step through roll().
    m_animation.setInterval(animationIntervalMs);
    connect(&m_animation, &QTimer::timeout, this, &TrayController::roll);
    // The engine's scheduling flag starts and stops the animation.
    connect(&m_manager, &TunnelEngine::isSchedulingAssigned, this, &TrayController::schedulingAssigned);
    // Status changes come in bursts (a thousand tunnels turned on): the icon follows once per interval.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(refreshDelayMs);
    connect(&m_refresh, &QTimer::timeout, this, &TrayController::refreshState);
    // Started, not restarted: a steady stream of changes still refreshes every interval.
    connect(&m_list.stateNotifier(), &TunnelStateNotifier::statusChanged, this, [this] {
        // Only an idle timer is started. For example, a thousand changes within one interval cause
        // one refresh.
        if (!m_refresh.isActive())
            m_refresh.start();
    });
}

TrayController::~TrayController()
{
    // The menu is built without a QObject parent, so nothing else deletes it.
    delete m_menu;
}

QIcon TrayController::icon(Image image)
{
    // Indexed by the Image's integer value, so this order has to follow the enum's.
    static const char* const names[] = {"disconnected", "connected",   "connecting2",
                                        "connecting3",  "connecting4", "attention"};
    const QString name = QLatin1StringView(names[static_cast<int>(image)]);
    // The panel's colour is the desktop's, not the application's palette (a light palette on a dark
    // panel, a dark one on a light panel): a light glyph in a dark halo reads on either, at 3:1 or
    // more, and the states keep their shapes.
    return ThemedIcon::haloed(QStringLiteral(":/icons/burrow-%1-symbolic.svg").arg(name), QColor(0xf2, 0xf2, 0xf2),
                              QColor(0x1a, 0x1a, 0x1a));
}

bool TrayController::setVisible(bool visible)
{
    // Hiding deletes the tray icon and stops the animation; it always reports success.
    if (!visible) {
        delete m_tray;
        m_tray = nullptr;
        m_animation.stop();
        return true;
    }
    // Returns false when the desktop offers no tray, leaving the icon absent.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setToolTip(QStringLiteral("Burrow"));
        // Left click opens the same menu as right click.
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                popUpMenu();
        });
        m_menu = buildStatusMenu();
        m_tray->setContextMenu(m_menu);
        // Actions are reparented to m_menu before fresh is deleted, so they outlive it.
        connect(m_menu, &QMenu::aboutToShow, this, [this] {
            // Rebuild in place: the tray keeps its menu object.
            QMenu* fresh = buildStatusMenu();
            m_menu->clear();
            for (QAction* a : fresh->actions()) {
                a->setParent(m_menu);
                m_menu->addAction(a);
            }
            delete fresh;
        });
    }
    // The new or shown icon gets the current tooltip and image at once.
    refreshState();
    m_tray->show();
    return true;
}

QString TrayController::summary() const
{
    // Each tunnel lands in at most one bucket: active counts as on, otherwise a stopped error as
    // failed, otherwise a pending reload as reconnecting.
    int on = 0;
    QStringList failed, retrying;
    for (const Tunnel& t : m_list.tunnels()) {
        if (t.isActive())
            ++on;
        else if (t.lastStatus() == TunnelState::ErrorStop)
            failed << t.tunnelName();
        else if (t.needReload())
            retrying << t.tunnelName(); // down, and about to try again
    }
    // Example: 3 on and one tunnel "db" retrying give "3 on, 1 reconnecting: db" after the name
    // prefix.
    QString text = tr("%n on", nullptr, on);
    if (!retrying.isEmpty())
        text += tr(", %n reconnecting: %1", nullptr, int(retrying.size())).arg(retrying.join(QStringLiteral(", ")));
    if (!failed.isEmpty())
        text += tr(", %n failed: %1", nullptr, int(failed.size())).arg(failed.join(QStringLiteral(", ")));
    if (!m_waiting.isEmpty())
        text += tr(", waiting for your answer: %1").arg(m_waiting.join(QStringLiteral(", ")));
    text = QStringLiteral("Burrow — ") + text;
    // With groups, a line for each: how many of its tunnels are on, and how many failed.
    QStringList order;
    QHash<QString, std::array<int, 3>> counts; // tunnels, on, failed
    for (const Tunnel& t : m_list.tunnels()) {
        const QString group = t.groupName();
        if (group.isEmpty())
            continue;
        if (!counts.contains(group))
            order << group;
        auto& c = counts[group];
        ++c[0];
        // The group lines count Connected status, not isActive, and each comparison adds 0 or 1.
        c[1] += t.lastStatus() == TunnelState::Connected;
        c[2] += t.lastStatus() == TunnelState::ErrorStop;
    }
    for (const QString& group : std::as_const(order)) {
        const auto& c = counts[group];
        // Example: group "work" with 4 tunnels, 2 connected and 1 failed gives "work: 2 of 4 on, 1
        // failed".
        text += u'\n' + tr("%1: %2 of %n on", nullptr, c[0]).arg(group).arg(c[1]);
        if (c[2] > 0)
            text += tr(", %n failed", nullptr, c[2]);
    }
    return text;
}

void TrayController::setWaitingQuestions(const QStringList& tunnelNames)
{
    // An unchanged list causes no refresh.
    if (tunnelNames == m_waiting)
        return;
    m_waiting = tunnelNames;
    refreshState();
}

void TrayController::refreshState()
{
    if (!m_tray)
        return;
    m_tray->setToolTip(summary());
    // During the animation only the tooltip changes; roll owns the image.
    if (m_animation.isActive())
        return;
    const auto tunnels = m_list.tunnels();
    const bool failed = std::any_of(tunnels.cbegin(), tunnels.cend(),
                                    [](const Tunnel& t) { return t.lastStatus() == TunnelState::ErrorStop; });
    // Attention wins over Connected, which wins over Disconnected.
    setImage(failed || !m_waiting.isEmpty() ? Image::Attention
             : m_manager.hasRunningTasks()  ? Image::Connected
                                            : Image::Disconnected);
}

bool TrayController::isVisible() const
{
    return m_tray && m_tray->isVisible();
}

QMenu* TrayController::buildStatusMenu()
{
    // The caller owns the returned menu, which has no parent.
    auto* menu = new QMenu;
    menu->setMinimumWidth(256);
    menu->addAction(tr("Open Burrow"), this, &TrayController::openMainWindowRequested);
    menu->addAction(tr("Turn All On"), this, &TrayController::turnOnAllRequested);
    menu->addAction(tr("Turn All Off"), this, &TrayController::turnOffAllRequested);
    menu->addAction(tr("Reconnect All"), this, &TrayController::reconnectAllRequested);
    const QList<Tunnel> tunnels = m_list.tunnels();
    // Tunnels without a group at the top; each group a submenu with its own Turn All On and Off.
    QHash<QString, QMenu*> groups;
    // Each group's submenu is created at its first tunnel, so submenus appear in first-seen order.
    for (const Tunnel& t : tunnels) {
        QMenu* into = menu;
        if (const QString group = t.groupName(); !group.isEmpty()) {
            into = groups.value(group);
            if (!into) {
                // "&" in a name is a character, not a shortcut marker.
                into = menu->addMenu(QString(group).replace(u'&', QStringLiteral("&&")));
                into->addAction(tr("Turn All On"), this, [this, group] { emit groupTurnOnRequested(group); });
                into->addAction(tr("Turn All Off"), this, [this, group] { emit groupTurnOffRequested(group); });
                into->addSeparator();
                groups.insert(group, into);
            }
        }
        QAction* entry =
            into->addAction(QStringLiteral(" ") + QString(t.tunnelName()).replace(u'&', QStringLiteral("&&")));
        entry->setData(t.tunnelId());
        // Drawn from a 16 px pixmap of the state's image.
        entry->setIcon(QIcon(QIcon(StatusImages::tunnelStatePath(t.lastStatus())).pixmap(16, 16)));
        const QString id = t.tunnelId();
        // The id is captured by value; the list is rebuilt before every show.
        connect(entry, &QAction::triggered, this, [this, id] { emit toggleRequested(id); });
    }
    if (!tunnels.isEmpty())
        menu->addSeparator();
    // One entry per waiting tunnel; each emits the same answerRequested, with no name.
    for (const QString& name : std::as_const(m_waiting))
        menu->addAction(tr("Answer the Question of “%1”…").arg(QString(name).replace(u'&', QStringLiteral("&&"))), this,
                        &TrayController::answerRequested);
    if (!m_waiting.isEmpty())
        menu->addSeparator();
    menu->addAction(tr("Preferences..."), this, &TrayController::preferencesRequested);
    menu->addSeparator();
    menu->addAction(tr("Quit Burrow"), this, &TrayController::quitRequested);
    return menu;
}

void TrayController::popUpMenu()
{
    if (!m_tray || !m_menu)
        return;
    // Opens at the icon's bottom-left when the tray reports a valid geometry, otherwise at the
    // cursor.
    m_menu->popup(m_tray->geometry().isValid() ? m_tray->geometry().bottomLeft() : QCursor::pos());
}

void TrayController::setImage(Image image)
{
    // Recorded even without a tray, so roll and refreshState work from the last image chosen.
    m_image = image;
    if (m_tray)
        m_tray->setIcon(icon(image));
}

void TrayController::schedulingAssigned(bool scheduling)
{
    if (scheduling) {
        // The animation runs only while a tray icon exists.
        if (!m_animation.isActive() && m_tray)
            m_animation.start();
        return;
    }
    // Stopping first lets refreshState set the static image again.
    m_animation.stop();
    refreshState();
}

void TrayController::roll()
{
    // Cycles Connecting2 to 3 to 4 and back to 2; any other image starts the cycle at 2.
    switch (m_image) {
    case Image::Connecting2:
        setImage(Image::Connecting3);
        break;
    case Image::Connecting3:
        setImage(Image::Connecting4);
        break;
    default:
        setImage(Image::Connecting2);
        break;
    }
}

} // namespace burrow
