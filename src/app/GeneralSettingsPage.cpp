/*
 * Builds the General settings pane from three check boxes, each seeded from the settings store and
 * written back on every toggle. The tray box stores icon mode 1 when checked and 0 when not, then
 * emits iconModeChanged so the change takes effect at once. The login box goes through
 * toggleLaunchAtLogin, which updates both the store and the login item and raises an alert when
 * either fails.
 */
#include "GeneralSettingsPage.h"

#include "Alerts.h"
#include "model/SettingsKeys.h"
#include "model/SettingsStore.h"
#include "platform/LoginItem.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace burrow {

GeneralSettingsPage::GeneralSettingsPage(SettingsStore& store, QWidget* parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("GeneralPreferences"));
    auto* layout = new QVBoxLayout(this);
    m_tray = new QCheckBox(tr("Show Burrow in the system tray"), this);
    // Only mode 1 counts as the tray: any other stored value leaves the box unchecked until the
    // next toggle writes 1 or 0.
    m_tray->setChecked(store.iconMode() == 1);
    layout->addWidget(m_tray);
    // A note, yet text to read: the theme's text colour (a disabled label is drawn too faint to read).
    auto* trayNote = new QLabel(tr("Without the tray icon Burrow is an ordinary window."), this);
    trayNote->setWordWrap(true);
    layout->addWidget(trayNote);
    connect(m_tray, &QCheckBox::toggled, this, [this](bool on) {
        m_store.setIconMode(on ? 1 : 0);
        emit iconModeChanged();
    });

    m_startAtLogin = new QCheckBox(tr("Start Burrow at login"), this);
    m_startAtLogin->setChecked(store.autoLaunch());
    layout->addWidget(m_startAtLogin);
    connect(m_startAtLogin, &QCheckBox::toggled, this, &GeneralSettingsPage::toggleLaunchAtLogin);

    m_notifications = new QCheckBox(tr("Notify me when a tunnel stops with an error or comes back"), this);
    // With no stored value the box starts checked.
    m_notifications->setChecked(store.value(SettingsKeys::notifications).toBool(true));
    layout->addWidget(m_notifications);
    connect(m_notifications, &QCheckBox::toggled, this,
            [this](bool on) { m_store.setValue(SettingsKeys::notifications, on); });

    layout->addStretch();
    auto* help = new QPushButton(tr("Help"), this);
    connect(help, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QStringLiteral("https://burrow.kestrelhaven.com/help/general/"))); });
    layout->addWidget(help, 0, Qt::AlignRight);
}

void GeneralSettingsPage::toggleLaunchAtLogin()
{
    const bool on = m_startAtLogin->isChecked();
    // The store is written first and the login item second, and both run whatever the other's
    // result, so the alert below covers a failure of either.
    const bool saved = m_store.setAutoLaunch(on);
    QString error;
    if (LoginItem::setEnabled(on, &error) && saved)
        return;
    // These texts are shown as they are; what went wrong, and where, follows them.
    Alerts::Spec alert;
    alert.message = QStringLiteral("An error ocurred");
    alert.informative = on ? QStringLiteral("Couldn't add Burrow Helper App to launch at login item list.")
                           : QStringLiteral("Couldn't remove Burrow Helper App from launch at login item list.");
    // The login item's own error text is preferred; when it set none, for instance because only
    // the store write failed, the store's last error is shown instead.
    alert.informative += QStringLiteral("\n\n") + (error.isEmpty() ? m_store.lastError() : error);
    Alerts::show(this, alert);
}

} // namespace burrow
