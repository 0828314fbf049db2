// Burrow in German: run with LANGUAGE=de (see tests/CMakeLists.txt), the translations built into
// the application turn its menus, the tray menu and the engine's messages German, and Qt's own
// buttons follow; texts kept in English stay so.

#include "app/MainWindow.h"
#include "app/TrayController.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsStore.h"
#include "model/Tunnel.h"
#include "model/TunnelExchange.h"
#include "platform/Translations.h"
#include "session/TunnelSession.h"
#include "support/EngineHarness.h"
#include "support/TempHome.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

QStringList texts(const QList<QAction*>& actions)
{
    QStringList out;
    for (const QAction* a : actions)
        out << a->text();
    return out;
}

class Translations : public ::testing::Test
{
protected:
    test::TempHome m_home;
    SettingsStore m_store{m_home.file(QStringLiteral("settings.json"))};
};

} // namespace

TEST_F(Translations, MenusAreGerman)
{
    ASSERT_EQ(qEnvironmentVariable("LANGUAGE"), QStringLiteral("de")) << "run through ctest";
    TunnelSession session(m_store, burrow::test::engine());
    MainWindow window(session);
    const QStringList menus = texts(window.menuBar()->actions());
    EXPECT_TRUE(menus.contains(QStringLiteral("&Datei"))) << menus.join(u',').toStdString();
    EXPECT_TRUE(menus.contains(QStringLiteral("&Hilfe"))) << menus.join(u',').toStdString();
    QStringList entries;
    for (const QAction* menu : window.menuBar()->actions())
        entries << texts(menu->menu()->actions());
    EXPECT_TRUE(entries.contains(QStringLiteral("Tunnel hinzufügen …"))) << entries.join(u',').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("Burrow beenden")));

    TrayController tray(session);
    std::unique_ptr<QMenu> status(tray.buildStatusMenu());
    EXPECT_EQ(texts(status->actions()).mid(0, TrayController::fixedEntries),
              (QStringList{QStringLiteral("Burrow öffnen"), QStringLiteral("Alle einschalten"),
                           QStringLiteral("Alle ausschalten")}));
}

TEST_F(Translations, StatesAndQtButtonsAreGermanToo)
{
    EXPECT_EQ(Tunnel::briefTextForStatus(TunnelState::Connected), QStringLiteral("Verbunden"));
    // The engine's messages for what ssh printed.
    EXPECT_EQ(QCoreApplication::translate("TunnelEngine", "Connection closed by remote host"),
              QStringLiteral("Verbindung von der Gegenseite geschlossen"));
    // Qt's standard buttons, from Qt's own translation (qt6-translations-l10n).
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
}

// Counted texts take the language's plural forms; burrow-askpass's words, which it loads only when it
// has to ask, are German too.
TEST_F(Translations, CountsAndAskpassWordsAreGerman)
{
    TunnelExchange::ImportCounts counts;
    counts.imported = 1;
    counts.existing = 2;
    EXPECT_EQ(TunnelExchange::reportText(counts), QStringLiteral("1 Tunnel importiert, 2 waren bereits vorhanden."));
    counts.imported = 0;
    counts.existing = 1;
    EXPECT_EQ(TunnelExchange::reportMessage(counts), QStringLiteral("Nichts Neues zu importieren"));
    EXPECT_EQ(TunnelExchange::reportText(counts), QStringLiteral("0 Tunnel importiert, 1 war bereits vorhanden."));
    EXPECT_EQ(translated("burrow::AskpassProgram", "Remember this password in my keyring"),
              QStringLiteral("Dieses Passwort in meinem Schlüsselbund speichern"));
    EXPECT_EQ(translated("burrow::AskpassProgram", "not a text of Burrow's"), QStringLiteral("not a text of Burrow's"));
}
