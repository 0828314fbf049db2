// Burrow in German: run with LANGUAGE=de (see tests/CMakeLists.txt), the translations built into
// the application turn its menus, the tray menu and the engine's messages German, and Qt's own
// buttons follow; texts kept in English stay so.

#include "app/Alerts.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/PreferencesWindow.h"
#include "app/QuestionDialog.h"
#include "app/TrayController.h"
#include "app/TunnelEditorDialog.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsStore.h"
#include "model/Tunnel.h"
#include "model/TunnelExchange.h"
#include "platform/Translations.h"
#include "session/TunnelSession.h"
#include "support/EngineHarness.h"
#include "support/TempHome.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTabWidget>
#include <QXmlStreamReader>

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
                           QStringLiteral("Alle ausschalten"), QStringLiteral("Alle neu verbinden")}));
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

namespace {

// The English texts that have German words in burrow_de.ts: none of them may still show.
QSet<QString> translatedSources()
{
    QFile file(QStringLiteral(BURROW_TEST_SOURCE_DIR "/../translations/burrow_de.ts"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QSet<QString> sources;
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1StringView("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1StringView("translation") &&
                 xml.readElementText(QXmlStreamReader::IncludeChildElements) != source)
            sources.insert(source);
    }
    return sources;
}

// Every text a person reads in the widget and its children: titles, labels, buttons, tabs, menus,
// headers and placeholders.
QStringList shownTexts(QWidget* top)
{
    QStringList out{top->windowTitle()};
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets << top;
    for (QWidget* w : widgets) {
        if (auto* label = qobject_cast<QLabel*>(w))
            out << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            out << button->text();
        if (auto* box = qobject_cast<QGroupBox*>(w))
            out << box->title();
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            out << edit->placeholderText();
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                out << tabs->tabText(i);
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            for (int c = 0; c < view->model()->columnCount(); ++c)
                out << view->model()->headerData(c, Qt::Horizontal).toString();
        }
        for (const QAction* a : w->actions()) {
            out << a->text() << a->iconText();
            if (a->menu()) {
                for (const QAction* entry : a->menu()->actions())
                    out << entry->text();
            }
        }
    }
    out.removeAll(QString());
    return out;
}

} // namespace

// Every window and dialog in German: no text that has German words still shows in English.
TEST_F(Translations, EveryWindowAndDialogIsGerman)
{
    const QSet<QString> english = translatedSources();
    ASSERT_GT(english.size(), 300);
    TunnelSession session(m_store, test::engine());
    MainWindow window(session);
    TunnelEditorDialog editor(m_store, Tunnel(), TunnelEditorDialog::Mode::Create);
    PreferencesWindow preferences(m_store);
    QuestionQueue::Question secret;
    secret.tunnelName = QStringLiteral("db");
    secret.header = QStringLiteral("a question of ssh");
    secret.rememberTitle = QStringLiteral("remember");
    QuestionDialog asking(secret, true, &window);
    QuestionQueue::Question hostKey = secret;
    hostKey.kind = QuestionQueue::Question::Kind::HostKey;
    hostKey.host = QStringLiteral("[127.0.0.1]:2222");
    QuestionDialog trusting(hostKey, false, &window);
    for (QWidget* w : std::initializer_list<QWidget*>{&window, &editor, &preferences, &asking, &trusting}) {
        for (const QString& text : shownTexts(w)) {
            EXPECT_FALSE(english.contains(text))
                << w->metaObject()->className() << " shows “" << text.toStdString() << "” in English";
        }
    }
    const Alerts::Spec welcome = Application::welcome();
    for (const QString& text : {welcome.message, welcome.informative, welcome.defaultButton, welcome.alternateButton})
        EXPECT_FALSE(english.contains(text)) << "the welcome says “" << text.toStdString() << "” in English";
}

// The longer German words still read whole: the list's narrowest width says the everyday states
// without cutting them, the preferences' note is drawn as text (not as a faint disabled label), and
// every hint in an empty field of the editor fits it.
TEST_F(Translations, GermanTextFitsWhereItIsShown)
{
    TunnelSession session(m_store, burrow::test::engine());
    MainWindow window(session);
    window.show();
    auto* list = window.findChild<QAbstractItemView*>(QStringLiteral("TunnelList"));
    ASSERT_TRUE(list);
    const QString retrying =
        QCoreApplication::translate("Tunnel", "Connection failed, retry after %n seconds...", nullptr, 10);
    EXPECT_TRUE(retrying.startsWith(QStringLiteral("Fehlgeschlagen"))) << retrying.toStdString();
    EXPECT_GE(list->minimumWidth(), list->fontMetrics().horizontalAdvance(retrying) + 16);

    PreferencesWindow preferences(m_store);
    for (QLabel* label : preferences.findChildren<QLabel*>())
        EXPECT_TRUE(label->isEnabled()) << label->text().toStdString();

    TunnelEditorDialog editor(m_store, Tunnel(), TunnelEditorDialog::Mode::Create);
    editor.show();
    for (QLineEdit* field : editor.findChildren<QLineEdit*>()) {
        if (field->placeholderText().isEmpty() || !field->isVisible())
            continue;
        EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(field->placeholderText()))
            << field->placeholderText().toStdString();
    }
}
