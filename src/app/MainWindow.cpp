/*
 * Builds and runs Burrow's main window: a filterable list of tunnels grouped into foldable
 * sections, with a details tab and a log tab for whatever is selected. The list shows the rows of
 * m_sections (a GroupedTunnelModel), which sit over the session's TunnelListModel; listRow and
 * rowOfListRow translate between the two row numbers, and the commands take rows of the tunnel
 * list. The constructor must build the actions before the menus and widgets, because those look
 * them up by Command. Each change of the selection goes through selectionChanged to
 * refreshSelected and updateActions. startUp, run after construction, restores the window state
 * that saveWindowState stores as JSON.
 */
#include "MainWindow.h"

#include "Alerts.h"
#include "ForwardsPanel.h"
#include "ImportExport.h"
#include "LogView.h"
#include "TunnelCellDelegate.h"
#include "engine/FingerprintTool.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsKeys.h"
#include "model/SettingsStore.h"
#include "session/GroupedTunnelModel.h"
#include "session/TunnelSession.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

namespace burrow {

namespace {

// Both start-up steps use this delay: the deferred dialog steps and the automatic connection of
// tunnels.
constexpr int kStartupDelayMs = 100;

// Escape typed into a field clears it. A key event of the field itself, not a shortcut: a shortcut
// would also take the Escape meant for a dialog opened over the window before the focus moved.
class ClearOnEscape final : public QObject
{
public:
    using QObject::QObject;
    // Consumes the event only for Escape in a field that has text. An empty field lets Escape pass
    // on to whatever handles it next, and every other key is left untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // qobject_cast gives null for anything that is not a QLineEdit, so the filter does nothing
        // on other objects.
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (!field || event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape ||
            field->text().isEmpty())
            return false;
        field->clear();
        return true;
    }
};

// A one-shot step of the start: 0.1 s on, and not while a dialog in front (the root warning, the
// start-up notice) waits for its answer, so that no two modal dialogs stack.
void afterStartupDialogs(QObject* context, std::function<void()> step)
{
    // With this as the timer's context, the step is dropped if context is destroyed first. The
    // lambda is mutable so that step can be moved into the next timer; the step therefore runs
    // once, whatever the number of retries.
    QTimer::singleShot(kStartupDelayMs, context, [context, step = std::move(step)]() mutable {
        // While any modal dialog is open, try again 0.1 s later instead of stacking a second one
        // on it.
        if (QApplication::activeModalWidget()) {
            afterStartupDialogs(context, std::move(step));
            return;
        }
        step();
    });
}
// Object name of the log view, set in buildWidgets.
const QString kLogTab = QStringLiteral("log_tab");

// The states in which the Turn On/Off button offers Turn Off. Any other state, NotConnected and
// ErrorStop among them, offers Turn On.
bool showsTurnOff(TunnelState status)
{
    switch (status) {
    case TunnelState::Waiting:
    case TunnelState::Connecting:
    case TunnelState::Connected:
    case TunnelState::ErrorRetry:
    case TunnelState::Reload:
    case TunnelState::Standby:
        return true;
    default:
        return false;
    }
}

} // namespace

// m_model points at the session's list and m_sections is owned by the window, so both live as long
// as the window.
MainWindow::MainWindow(TunnelSession& session, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_store(session.store()), m_manager(session.engine()),
      m_model(&session.list()), m_sections(new GroupedTunnelModel(session.list(), this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(tr("Burrow"));
    resize(860, 540);

    // buildMenus and buildWidgets dereference action(c), which is null until buildActions has
    // inserted that command.
    buildActions();
    buildMenus();
    buildWidgets();

    // All three notifications go to tunnelRefreshed, which redraws the details only when the
    // tunnel is the selected one.
    const TunnelStateNotifier& states = m_model->stateNotifier();
    connect(&states, &TunnelStateNotifier::statusChanged, this, &MainWindow::tunnelRefreshed);
    connect(&states, &TunnelStateNotifier::alertChanged, this, &MainWindow::tunnelRefreshed);
    connect(&states, &TunnelStateNotifier::messagesChanged, this, &MainWindow::tunnelRefreshed);
    // A failed save is reported once, with the store's own reason as the informative text.
    connect(m_model, &TunnelListModel::saveFailed, this, [this](const QString& reason) {
        Alerts::Spec spec;
        spec.message = tr("Your tunnels could not be saved.");
        spec.informative = reason;
        Alerts::show(this, spec);
    });
    // Rows come and go with every change of the list, a fold and the filter.
    connect(m_sections, &QAbstractItemModel::layoutChanged, this, &MainWindow::selectionChanged);
    // A rename (here or in the editor) reaches the details and the window title; a group's title
    // changes with its tunnels.
    connect(m_sections, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                // The current index and the changed range are both rows of m_sections, so they
                // compare directly.
                const int row = m_list->selectionModel()->currentIndex().row();
                if (row >= first.row() && row <= last.row())
                    refreshSelected();
            });

    // Selecting row 0 emits currentChanged, which already calls selectionChanged. The explicit
    // call below covers an empty list, where no signal fires and the details must still be
    // cleared.
    if (m_model->rowCount() > 0)
        selectRow(0);
    selectionChanged();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildActions()
{
    // slot is generic so it takes both member function pointers and lambdas. Each action is
    // parented to the window and kept in m_actions under its Command; an empty shortcut means
    // none.
    const auto make = [this](Command command, const QString& text, auto slot, const QKeySequence& shortcut = {}) {
        auto* action = new QAction(text, this);
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, slot);
        m_actions.insert(command, action);
    };
    make(Command::Add, tr("Add Tunnel..."), &MainWindow::addTunnel, QKeySequence::New);
    make(Command::Edit, tr("Edit Tunnel..."), &MainWindow::openSettingsPanel, QKeySequence(tr("Ctrl+E")));
    make(Command::Duplicate, tr("Duplicate Tunnel..."), &MainWindow::duplicateTunnel, QKeySequence(tr("Ctrl+D")));
    make(Command::Delete, tr("Delete Tunnel"), &MainWindow::delTunnel, QKeySequence::Delete);
    make(Command::TurnOn, tr("Turn On"), &MainWindow::turnOnTunnel, QKeySequence(tr("Ctrl+T")));
    make(Command::TurnOff, tr("Turn Off"), &MainWindow::turnOffTunnel, QKeySequence(tr("Ctrl+Shift+T")));
    make(Command::TurnAllOn, tr("Turn All On"), &MainWindow::turnOnAllTunnels, QKeySequence(tr("Ctrl+Alt+T")));
    make(Command::TurnAllOff, tr("Turn All Off"), &MainWindow::turnOffAllTunnels, QKeySequence(tr("Ctrl+Alt+Shift+T")));
    // MoveUp and MoveDown pass step -1 and +1 to moveSelectedTunnel, which moves the tunnel within
    // its group.
    make(
        Command::MoveUp, tr("Move Up"), [this] { moveSelectedTunnel(-1); }, QKeySequence(tr("Ctrl+Shift+Up")));
    make(
        Command::MoveDown, tr("Move Down"), [this] { moveSelectedTunnel(1); }, QKeySequence(tr("Ctrl+Shift+Down")));
    // These two have no shortcut: removing a fingerprint and erasing every tunnel are reached only
    // from a menu or a button.
    make(Command::RemoveFingerprint, tr("Remove Fingerprint"), &MainWindow::removeFingerprint);
    make(Command::ClearAll, tr("Clear All..."), &MainWindow::clearAllTunnels);
    make(Command::Import, tr("Import Tunnels..."), &MainWindow::importTunnels, QKeySequence::Open);
    make(Command::ImportSshConfig, tr("Import from SSH Config…"), &MainWindow::importSshConfig);
    make(Command::Export, tr("Export Tunnels..."), &MainWindow::exportTunnels, QKeySequence(tr("Ctrl+Shift+S")));
    make(Command::ShowTunnelTab, tr("Show Tunnel"), &MainWindow::showTunnelTab, QKeySequence(tr("Ctrl+1")));
    make(Command::ShowLogTab, tr("Show Log"), &MainWindow::showLogTab, QKeySequence(tr("Ctrl+2")));
}

// Returns null for a Command that buildActions never inserted.
QAction* MainWindow::action(Command command) const
{
    return m_actions.value(command);
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(action(Command::Import));
    file->addAction(action(Command::ImportSshConfig));
    file->addAction(action(Command::Export));
    file->addSeparator();
    // These entries only emit the window's signals; what happens next is decided by whoever
    // connects them.
    file->addAction(tr("Import Private Key..."), QKeySequence(tr("Ctrl+Shift+O")), this,
                    &MainWindow::importPrivateKeyRequested);
    // Most Linux desktops define no standard key for preferences; Ctrl+, is the common guess.
    const QList<QKeySequence> preferences = QKeySequence::keyBindings(QKeySequence::Preferences);
    // When the platform lists one or more bindings for Preferences, the first is used.
    file->addAction(tr("Preferences..."), preferences.isEmpty() ? QKeySequence(tr("Ctrl+,")) : preferences.first(),
                    this, &MainWindow::preferencesRequested);
    file->addSeparator();
    // Goes through QWidget::close, so closeEvent saves the window state and stops the log.
    file->addAction(tr("Close Window"), QKeySequence::Close, this, &QWidget::close);
    file->addAction(tr("Quit Burrow"), QKeySequence::Quit, this, &MainWindow::quitRequested);

    QMenu* tunnel = menuBar()->addMenu(tr("&Tunnel"));
    for (const Command c : {Command::Add, Command::Edit, Command::Duplicate, Command::Delete})
        tunnel->addAction(action(c));
    tunnel->addSeparator();
    for (const Command c : {Command::TurnOn, Command::TurnOff, Command::RemoveFingerprint})
        tunnel->addAction(action(c));
    tunnel->addSeparator();
    tunnel->addAction(action(Command::MoveUp));
    tunnel->addAction(action(Command::MoveDown));
    tunnel->addSeparator();
    tunnel->addAction(action(Command::ShowTunnelTab));
    tunnel->addAction(action(Command::ShowLogTab));
    tunnel->addSeparator();
    tunnel->addAction(action(Command::ClearAll));

    // Not "Tunnels" beside "Tunnel": this one is about every tunnel at once.
    m_tunnelsMenu = menuBar()->addMenu(tr("&All Tunnels"));
    // Rebuilt each time it opens, so that the checkmarks and names follow the tunnels' current
    // states.
    connect(m_tunnelsMenu, &QMenu::aboutToShow, this, [this] { fillTunnelsMenu(m_tunnelsMenu); });
    // Filled once now so the menu has entries before it is first opened.
    fillTunnelsMenu(m_tunnelsMenu);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("Burrow Help"), QKeySequence::HelpContents, this, &MainWindow::helpRequested);
    help->addAction(tr("What's New in Burrow"), this, &MainWindow::whatsNewRequested);
    help->addAction(tr("Request Support..."), this, &MainWindow::feedbackRequested);
    help->addSeparator();
    help->addAction(tr("About Burrow"), this, &MainWindow::aboutRequested);

    // A shortcut works only while its action is in a visible widget, so each action is also added
    // to the window itself.
    for (QAction* a : m_actions)
        addAction(a); // shortcuts work while the menus are closed
}

void MainWindow::buildWidgets()
{
    QToolBar* bar = addToolBar(tr("Tunnels"));
    bar->setObjectName(QStringLiteral("MainToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The toolbar says its commands in a word each (the menus say more), so that it fits the
    // window in long languages too.
    const std::pair<Command, QString> shortNames[] = {{Command::Add, tr("Add", "toolbar")},
                                                      {Command::Edit, tr("Edit", "toolbar")},
                                                      {Command::Duplicate, tr("Duplicate", "toolbar")},
                                                      {Command::Delete, tr("Delete", "toolbar")},
                                                      {Command::Import, tr("Import", "toolbar")},
                                                      {Command::Export, tr("Export", "toolbar")}};
    // For example, "Add Tunnel..." gets the icon text "Add" and the tooltip "Add Tunnel", with
    // both "..." and "…" removed.
    for (const auto& [command, name] : shortNames) {
        action(command)->setIconText(name);
        action(command)->setToolTip(action(command)->text().remove(QStringLiteral("...")).remove(u'…'));
    }
    for (const Command c : {Command::Add, Command::Edit, Command::Duplicate, Command::Delete})
        bar->addAction(action(c));
    bar->addSeparator();
    // Turn All On | Turn All Off, side by side like a segmented control.
    auto* segments = new QWidget(bar);
    auto* segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    // Segment 0 is Turn All On and segment 1 is Turn All Off. The index reaches
    // turnOnOffAllTunnels, and the object names let updateActions find the buttons with findChild.
    for (int segment = 0; segment < 2; ++segment) {
        auto* button = new QPushButton(segment == 0 ? tr("Turn All On") : tr("Turn All Off"), segments);
        button->setObjectName(segment == 0 ? QStringLiteral("TurnAllOnSegment") : QStringLiteral("TurnAllOffSegment"));
        connect(button, &QPushButton::clicked, this, [this, segment] { turnOnOffAllTunnels(segment); });
        segmentsLayout->addWidget(button);
    }
    bar->addWidget(segments);
    bar->addSeparator();
    bar->addAction(action(Command::Import));
    bar->addAction(action(Command::Export));

    // Index 0 of the splitter is the list column and index 1 is the tabs; the stretch factors
    // below rely on this order.
    auto* splitter = m_splitter = new QSplitter(this);
    // The list, with a filter above it that finds a tunnel among thousands as the person types.
    auto* column = new QWidget(splitter);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(4);
    m_filter = new QLineEdit(column);
    m_filter->setObjectName(QStringLiteral("TunnelFilter"));
    m_filter->setPlaceholderText(tr("Find a tunnel (Ctrl+F)"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(tr("Find a tunnel"));
    columnLayout->addWidget(m_filter);
    // Tunnels added or edited while a filter is typed are judged by the list's sections as they come.
    connect(m_filter, &QLineEdit::textChanged, this, &MainWindow::applyFilter);
    // QKeySequence::Find, Ctrl+F on most desktops, which the placeholder text names.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_filter->setFocus(Qt::ShortcutFocusReason);
        m_filter->selectAll();
    });
    // The filter object is parented to the field, so both are deleted together.
    m_filter->installEventFilter(new ClearOnEscape(m_filter));
    m_list = new QListView(column);
    columnLayout->addWidget(m_list);
    m_list->setObjectName(QStringLiteral("TunnelList"));
    // The view's rows are the section model's group titles and tunnels, not rows of the tunnel
    // list.
    m_list->setModel(m_sections);
    auto* delegate = new TunnelCellDelegate(m_list);
    m_list->setItemDelegate(delegate);
    // A click on a group's title either folds or unfolds it, or turns the whole group on or off,
    // depending on which part was hit.
    connect(delegate, &TunnelCellDelegate::titleClicked, this,
            [this](const QString& group, TunnelCellDelegate::TitlePart part) {
                switch (part) {
                case TunnelCellDelegate::TitlePart::Fold:
                    setGroupFolded(group, !m_sections->isFolded(group));
                    break;
                case TunnelCellDelegate::TitlePart::TurnOn:
                    turnOnGroup(group);
                    break;
                case TunnelCellDelegate::TitlePart::TurnOff:
                    turnOffGroup(group);
                    break;
                }
            });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &MainWindow::showListMenu);
    // Wide enough to say the everyday states whole, beside a scroll bar.
    m_list->setMinimumWidth(std::max(260, TunnelCellDelegate::minimumWidth(m_list->font()) +
                                              m_list->verticalScrollBar()->sizeHint().width() +
                                              2 * m_list->frameWidth()));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The drop itself is handled by m_sections, which reports the rows the tunnels landed on.
    m_list->setDragEnabled(true);
    m_list->setAcceptDrops(true);
    m_list->setDropIndicatorShown(true);
    m_list->setDragDropMode(QAbstractItemView::DragDrop);
    m_list->setDefaultDropAction(Qt::MoveAction);
    // selectRow takes rows of the tunnel list, so the first moved tunnel stays selected after a
    // drop.
    connect(m_sections, &GroupedTunnelModel::tunnelsMoved, this, [this](const QList<int>& rows) {
        if (!rows.isEmpty())
            selectRow(rows.first());
    });
    // The details, the tab and the actions follow the current index, whether it moved by click,
    // keyboard or code.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &MainWindow::selectionChanged);
    connect(m_list, &QListView::doubleClicked, this, &MainWindow::doubleClickAction);
    // From the keyboard, Return, Enter and Space do what a double click does.
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Space)}) {
        // WidgetShortcut: these keys count only while the list has focus, so Space and Return
        // still type into the fields.
        auto* shortcut = new QShortcut(key, m_list, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, &MainWindow::doubleClickAction);
    }
    // Left and Right fold and unfold a group, as in a tree; Left on a tunnel goes to its group.
    for (const bool fold : {true, false}) {
        // Left folds and Right unfolds, again only while the list has focus.
        auto* shortcut = new QShortcut(QKeySequence(fold ? Qt::Key_Left : Qt::Key_Right), m_list, nullptr, nullptr,
                                       Qt::WidgetShortcut);
        // On a group's title the key folds or unfolds it. On a grouped tunnel, Left selects the
        // group's title. Right on a tunnel and Left on an ungrouped tunnel do nothing.
        connect(shortcut, &QShortcut::activated, this, [this, fold] {
            if (const QString group = selectedGroup(); !group.isEmpty())
                setGroupFolded(group, fold);
            else if (const Tunnel* t = selectedTunnel(); t && fold && !t->groupName().isEmpty())
                selectGroup(t->groupName());
        });
    }

    // The details are tab 0 and the log is the last tab; showTunnelTab and showLogTab pick them by
    // those indexes.
    m_tabs = new QTabWidget(splitter);
    auto* details = new QWidget(m_tabs);
    details->setObjectName(QStringLiteral("tunnel_tab"));
    auto* form = new QFormLayout(details);
    m_name = new QLineEdit(details);
    m_name->setObjectName(QStringLiteral("TunnelName"));
    // Fires on Return or when the field loses focus; nameEdited then renames either the tunnel or
    // the group.
    connect(m_name, &QLineEdit::editingFinished, this, &MainWindow::nameEdited);
    form->addRow(tr("Name:"), m_name);
    m_message = new QLabel(details);
    m_message->setObjectName(QStringLiteral("TunnelMessage"));
    m_message->setWordWrap(true);
    // Plain text, so a message containing "<" or "&" is shown as it is.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("State:"), m_message);
    // Hidden until refreshSelected finds the selected tunnel waiting for an answer.
    m_showQuestion = new QPushButton(tr("Show the Question"), details);
    m_showQuestion->setObjectName(QStringLiteral("ShowQuestionButton"));
    m_showQuestion->setVisible(false);
    connect(m_showQuestion, &QPushButton::clicked, this, &MainWindow::questionRequested);
    form->addRow(QString(), m_showQuestion);
    m_turnOnOff = new QPushButton(tr("Turn On"), details);
    m_turnOnOff->setObjectName(QStringLiteral("TurnOnOffButton"));
    // On a group's title: if any member is active the whole group is turned off, otherwise it is
    // turned on. On a tunnel, the choice follows showsTurnOff, as the button's text does.
    connect(m_turnOnOff, &QPushButton::clicked, this, [this] {
        const Tunnel* t = selectedTunnel();
        if (const QString group = selectedGroup(); !group.isEmpty()) {
            const QList<Tunnel*> members = tunnelsOfGroup(group);
            if (std::any_of(members.cbegin(), members.cend(), [](const Tunnel* m) { return m->isActive(); }))
                turnOffGroup(group);
            else
                turnOnGroup(group);
        } else if (t && showsTurnOff(t->lastStatus()))
            turnOffTunnel();
        else
            turnOnTunnel();
    });
    form->addRow(QString(), m_turnOnOff);
    // Shows the forwardings of the tunnel passed to showTunnel; refreshSelected passes null for a
    // group's title.
    m_forwards = new ForwardsPanel(m_session, details);
    m_forwards->setObjectName(QStringLiteral("ForwardsPanel"));
    form->addRow(tr("Forwardings:"), m_forwards);
    m_fingerprint = new QLabel(details);
    m_fingerprint->setObjectName(QStringLiteral("Fingerprint"));
    m_fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_removeFingerprint = new QPushButton(tr("Remove Fingerprint"), details);
    connect(m_removeFingerprint, &QPushButton::clicked, this, &MainWindow::removeFingerprint);
    form->addRow(tr("Fingerprint:"), m_fingerprint);
    form->addRow(QString(), m_removeFingerprint);
    m_tabs->addTab(details, tr("Tunnel"));

    // Added last, so it is the tab that showLogTab selects.
    m_logView = new LogView(m_tabs);
    m_logView->setObjectName(kLogTab);
    m_tabs->addTab(m_logView, tr("Log"));
    // Beside the tabs while the log shows: everything ssh said, for the curious and for reports.
    auto* debugLines = new QCheckBox(tr("Show ssh debug lines"), m_tabs);
    debugLines->setObjectName(QStringLiteral("ShowDebugLines"));
    debugLines->setVisible(false);
    connect(debugLines, &QCheckBox::toggled, m_logView, &LogView::setShowsDebugLines);
    // Visible only while the log tab is current.
    connect(m_tabs, &QTabWidget::currentChanged, debugLines,
            [this, debugLines] { debugLines->setVisible(m_tabs->currentWidget() == m_logView); });
    m_tabs->setCornerWidget(debugLines, Qt::TopRightCorner);
    // tabChanged starts following the selected tunnel's log, and stops it whenever the log tab is
    // left.
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::tabChanged);

    // A wider window widens the list too, a third of what it gains.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    setCentralWidget(splitter);
    // The toolbar fits at the first size, whatever the language.
    if (width() < bar->sizeHint().width())
        resize(bar->sizeHint().width(), height());
}

void MainWindow::startUp()
{
    // Upgrade runs first, so the state read below comes from the upgraded store.
    m_session.upgrade();
    // Where the person left the window last time.
    const QJsonObject state = m_store.value(SettingsKeys::windowState).toObject();
    // Geometry and splitter state are stored as base64 text inside the JSON object, and decoded
    // here.
    restoreGeometry(QByteArray::fromBase64(state.value(QLatin1StringView("geometry")).toString().toLatin1()));
    m_splitter->restoreState(QByteArray::fromBase64(state.value(QLatin1StringView("splitter")).toString().toLatin1()));
    QStringList folded;
    for (const QJsonValue& group : state.value(QLatin1StringView("folded")).toArray())
        folded << group.toString();
    // The folds are restored before the selection, so that selectRow can unfold the group of a
    // selected tunnel that lies inside a folded one.
    m_sections->setFoldedGroups(folded);
    // The tunnel saved by id wins. Only when no tunnel has that id is the saved group's title
    // selected, and only if it is shown.
    if (const int row = m_model->rowOf(state.value(QLatin1StringView("selected")).toString()); row >= 0)
        selectRow(row);
    else if (const QString group = state.value(QLatin1StringView("selected_group")).toString();
             m_sections->rowOfGroup(group) >= 0)
        selectGroup(group);
    // The log tab comes back only when a tunnel, not a group's title, is selected.
    if (state.value(QLatin1StringView("tab")).toString() == QLatin1StringView("log") && selectedRow() >= 0)
        showLogTab();

    // An empty list opens the editor, except at the first start, whose welcome offers it, and once
    // the person said "Not Now" to it.
    if (m_model->rowCount() == 0 && m_store.doNotShowAlertTips() &&
        !m_store.value(SettingsKeys::welcomeDeclined).toBool(false))
        afterStartupDialogs(this, [this] { addTunnel(); });

    // The tunnels that start with Burrow wait for no dialog.
    QTimer::singleShot(kStartupDelayMs, this, [this] { m_session.connectAutomatically(); });
}

// Points into the model; it is valid only until the list changes.
Tunnel* MainWindow::selectedTunnel()
{
    // Negative when nothing is selected or a group's title is.
    const int row = selectedRow();
    return row < 0 ? nullptr : &m_model->tunnelAt(row);
}

int MainWindow::selectedRow() const
{
    // Maps the view's current row to a row of the tunnel list through the sections model.
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    const int row = current.isValid() ? m_sections->listRow(current.row()) : -1;
    // A row at or past the tunnel count is reported as -1, so callers can index the model whenever
    // the result is non-negative.
    return row < m_model->rowCount() ? row : -1;
}

QString MainWindow::selectedGroup() const
{
    // Callers treat a non-empty result as a group's title being current.
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    return current.isValid() ? m_sections->groupAt(current.row()) : QString();
}

// row is a row of the tunnel list. Out of range, the selection is cleared and the details emptied.
void MainWindow::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        m_list->selectionModel()->clear();
        selectionChanged();
        return;
    }
    // A tunnel not shown in the list is first revealed by unfolding its group.
    if (m_sections->rowOfListRow(row) < 0)
        m_sections->setFolded(m_model->tunnelAt(row).groupName(), false);
    // Clearing the filter emits textChanged, so applyFilter runs at once and the row reappears
    // before it is looked up below.
    if (m_sections->rowOfListRow(row) < 0)
        m_filter->clear(); // the filter hides it
    // Sets the current index, which emits currentChanged and so runs selectionChanged.
    const QModelIndex index = m_sections->index(m_sections->rowOfListRow(row));
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
}

void MainWindow::selectGroup(const QString& group)
{
    // A group's title hidden by the filter comes back once the filter is cleared.
    if (m_sections->rowOfGroup(group) < 0)
        m_filter->clear();
    const QModelIndex index = m_sections->index(m_sections->rowOfGroup(group));
    // A group that is still not listed, for example one without tunnels, leaves the selection as
    // it was.
    if (!index.isValid())
        return;
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
}

void MainWindow::selectionChanged()
{
    // While the list shows rows, one of them (a tunnel or a group's title) is always selected.
    if (!m_list->selectionModel()->currentIndex().isValid() && m_sections->rowCount() > 0) {
        // Setting the index emits currentChanged, which calls this method again with a valid
        // index; the return avoids doing the work twice.
        m_list->selectionModel()->setCurrentIndex(m_sections->index(0), QItemSelectionModel::ClearAndSelect);
        return;
    }
    const Tunnel* t = selectedTunnel();
    const QString id = t ? t->tunnelId() : QString();
    const QString group = selectedGroup();
    // The tab goes back to Tunnel only when a different tunnel or group is chosen, so a layout
    // change that keeps the selection leaves the log shown.
    if (id != m_selectedId || group != m_selectedGroup) {
        m_selectedId = id;
        m_selectedGroup = group;
        showTunnelTab();
    }
    refreshSelected();
}

void MainWindow::refreshSelected()
{
    // Group branch, taken when a group's title is current.
    if (const QString group = selectedGroup(); !group.isEmpty()) {
        // A group's title: its name (to rename it), what its tunnels do, and its own Turn On/Off.
        const QList<Tunnel*> members = tunnelsOfGroup(group);
        m_name->setEnabled(true);
        // Text is not replaced while the field has focus, so a rename being typed is not
        // overwritten by a refresh.
        if (!m_name->hasFocus())
            m_name->setText(group);
        // The group's summary stands where a tunnel's state would be.
        m_message->setText(m_sections->summary(group));
        m_showQuestion->setVisible(false);
        const bool anyOn = std::any_of(members.cbegin(), members.cend(), [](const Tunnel* m) { return m->isActive(); });
        m_turnOnOff->setText(anyOn ? tr("Turn Off") : tr("Turn On"));
        m_turnOnOff->setEnabled(true);
        // Null empties the forwardings panel, since a group has none of its own.
        m_forwards->showTunnel(nullptr);
        m_fingerprint->clear();
        m_removeFingerprint->setEnabled(false);
        setWindowTitle(tr("Burrow - %1").arg(group));
        updateActions();
        return;
    }
    // Tunnel branch. With no tunnel selected every field is emptied and disabled.
    const Tunnel* t = selectedTunnel();
    m_name->setEnabled(t);
    if (!m_name->hasFocus())
        m_name->setText(t ? t->tunnelName() : QString());
    m_message->setText(t ? m_model->detailText(*t) : QString());
    m_showQuestion->setVisible(t && m_model->isWaitingForAnswer(t->tunnelId()));
    // The button's text follows the same states as its click handler.
    const bool off = t && showsTurnOff(t->lastStatus());
    m_turnOnOff->setText(off ? tr("Turn Off") : tr("Turn On"));
    m_turnOnOff->setEnabled(t);
    m_forwards->showTunnel(t);
    m_fingerprint->setText(t ? t->string(TunnelField::fingerprint) : QString());
    // Nothing recorded, nothing to remove.
    m_removeFingerprint->setEnabled(t && t->has(TunnelField::fingerprint));
    setWindowTitle(t ? tr("Burrow - %1").arg(t->tunnelName()) : tr("Burrow"));
    updateActions();
}

// Enables each command for the current selection. On a tunnel, tunnelsOfGroup gets an empty name
// and returns no members, so only the tunnel counts. On a group's title, selected is false and the
// members decide: with 3 members of which 1 is active, both Turn On and Turn Off are enabled.
void MainWindow::updateActions()
{
    const Tunnel* t = selectedTunnel();
    const bool selected = t;
    const bool active = t && t->isActive();
    action(Command::Edit)->setEnabled(selected);
    action(Command::Duplicate)->setEnabled(selected);
    action(Command::Delete)->setEnabled(selected);
    // neighbourInGroup is negative at the top or bottom of the tunnel's group, which disables the
    // move.
    action(Command::MoveUp)->setEnabled(selected && m_sections->neighbourInGroup(selectedRow(), -1) >= 0);
    action(Command::MoveDown)->setEnabled(selected && m_sections->neighbourInGroup(selectedRow(), 1) >= 0);
    // On a group's title, Turn On and Turn Off are the group's.
    const QList<Tunnel*> members = tunnelsOfGroup(selectedGroup());
    const bool anyOn = std::any_of(members.cbegin(), members.cend(), [](const Tunnel* m) { return m->isActive(); });
    const bool anyOff = std::any_of(members.cbegin(), members.cend(), [](const Tunnel* m) { return !m->isActive(); });
    action(Command::TurnOn)->setEnabled((selected && !active) || anyOff);
    action(Command::TurnOff)->setEnabled((selected && active) || anyOn);
    // With no tunnels, "all" is none: the commands and their segments wait for one.
    const bool any = m_model->rowCount() > 0;
    action(Command::TurnAllOn)->setEnabled(any);
    action(Command::TurnAllOff)->setEnabled(any);
    // The segment buttons are found by object name; if a button is missing it is skipped.
    for (const char* segment : {"TurnAllOnSegment", "TurnAllOffSegment"}) {
        if (auto* button = findChild<QPushButton*>(QLatin1StringView(segment)))
            button->setEnabled(any);
    }
    action(Command::RemoveFingerprint)->setEnabled(t && t->has(TunnelField::fingerprint));
}

// Notifications about other tunnels leave the details as they are.
void MainWindow::tunnelRefreshed(const QString& tunnelId)
{
    if (tunnelId == m_selectedId)
        refreshSelected();
}

void MainWindow::addTunnel()
{
    runEditor(EditorMode::Create);
}

// Edit and Duplicate do nothing without a selected tunnel; Create needs none.
void MainWindow::openSettingsPanel()
{
    if (selectedTunnel())
        runEditor(EditorMode::Edit);
}

void MainWindow::duplicateTunnel()
{
    if (selectedTunnel())
        runEditor(EditorMode::Duplicate);
}

// m_editor is a callable that runs the editor dialog; without one, the command does nothing.
void MainWindow::runEditor(EditorMode mode)
{
    if (!m_editor)
        return;
    // For Create, row is not used and subject stays a default-constructed Tunnel.
    const int row = selectedRow();
    Tunnel subject;
    if (mode == EditorMode::Edit)
        subject = m_model->tunnelAt(row); // same identity: the editor sees its live state
    else if (mode == EditorMode::Duplicate)
        subject = m_model->tunnelAt(row).copy();
    // names holds every tunnel's name except the one being edited, so its own name does not count
    // as taken. groups holds each distinct group name once, in list order.
    TunnelEditorDialog::Others others;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const Tunnel& t = m_model->tunnelAt(i);
        if (mode != EditorMode::Edit || i != row)
            others.names.insert(t.tunnelName());
        if (!t.groupName().isEmpty() && !others.groups.contains(t.groupName()))
            others.groups << t.groupName();
    }
    // An empty result means the person cancelled.
    const auto edited = m_editor(this, subject, mode, others);
    if (!edited)
        return;

    if (mode == EditorMode::Edit) {
        // Looked up again by id: the rows may have changed while the dialog was open.
        const int editedRow = m_model->rowOf(subject.tunnelId());
        if (editedRow < 0)
            return; // deleted meanwhile
        const bool changed = !(m_model->tunnelAt(editedRow) == *edited);
        // A new name or group changes nothing ssh does: a connected tunnel is not asked to reconnect.
        Tunnel renamedOnly = m_model->tunnelAt(editedRow).copy();
        renamedOnly.set(TunnelField::tunnel_name, edited->tunnelName());
        renamedOnly.set(TunnelField::group, edited->value(TunnelField::group));
        const bool sshChanged = !(renamedOnly == *edited);
        int newRow = editedRow;
        {
            // One write to the store for both the move and the update, made when the block ends,
            // before the question below.
            SettingsStore::Batch oneWrite(m_store);
            // Into another group: last in it, where the list shows it; the groups keep their order.
            if (const QString group = edited->groupName(); group != m_model->tunnelAt(newRow).groupName())
                newRow = m_sections->moveIntoGroup({newRow}, group, GroupedTunnelModel::atEnd).value(0, newRow);
            // Changes the tunnel at newRow in place, so its id is unchanged.
            m_model->update(newRow, [&](Tunnel& t) { t.takeSettingsFrom(*edited); });
        }
        Tunnel& t = m_model->tunnelAt(newRow);
        // What stopped it was said of the settings before: it no longer holds.
        if (changed && t.lastStatus() == TunnelState::ErrorStop)
            t.setLastStatus(TunnelState::NotConnected);
        // Only an active tunnel whose ssh settings changed is offered a reconnect.
        if (!sshChanged || !t.isActive())
            return;
        Alerts::Spec ask;
        ask.message = tr("Would you like to reconnect tunnel “%1” for changes to take effect?").arg(t.tunnelName());
        ask.defaultButton = tr("Reconnect");
        ask.alternateButton = tr("Don't Reconnect");
        // Escape and the close button count as Don't Reconnect.
        ask.cancelAnswer = Alerts::Answer::Alternate;
        if (Alerts::show(this, ask).answer != Alerts::Answer::Default)
            return;
        // At once: a reload left for a later turn of the loop would miss an "Authenticated to" read
        // in between, and leave the tunnel shown connected with its ssh ended.
        m_session.actions().restart({&t});
        return;
    }

    // Create and Duplicate add the new tunnel at the end, select it, and move focus to the list.
    m_model->append(*edited);
    selectRow(m_model->rowCount() - 1);
    showTunnelTab();
    m_list->setFocus();
}

void MainWindow::delTunnel()
{
    // Works on the selected tunnel only; a group's title gives -1 and nothing happens.
    const int row = selectedRow();
    if (row < 0)
        return;
    const Tunnel& t = m_model->tunnelAt(row);
    Alerts::Spec ask;
    ask.message = (t.isActive() ? tr("The tunnel “%1” will be turned off and delete, are you sure?")
                                : tr("Are you sure you want to delete tunnel “%1”?"))
                      .arg(t.tunnelName());
    // Destructive: Return, Escape and the close button all keep the tunnel; deleting takes a click.
    ask.defaultButton = tr("Cancel");
    ask.alternateButton = tr("Delete");
    ask.cancelAnswer = Alerts::Answer::Default;
    if (Alerts::show(this, ask).answer != Alerts::Answer::Alternate)
        return;
    // turnOffTunnel acts on the same selected tunnel, and must run before it is removed from the
    // model.
    turnOffTunnel();
    const int count = m_model->rowCount();
    m_model->removeAt(row);
    if (m_model->rowCount() > 0) {
        // The row after takes its place, or the one before when the last row was deleted. With 5
        // tunnels, deleting row 4 selects row 3; deleting row 2 selects the tunnel that was row 3,
        // now row 2.
        selectRow(row == count - 1 ? row - 1 : row);
        m_list->setFocus();
    } else {
        selectRow(-1);
    }
}

void MainWindow::turnOnTunnel()
{
    // On a group's title both commands fall back to the whole group.
    if (Tunnel* t = selectedTunnel())
        m_session.actions().turnOn({t});
    else if (const QString group = selectedGroup(); !group.isEmpty())
        turnOnGroup(group);
}

void MainWindow::turnOffTunnel()
{
    if (Tunnel* t = selectedTunnel())
        m_session.actions().turnOff({t});
    else if (const QString group = selectedGroup(); !group.isEmpty())
        turnOffGroup(group);
}

void MainWindow::turnOnAllTunnels()
{
    m_session.turnOnAll();
}

void MainWindow::turnOffAllTunnels()
{
    m_session.turnOffAll();
}

void MainWindow::applyFilter()
{
    // Words the person typed, each found in the name, server, login, a forwarded port or the group.
    const QStringList words = m_filter->text().split(u' ', Qt::SkipEmptyParts);
    // The tunnel found stays in sight when the filter goes, though its group was folded.
    if (const Tunnel* t = selectedTunnel(); t && words.isEmpty())
        m_sections->setFolded(t->groupName(), false);
    // The sections model applies the words and emits layoutChanged, which runs selectionChanged.
    m_sections->setFilter(words);
}

void MainWindow::reconnectAllTunnels()
{
    m_session.actions().reestablish();
}

// Pointers into the model, in list order. An empty name gives an empty list, so ungrouped tunnels
// never act as a group.
QList<Tunnel*> MainWindow::tunnelsOfGroup(const QString& group)
{
    QList<Tunnel*> chosen;
    if (group.isEmpty())
        return chosen;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->tunnelAt(row).groupName() == group)
            chosen << &m_model->tunnelAt(row);
    }
    return chosen;
}

void MainWindow::turnOnGroup(const QString& group)
{
    m_session.actions().turnOn(tunnelsOfGroup(group));
}

void MainWindow::turnOffGroup(const QString& group)
{
    m_session.actions().turnOff(tunnelsOfGroup(group));
}

void MainWindow::setGroupFolded(const QString& group, bool folded)
{
    // The selection stays in sight: on the title of the group that folds over it.
    if (const Tunnel* t = selectedTunnel(); folded && t && t->groupName() == group)
        selectGroup(group);
    // Folding is done after the selection has moved, so the selection never lies inside a folded
    // group.
    m_sections->setFolded(group, folded);
}

// The rename itself happens in nameEdited, when the name field finishes editing.
void MainWindow::startRenamingGroup(const QString& group)
{
    selectGroup(group);
    showTunnelTab();
    m_name->setFocus(Qt::OtherFocusReason);
    m_name->selectAll();
}

void MainWindow::dissolveGroup(const QString& group)
{
    const int count = int(tunnelsOfGroup(group).size());
    // A group without tunnels is not asked about.
    if (count == 0)
        return;
    Alerts::Spec ask;
    ask.icon = QMessageBox::Question;
    ask.message = tr("Dissolve the group “%1”?").arg(group);
    // %n picks the plural form for count.
    ask.informative = tr("Its %n tunnel(s) stay, without a group.", nullptr, count);
    ask.defaultButton = tr("Dissolve");
    ask.alternateButton = tr("Cancel");
    ask.cancelAnswer = Alerts::Answer::Alternate;
    if (Alerts::show(this, ask).answer != Alerts::Answer::Default)
        return;
    // The group's name leaves the folded set before the group disappears.
    m_sections->setFolded(group, false);
    // Renaming to an empty name takes the group from every one of its tunnels.
    m_model->renameGroup(group, QString());
}

void MainWindow::moveSelectedToGroup(const QString& group)
{
    const int row = selectedRow();
    // An empty group means no group; a move into the group the tunnel is already in does nothing.
    if (row < 0 || m_model->tunnelAt(row).groupName() == group)
        return;
    const QList<int> now = m_sections->moveIntoGroup({row}, group, GroupedTunnelModel::atEnd);
    if (!now.isEmpty())
        selectRow(now.first());
}

void MainWindow::nameEdited()
{
    const QString name = m_name->text().trimmed();
    if (const QString group = selectedGroup(); !group.isEmpty()) {
        // A group's title rejects an empty or multi-line name and shows the old one again.
        if (name.isEmpty() || name.contains(u'\n')) {
            m_name->setText(group); // a group keeps its name; dissolving it is a command of its own
        } else if (name != group) {
            // The fold is carried over to the new name. For example, renaming a folded "Work" to
            // "Office" unfolds Work, renames it, folds Office and selects its title.
            const bool folded = m_sections->isFolded(group);
            m_sections->setFolded(group, false);
            m_model->renameGroup(group, name);
            if (folded)
                m_sections->setFolded(name, true);
            selectGroup(name);
        }
        return;
    }
    const int row = selectedRow();
    // A tunnel always has a name: an emptied field takes back the one it had.
    if (row >= 0 && (name.isEmpty() || name.contains(u'\n')))
        m_name->setText(m_model->tunnelAt(row).tunnelName());
    else if (row >= 0 && m_model->tunnelAt(row).tunnelName() != name)
        m_model->update(row, [&name](Tunnel& t) { t.set(TunnelField::tunnel_name, name); });
}

void MainWindow::showListMenu(const QPoint& position)
{
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid())
        return;
    // A right click first makes the row under the pointer current, so the menu's commands act on
    // it.
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // "&" in a name would mark a shortcut in a menu; doubled, it shows as itself.
    const auto escaped = [](QString text) { return text.replace(u'&', QStringLiteral("&&")); };
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("TunnelListMenu"));
    // A group's title gets the group's own commands; a tunnel gets the shared actions and a Move
    // to Group submenu.
    if (const QString group = m_sections->groupAt(index.row()); !group.isEmpty()) {
        menu.addAction(tr("Turn All On"), this, [this, group] { turnOnGroup(group); });
        menu.addAction(tr("Turn All Off"), this, [this, group] { turnOffGroup(group); });
        menu.addSeparator();
        const bool folded = m_sections->isFolded(group);
        menu.addAction(folded ? tr("Unfold") : tr("Fold"), this,
                       [this, group, folded] { setGroupFolded(group, !folded); });
        menu.addAction(tr("Rename Group…"), this, [this, group] { startRenamingGroup(group); });
        menu.addAction(tr("Dissolve Group…"), this, [this, group] { dissolveGroup(group); });
    } else {
        for (const Command c : {Command::TurnOn, Command::TurnOff})
            menu.addAction(action(c));
        menu.addSeparator();
        for (const Command c : {Command::Edit, Command::Duplicate, Command::Delete})
            menu.addAction(action(c));
        menu.addSeparator();
        // Another way into a group than dragging: from the keyboard too.
        QMenu* groups = menu.addMenu(tr("Move to Group"));
        const QString current = selectedTunnel() ? selectedTunnel()->groupName() : QString();
        const QStringList names = m_model->groupNames();
        for (const QString& name : names) {
            QAction* into = groups->addAction(escaped(name), this, [this, name] { moveSelectedToGroup(name); });
            into->setCheckable(true);
            // The tunnel's current group is checked, or No Group when it has none.
            into->setChecked(name == current);
        }
        if (!names.isEmpty())
            groups->addSeparator();
        QAction* none = groups->addAction(tr("No Group"), this, [this] { moveSelectedToGroup(QString()); });
        none->setCheckable(true);
        none->setChecked(current.isEmpty());
    }
    // exec blocks until the menu closes; position is in viewport coordinates.
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

void MainWindow::turnOnOffAllTunnels(int segment)
{
    // The command runs on the next turn of the event loop, after the button's click handling has
    // returned.
    QTimer::singleShot(0, this, [this, segment] {
        if (segment == 0)
            turnOnAllTunnels();
        else
            turnOffAllTunnels();
    });
}

void MainWindow::doubleClickAction()
{
    if (const QString group = selectedGroup(); !group.isEmpty()) {
        setGroupFolded(group, !m_sections->isFolded(group));
        return;
    }
    // A double click turns the tunnel off if it is active, and on otherwise.
    Tunnel* t = selectedTunnel();
    if (!t)
        return;
    if (t->isActive())
        m_session.actions().turnOff({t});
    else
        m_session.actions().turnOn({t});
}

void MainWindow::removeFingerprint()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // known_hosts is the person's own, read by every ssh they run: ask first, naming the server.
    Alerts::Spec ask;
    ask.icon = QMessageBox::Warning;
    ask.message = tr("Remove the key of %1 from your known hosts?")
                      .arg(FingerprintTool::recordedHostName(m_model->tunnelAt(row)));
    ask.informative = tr("Every ssh connection of yours to this server will then ask to trust its key again. "
                         "Remove it only if the server's key has changed for a reason you know.");
    ask.defaultButton = tr("Cancel");
    ask.alternateButton = tr("Remove Key");
    ask.cancelAnswer = Alerts::Answer::Default;
    // Only the Remove Key button goes on; Return, Escape and the close button all cancel.
    if (Alerts::show(this, ask).answer != Alerts::Answer::Alternate)
        return;
    // The key leaves known_hosts first, then the tunnel's recorded fingerprint is cleared and the
    // details are redrawn.
    m_manager.removeFingerprint(m_model->tunnelAt(row));
    m_model->update(row, [](Tunnel& t) { t.clear(TunnelField::fingerprint); });
    refreshSelected();
}

void MainWindow::clearAllTunnels()
{
    Alerts::Spec ask;
    ask.icon = QMessageBox::Critical;
    ask.message = tr("Are you sure you want to permanently erase all tunnels in Burrow?");
    ask.informative = tr("You can’t undo this action.");
    ask.defaultButton = tr("Cancel");
    ask.alternateButton = tr("Clear All");
    ask.cancelAnswer = Alerts::Answer::Default; // "Cancel": Escape erases nothing
    if (Alerts::show(this, ask).answer != Alerts::Answer::Alternate)
        return;
    // A running ssh, or a port listened on, that no longer appears anywhere could not be stopped.
    m_session.turnOffAll();
    m_model->clear();
    selectRow(-1);
}

void MainWindow::moveSelectedTunnel(int step)
{
    // Within its group, as the list shows it.
    const int row = selectedRow();
    if (row < 0)
        return;
    // moveWithinGroup gives the tunnel's new row, or a negative number when it cannot move in that
    // direction.
    if (const int now = m_sections->moveWithinGroup(row, step); now >= 0)
        selectRow(now);
    // Refreshed either way, since the move may have put the tunnel at an end of its group.
    updateActions();
}

void MainWindow::showTunnelTab()
{
    m_tabs->setCurrentIndex(0);
}

void MainWindow::showLogTab()
{
    m_tabs->setCurrentIndex(m_tabs->count() - 1);
}

void MainWindow::tabChanged(int index)
{
    // Leaving the log tab stops the timer, so only a shown log is read.
    if (m_tabs->widget(index) != m_logView) {
        m_logView->stop();
        return;
    }
    const Tunnel* t = selectedTunnel();
    if (!t) {
        m_logView->stop();
        return;
    }
    // A copy is captured, so the callback holds no pointer into the model. Selecting another
    // tunnel goes back to the Tunnel tab, which stops this log.
    const Tunnel tunnel = *t;
    m_logView->follow(tunnel.logFilePath(), [tunnel] { tunnel.synchronizeLogFile(); });
}

void MainWindow::exportTunnels()
{
    ImportExport::exportTunnels(this, *m_model);
}

void MainWindow::importTunnels()
{
    // After an import that added tunnels, the last row of the list is selected.
    if (ImportExport::importTunnels(this, *m_model) > 0)
        selectRow(m_model->rowCount() - 1);
}

void MainWindow::importSshConfig()
{
    if (ImportExport::importSshConfig(this, *m_model, m_store) > 0)
        selectRow(m_model->rowCount() - 1);
}

void MainWindow::toggleTunnel(const QString& tunnelId)
{
    // Looked up by id, since the menu entry may be triggered after the list has changed.
    Tunnel* t = m_model->findTunnelById(tunnelId);
    if (!t)
        return;
    // An active tunnel is turned off, an on-demand one is turned on through the session, and any
    // other is started directly by the engine.
    if (t->isActive())
        m_session.actions().turnOff({t});
    else if (t->isOnDemand())
        m_session.actions().turnOn({t}); // it listens; its ssh waits for a connection
    else
        m_manager.startTunnel(*t);
}

void MainWindow::fillTunnelsMenu(QMenu* menu)
{
    // Rebuilt from scratch on each call, so removed tunnels and groups disappear.
    menu->clear();
    menu->addAction(tr("Turn All On"), this, &MainWindow::turnOnAllTunnels);
    menu->addAction(tr("Turn All Off"), this, &MainWindow::turnOffAllTunnels);
    menu->addAction(tr("Reconnect All"), this, &MainWindow::reconnectAllTunnels);
    const QList<Tunnel>& tunnels = m_model->tunnels();
    if (tunnels.isEmpty())
        return;
    menu->addSeparator();
    // Tunnels without a group at the top; each group a submenu of its own, in list order.
    QHash<QString, QMenu*> groups;
    // Each group's submenu is created when its first tunnel is met, so the submenus follow the
    // list order of their first tunnels.
    for (const Tunnel& t : tunnels) {
        QMenu* into = menu;
        if (const QString group = t.groupName(); !group.isEmpty()) {
            into = groups.value(group);
            if (!into) {
                // "&" in a name is a character, not a shortcut marker.
                into = menu->addMenu(QString(group).replace(u'&', QStringLiteral("&&")));
                into->addAction(tr("Turn All On"), this, [this, group] { turnOnGroup(group); });
                into->addAction(tr("Turn All Off"), this, [this, group] { turnOffGroup(group); });
                into->addSeparator();
                groups.insert(group, into);
            }
        }
        QAction* entry =
            into->addAction(QStringLiteral(" ") + QString(t.tunnelName()).replace(u'&', QStringLiteral("&&")));
        entry->setData(t.tunnelId());
        entry->setCheckable(true);
        // The checkmark shows whether the tunnel is active at the moment the menu is filled.
        entry->setChecked(t.isActive());
        // The id is captured rather than a pointer, so toggleTunnel looks the tunnel up again when
        // the entry is triggered.
        const QString id = t.tunnelId();
        connect(entry, &QAction::triggered, this, [this, id] { toggleTunnel(id); });
    }
}

void MainWindow::saveWindowState()
{
    // The same keys that startUp reads back: geometry and splitter as base64, the selection, the
    // folded groups and the tab.
    const QJsonObject state{
        {QLatin1StringView("geometry"), QString::fromLatin1(saveGeometry().toBase64())},
        {QLatin1StringView("splitter"), QString::fromLatin1(m_splitter->saveState().toBase64())},
        {QLatin1StringView("selected"), m_selectedId},
        {QLatin1StringView("selected_group"), m_selectedGroup},
        {QLatin1StringView("folded"), QJsonArray::fromStringList(m_sections->foldedGroups())},
        {QLatin1StringView("tab"),
         m_tabs->currentWidget() == m_logView ? QStringLiteral("log") : QStringLiteral("tunnel")},
    };
    // Written only when it differs from what is stored, so an unchanged window does not cause a
    // store write.
    if (m_store.value(SettingsKeys::windowState).toObject() != state)
        m_store.setValue(SettingsKeys::windowState, state);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Windows are hidden, never destroyed; Burrow keeps running.
    saveWindowState();
    // The log stops following, and the next show of the window starts on the Tunnel tab.
    m_logView->stop();
    showTunnelTab();
    event->accept();
    // Emitted after the event is accepted; those connected to it are told the window is closed.
    emit closed();
}

} // namespace burrow
