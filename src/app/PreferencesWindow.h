#pragma once

#include <QWidget>

class QActionGroup;
class QStackedWidget;

namespace burrow {

class AboutPage;
class GeneralSettingsPage;
class KeysSettingsPage;
class SettingsStore;

// The preferences window: General, Private Keys and, after a flexible space, About, switched by
// a toolbar. Closing hides it; it is never destroyed while Burrow runs.
class PreferencesWindow final : public QWidget
{
    Q_OBJECT

public:
    enum Pane { General = 0, PrivateKeys = 1, About = 2 };

    explicit PreferencesWindow(SettingsStore& store, QWidget* parent = nullptr);

    void showPane(int pane);
    int currentPane() const;
    GeneralSettingsPage& general() const { return *m_general; }
    KeysSettingsPage& privateKeys() const { return *m_keys; }
    AboutPage& about() const { return *m_about; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QStackedWidget* m_stack = nullptr;
    QActionGroup* m_group = nullptr;
    GeneralSettingsPage* m_general = nullptr;
    KeysSettingsPage* m_keys = nullptr;
    AboutPage* m_about = nullptr;
};

} // namespace burrow
