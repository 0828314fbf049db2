#pragma once

#include <QWidget>

class QActionGroup;
class QStackedWidget;

namespace burrow {

class AboutPreferencesViewController;
class GeneralPreferencesViewController;
class PrivateKeysPreferencesViewController;
class SettingsStore;

// The preferences window: General, Private Keys and, after a flexible space, About, switched by
// a toolbar. Closing hides it; it is never destroyed while Burrow runs.
class PreferencesWindowController final : public QWidget
{
    Q_OBJECT

public:
    enum Pane { General = 0, PrivateKeys = 1, About = 2 };

    explicit PreferencesWindowController(SettingsStore& store, QWidget* parent = nullptr);

    void showPane(int pane);
    int currentPane() const;
    GeneralPreferencesViewController& general() const { return *m_general; }
    PrivateKeysPreferencesViewController& privateKeys() const { return *m_keys; }
    AboutPreferencesViewController& about() const { return *m_about; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QStackedWidget* m_stack = nullptr;
    QActionGroup* m_group = nullptr;
    GeneralPreferencesViewController* m_general = nullptr;
    PrivateKeysPreferencesViewController* m_keys = nullptr;
    AboutPreferencesViewController* m_about = nullptr;
};

} // namespace burrow
