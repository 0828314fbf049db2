/*
 * Builds a settings window whose toolbar buttons switch the pages of a stacked widget. Each button
 * stores its page's stack index as data, and showPane keeps the checked button in step with the
 * page shown. Closing accepts the event and then emits closed.
 */
#include "PreferencesWindow.h"

#include "AboutPage.h"
#include "GeneralSettingsPage.h"
#include "KeysSettingsPage.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QIcon>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace burrow {

PreferencesWindow::PreferencesWindow(SettingsStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint)
{
    setWindowTitle(tr("Burrow Preferences"));
    setObjectName(QStringLiteral("PreferencesWindow"));
    // A window of settings closes as a dialog does.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_stack = new QStackedWidget(this);
    m_general = new GeneralSettingsPage(store, m_stack);
    m_keys = new KeysSettingsPage(store, m_stack);
    m_about = new AboutPage(m_stack);
    m_group = new QActionGroup(this);

    // Each call appends the page to the stack and a checkable, exclusive button to the toolbar,
    // storing the stack index in the button's data so showPane can match it. The order of calls
    // sets the indices: General 0, Private Keys 1, About 2, as in the Pane enum.
    const auto pane = [this, toolbar](QWidget* widget, const QString& label, const QString& icon) {
        const int index = m_stack->addWidget(widget);
        QAction* action = toolbar->addAction(QIcon::fromTheme(icon), label);
        action->setCheckable(true);
        action->setData(index);
        m_group->addAction(action);
        connect(action, &QAction::triggered, this, [this, index] { showPane(index); });
    };
    pane(m_general, tr("General"), QStringLiteral("preferences-system"));
    pane(m_keys, tr("Private Keys"), QStringLiteral("dialog-password"));
    // The expanding spacer pushes About to the far end of the toolbar; it adds no button and takes
    // no stack index.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    pane(m_about, tr("About"), QStringLiteral("help-about"));

    layout->addWidget(toolbar);
    layout->addWidget(m_stack);
    resize(620, 420);
    // Starting on General also checks its button, so one button is checked from the first paint.
    showPane(General);
}

void PreferencesWindow::showPane(int pane)
{
    // An index outside the stack, such as 3 with three pages or -1, leaves the page and the checks
    // as they were.
    if (pane < 0 || pane >= m_stack->count())
        return;
    m_stack->setCurrentIndex(pane);
    // Checks the button whose stored index equals pane and unchecks every other one.
    for (QAction* action : m_group->actions())
        action->setChecked(action->data().toInt() == pane);
}

int PreferencesWindow::currentPane() const
{
    return m_stack->currentIndex();
}

void PreferencesWindow::closeEvent(QCloseEvent* event)
{
    // Accepting lets the close go ahead; closed follows for every path here, including Escape and
    // the Close shortcut, which both call close().
    event->accept();
    emit closed();
}

} // namespace burrow
