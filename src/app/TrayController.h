#pragma once

#include <QIcon>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QMenu;
class QSystemTrayIcon;

namespace burrow {

class SettingsStore;
class TunnelListModel;
class TunnelSession;
class TunnelEngine;

// The tray icon: the aggregate state as an image (animated while tunnels are being started), and
// the status menu with one entry per tunnel, rebuilt each time it opens.
class TrayController final : public QObject
{
    Q_OBJECT

public:
    // Attention: a tunnel stopped with an error (shown whenever no start is under way).
    enum class Image { Disconnected, Connected, Connecting2, Connecting3, Connecting4, Attention };

    explicit TrayController(TunnelSession& session, QObject* parent = nullptr);
    ~TrayController() override;

    // Shows or removes the icon; false when the desktop has no tray to show it in.
    bool setVisible(bool visible);
    bool isVisible() const;
    Image image() const { return m_image; }
    bool isAnimating() const { return m_animation.isActive(); }
    // What the tooltip says: "3 on, 1 failed: db".
    QString summary() const;
    // The tunnels whose questions wait for the person: the icon asks for attention, the tooltip
    // names them, and the menu has an entry that brings the question forward.
    void setWaitingQuestions(const QStringList& tunnelNames);

    // A new status menu: the three fixed entries, then the tunnels and a separator when there are
    // any, then the rest. The caller owns it.
    QMenu* buildStatusMenu();

    static constexpr int fixedEntries = 4;
    static constexpr int animationIntervalMs = 500;
    static constexpr int refreshDelayMs = 150;
    static QIcon icon(Image image);

signals:
    void openMainWindowRequested();
    void preferencesRequested();
    void turnOnAllRequested();
    void turnOffAllRequested();
    void reconnectAllRequested();
    void groupTurnOnRequested(const QString& group);
    void groupTurnOffRequested(const QString& group);
    void toggleRequested(const QString& tunnelId);
    void quitRequested();
    void answerRequested();

private:
    void schedulingAssigned(bool scheduling);
    // The image and tooltip for the tunnels' states now, unless a start is being animated.
    void refreshState();
    void roll();
    void setImage(Image image);
    void popUpMenu();

    SettingsStore& m_store;
    TunnelEngine& m_manager;
    TunnelListModel& m_list;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
    QTimer m_animation;
    QTimer m_refresh;
    Image m_image = Image::Disconnected;
    QStringList m_waiting;
};

} // namespace burrow
