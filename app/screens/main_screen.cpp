/*
 * Runs the log console and hosts the other sections beside it. Edits in the filter and find fields
 * pass through the debounce to the controller, whose changed signal brings
 * handleControllerChanged() to copy the whole state back into the views. Opening and closing find
 * call that method directly as well, so that visibility is settled before focus moves. The
 * controller and debounce must exist before the views are built, and the views and shortcuts
 * before the first state is copied; the destructor takes them apart in a fixed order of its own.
 */
#include "screens/main_screen.h"

#include "components/collaborations/collaboration_dialogs.h"
#include "components/collaborations/collaborations_manager.h"
#include "components/main_screen/main_screen_empty_logs_state.h"
#include "components/main_screen/main_screen_logs_list.h"
#include "components/main_screen/main_screen_logs_toolbar.h"
#include "components/main_screen/main_screen_search_overlay.h"
#include "components/main_screen/main_screen_source_selector.h"
#include "components/main_screen/main_screen_top_bar.h"
#include "controllers/main_screen_query_debounce.h"
#include "services/console/api_service.h"
#include "services/storage/storage_service.h"
#include "theme/theme_context.h"
#include "widgets/app_loading_view.h"
#include "widgets/app_progress_ring.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace velmora {

namespace {

// The window's background with a centred ring while the first load runs.
QWidget* loadingPage() {
    auto* page = new AppLoadingView(32);
    page->setObjectName(QStringLiteral("mainScreenLoading"));
    page->setRingColor(
        [] { return AppThemeContext::isDarkMode() ? QColor(Qt::white) : AppThemeContext::appAccent(); });
    return page;
}

} // namespace

// m_appState starts from the application's present state, so the first state change is compared
// with a real value.
MainScreen::MainScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_appState(QGuiApplication::applicationState()) {
    setObjectName(QStringLiteral("mainScreen"));
    // The screen's own focus area, which carries the shortcuts.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Консоль логов"));

    m_controller = new MainScreenController(m_deps.controller, this);
    connect(m_controller, &MainScreenController::changed, this, &MainScreen::handleControllerChanged);
    // The timers dependency is dereferenced here, so it must be set.
    m_debounce = new MainScreenQueryDebounce(m_controller, {}, *m_deps.timers, this);

    // The order of the two pages matters: handleControllerChanged() selects them by index, 0 for
    // loading and 1 for the content.
    m_loading = new QStackedWidget(this);
    m_loading->addWidget(loadingPage());
    m_loading->addWidget(buildContent());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_loading);
    buildShortcuts();

    // Both tasks start after the views and shortcuts are in place, because a changed signal from
    // them leads to code that uses those without null checks.
    async::detach(initData());
    // The callbacks below are handed to other objects and may be called late, so they hold a
    // guarded pointer that turns null when the screen is destroyed.
    QPointer<MainScreen> self(this);
    async::detach(m_controller->connectWebSocket([self] {
        if (self) {
            self->toast(QStringLiteral("Подключено к серверу"), ToastType::success);
        }
    }));
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only a move into the active state counts. Inactive to active triggers a check, while a
        // repeated active report does not.
        const bool resumed = state == Qt::ApplicationActive && m_appState != Qt::ApplicationActive;
        m_appState = state;
        if (resumed) {
            async::detach(checkAuthAndRedirect());
        }
    });
    AppThemeContext::onThemeChanged(this, [this] { update(); });
    // The stream refused the token: the session ends as for a call refused with 401.
    connect(m_controller, &MainScreenController::sessionRefused, this, [this] {
        // Once the session has been marked as ended, a further refusal neither clears the stored
        // data nor redirects again.
        if (m_sessionEnded) {
            return;
        }
        if (StorageService* storage = m_deps.controller.storage) {
            async::detach(storage->clearAuthData());
        }
        redirectToLogin();
    });
    if (m_deps.api) {
        // A call the service answers with 401 ends the session as a failed check does.
        m_deps.api->setSessionRefusedListener([self] {
            if (self) {
                self->redirectToLogin();
            }
        });
    }
    // Fills the views from the controller's current state, without relying on a changed signal to
    // have arrived.
    handleControllerChanged();
}

// The order here is deliberate. Outside callbacks are cut first, then the controller's signal,
// then the timers, and only after that is the controller shut down.
MainScreen::~MainScreen() {
    if (m_deps.api) {
        m_deps.api->setSessionRefusedListener({});
    }
    // Shutting the controller down must not push state into views that are about to be deleted.
    disconnect(m_controller, &MainScreenController::changed, this, &MainScreen::handleControllerChanged);
    // The debounce's timers go first, so no late filter or find reaches the controller.
    delete m_debounce;
    m_controller->disconnectWebSocket();
    m_controller->dispose();
    // The views read the controller to their end, so they go before it.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // Deleted by hand because the controller is a child of the screen and was created before the
    // views; leaving it to Qt's own cleanup could free it while they still use it. An explicit
    // delete also removes it from the parent, so it is not freed twice.
    delete m_controller;
}

QWidget* MainScreen::buildContent() {
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("mainScreenContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 8, 12, 0);
    column->setSpacing(4);
    MainScreenTopBarActions actions;
    actions.selectSection = [this](MainSection section) { m_controller->selectSection(section); };
    actions.openProfile = [this] { async::detach(showKeyModal()); };
    actions.openDocs = [this] { async::detach(openDocs()); };
    actions.openConnectionStatus = [this] { async::detach(showConnectionStatusModal()); };
    actions.openUpdates = [this] { async::detach(openUpdateModal(std::nullopt)); };
    m_topBar = new MainScreenTopBar(std::move(actions));
    column->addWidget(m_topBar);
    m_sections = new QStackedWidget();
    m_sections->setObjectName(QStringLiteral("mainSections"));
    // The logs page is built once and stays in the stack for as long as the screen lives. The
    // other sections' pages are added and removed by showSection().
    m_logsPage = buildLogsPage();
    m_sections->addWidget(m_logsPage);
    column->addWidget(m_sections, 1);
    return content;
}

// Needs m_controller and m_debounce to exist, since the list and the field connections take them
// straight away. The action callbacks look up their widgets when they run, so they may mention
// members that are set further down.
QWidget* MainScreen::buildLogsPage() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("logsSection"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);
    MainScreenSourceSelectorActions sourceActions;
    sourceActions.selectSource = [this](std::optional<qint64> id) { m_controller->selectSource(id); };
    sourceActions.create = [this] { async::detach(runCreateCollaborationFlow({this, m_controller, {}})); };
    sourceActions.join = [this] { async::detach(runJoinCollaborationFlow({this, m_controller, {}})); };
    sourceActions.manage = [this] {
        async::detach(showCollaborationsManager(this, {m_controller, m_deps.api, m_deps.api->baseUrl()}));
    };
    m_selector = new MainScreenSourceSelector(std::move(sourceActions));
    m_heading = new MainScreenLogsHeading(m_selector);
    column->addWidget(m_heading);

    MainScreenLogsToolbarActions toolbarActions;
    toolbarActions.clearFilter = [this] {
        // Clearing the field emits textChanged, which starts the usual wait. clearFilterNow() has
        // to come second so that it has the last word.
        m_toolbar->filterEdit()->clear();
        m_debounce->clearFilterNow();
    };
    toolbarActions.copyAll = [this] { copyAllMessages(); };
    toolbarActions.clearAll = [this] { async::detach(clearAllMessages()); };
    toolbarActions.openSearch = [this] { openSearchPanel(); };
    m_toolbar = new MainScreenLogsToolbar(std::move(toolbarActions));
    column->addWidget(m_toolbar);
    QLineEdit* filter = m_toolbar->filterEdit();
    // Every change of the field restarts the wait, a cursor move included.
    connect(filter, &QLineEdit::textChanged, m_debounce, &MainScreenQueryDebounce::filterEdited);
    connect(filter, &QLineEdit::cursorPositionChanged, this,
            [this, filter] { m_debounce->filterEdited(filter->text()); });

    // The list with the find panel floating over its top right corner.
    auto* listArea = new QWidget();
    listArea->setObjectName(QStringLiteral("logsListArea"));
    auto* listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = createMainScreenLogsList(m_controller);
    listLayout->addWidget(m_list);
    m_empty = new MainScreenEmptyLogsState();
    // Starts hidden with the list shown. The two share the area, and handleControllerChanged()
    // swaps them based on this starting point.
    m_empty->hide();
    listLayout->addWidget(m_empty);
    MainScreenSearchOverlayActions findActions;
    findActions.previous = [this] { goToPreviousMatch(); };
    findActions.next = [this] { goToNextMatch(); };
    findActions.close = [this] { closeSearchPanel(); };
    // A child of the list area but not part of its layout, which is what lets it float above the
    // list.
    m_overlay = new MainScreenSearchOverlay(std::move(findActions), listArea);
    m_overlay->hide();
    QLineEdit* find = m_overlay->findEdit();
    connect(find, &QLineEdit::textChanged, m_debounce, &MainScreenQueryDebounce::findEdited);
    // Scrolling waits for the debounced search to be applied. On textChanged itself, the matches
    // would still belong to the previous text.
    connect(m_debounce, &MainScreenQueryDebounce::findApplied, this,
            [this] { m_list->scrollToCurrentMatch(); });
    // The screen's shortcuts win over the fields' own bindings of the same keys.
    filter->installEventFilter(this);
    find->installEventFilter(this);
    column->addWidget(listArea, 1);
    return page;
}

// Binds each key to the same action and returns the first shortcut, which callers keep if they
// need to enable or disable it. That covers the whole binding only for a single key, as with Up
// and Down.
void MainScreen::buildShortcuts() {
    auto bind = [this](const QList<QKeySequence>& keys, auto action) {
        QShortcut* first = nullptr;
        for (const QKeySequence& key : keys) {
            auto* shortcut = new QShortcut(key, this);
            // Active while the focus is on the screen or a widget inside it, so a dialog in its
            // own window does not trigger these keys.
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, action);
            first = first ? first : shortcut;
        }
        return first;
    };
    bind({QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::META | Qt::Key_F)},
         [this] { openSearchPanel(); });
    bind({QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::META | Qt::Key_K)},
         [this] { focusModuleFilter(); });
    // Each press does one thing, in this order: close find if it is open, leave the filter field
    // if it has the focus, or else put the focus on the screen itself.
    bind({QKeySequence(Qt::Key_Escape)}, [this] {
        if (m_controller->isSearchPanelOpen()) {
            closeSearchPanel();
        } else if (m_toolbar->filterEdit()->hasFocus()) {
            leaveField(m_filterOpener, m_toolbar->filterEdit());
        } else {
            setFocus(Qt::ShortcutFocusReason);
        }
    });
    // Only live while there is a match to step to: an enabled shortcut takes its key from the
    // list's own scrolling.
    m_nextShortcut = bind({QKeySequence(Qt::Key_Down)}, [this] { goToNextMatch(); });
    m_previousShortcut = bind({QKeySequence(Qt::Key_Up)}, [this] { goToPreviousMatch(); });
    m_nextShortcut->setEnabled(false);
    m_previousShortcut->setEnabled(false);
}

bool MainScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // A line edit claims Ctrl+K (delete to the end of the line) and would keep the shortcut
        // from running; left unaccepted, the key goes to the screen's shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        // Keeps just Ctrl and Meta, so other modifiers make no difference: Ctrl+Shift+K is caught
        // like Ctrl+K. A plain K leaves mods at zero and reaches the field as ordinary typing.
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        if (mods && (key->key() == Qt::Key_K || key->key() == Qt::Key_F)) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears; the initial focus and session check
    // belong to the first one.
    if (m_firstFrameSeen) {
        return;
    }
    m_firstFrameSeen = true;
    // The shortcuts work only while the focus is within the screen, so it takes the focus itself
    // at the start.
    setFocus(Qt::OtherFocusReason);
    // After the first frame has been drawn.
    QTimer::singleShot(0, this, [this] { async::detach(checkAuthAndRedirect()); });
}

QWidget* MainScreen::sectionContent() const {
    return m_sections->currentWidget();
}

// Copies the full state on each call instead of tracking what changed, so it can be called at any
// time once the views and shortcuts exist.
void MainScreen::handleControllerChanged() {
    MainScreenController& c = *m_controller;
    m_loading->setCurrentIndex(c.isLoading() ? 0 : 1);
    m_topBar->setState({c.currentSection(), c.username(), c.isConnected(), c.isCheckingUpdates()});
    showSection(c.currentSection());
    m_heading->setConnected(c.isConnected());
    // No active collaboration means the user's own source is shown: the selector then gets zero
    // members and no id.
    const std::optional<Collaboration> active = c.activeCollaboration();
    m_selector->setState({c.activeSourceName(), !active, active ? active->membersCount : 0,
                          c.collaborations(), active ? std::optional<qint64>(active->id) : std::nullopt,
                          c.isLoadingCollaborations()});
    const int total = int(c.activeMessages().size());
    m_toolbar->setCounts(int(c.filteredMessages().size()), total, int(c.pinnedMessages().size()));
    // Only a source without messages shows the empty state; a filter that hides them all
    // leaves the list, empty.
    const bool empty = total == 0;
    m_empty->setState({c.isConnected(), c.activeSourceName(), c.isOwnSourceActive()});
    // True when the empty state's visibility is out of step. With 0 messages and the view hidden,
    // both sides are true and the two views swap; with 5 messages and the view hidden, nothing
    // happens. isHidden() is used because isVisible() would also be false whenever a parent is
    // hidden, such as during loading.
    if (m_empty->isHidden() == empty) {
        m_list->setVisible(!empty);
        m_empty->setVisible(empty);
    }
    // An open find panel stays open in the controller while another section is shown; only its
    // overlay is hidden.
    const bool findShown = c.isSearchPanelOpen() && c.currentSection() == MainSection::logs;
    if (m_overlay->isVisible() != findShown) {
        m_overlay->setVisible(findShown);
        if (findShown) {
            m_overlay->place();
        }
    }
    const int matches = int(c.searchMatches().size());
    m_overlay->setMatches(c.currentMatchIndex(), matches);
    const bool stepping = c.isSearchPanelOpen() && matches > 0;
    m_nextShortcut->setEnabled(stepping);
    m_previousShortcut->setEnabled(stepping);
}

void MainScreen::showSection(MainSection section) {
    // This runs on every controller change, so without the early return the builder or mock server
    // page would be recreated each time. m_shownSection is empty at first, which lets the first
    // call through.
    if (m_shownSection == section) {
        return;
    }
    const bool first = !m_shownSection;
    m_shownSection = section;
    // The pane that holds the focus is called after the section it shows.
    setAccessibleName(section == MainSection::logs      ? QStringLiteral("Консоль логов")
                      : section == MainSection::apiDocs ? QStringLiteral("API Конструктор")
                                                        : QStringLiteral("Фейкер"));
    // The builder's and the mock server's views live only while their section is shown.
    if (m_otherSection) {
        // removeWidget() takes the page out of the stack without deleting it. The deletion is
        // deferred so that a handler still running inside the page can finish.
        m_sections->removeWidget(m_otherSection);
        m_otherSection->deleteLater();
        m_otherSection = nullptr;
    }
    if (section == MainSection::logs) {
        m_sections->setCurrentWidget(m_logsPage);
        // Coming back from another section starts the list at the top; the very first display
        // leaves the scroll position alone.
        if (!first) {
            m_list->scrollToTop();
        }
        return;
    }
    // A new page is requested on each switch, and adding it to the stack gives it a parent.
    m_otherSection = m_deps.sectionPage(section);
    m_sections->addWidget(m_otherSection);
    m_sections->setCurrentWidget(m_otherSection);
}

// ---- Find and filter ----

void MainScreen::openSearchPanel() {
    // Pressing the shortcut again from inside the panel must not replace the remembered place with
    // the find field itself.
    if (!m_overlay->isAncestorOf(QApplication::focusWidget())) {
        m_findOpener = FocusSpot::current(this);
    }
    m_controller->openSearchPanel();
    // Makes the overlay visible now, so the find field can take the focus below. Outside the logs
    // section it stays hidden and the focus does not move.
    handleControllerChanged();
    if (m_overlay->isVisible()) {
        m_overlay->findEdit()->setFocus(Qt::ShortcutFocusReason);
    }
}

void MainScreen::closeSearchPanel() {
    m_overlay->findEdit()->clear();
    // Must follow the clear above, whose textChanged has just scheduled a new find.
    m_debounce->cancelFind();
    m_controller->closeSearchPanel();
    handleControllerChanged();
    m_refocus.start(std::chrono::milliseconds(50));
}

void MainScreen::goToNextMatch() {
    if (!m_controller->searchMatches().isEmpty()) {
        m_controller->goToNextMatch();
        // Runs after the controller has moved, so the list scrolls to the new match and not the
        // one just left.
        m_list->scrollToCurrentMatch();
    }
}

void MainScreen::goToPreviousMatch() {
    if (!m_controller->searchMatches().isEmpty()) {
        m_controller->goToPreviousMatch();
        m_list->scrollToCurrentMatch();
    }
}

void MainScreen::focusModuleFilter() {
    QLineEdit* filter = m_toolbar->filterEdit();
    // Does nothing while the field is out of view, for example in another section or during
    // loading.
    if (filter->isVisible()) {
        // A repeated shortcut keeps the place remembered by the first press.
        if (!filter->hasFocus()) {
            m_filterOpener = FocusSpot::current(this);
        }
        filter->setFocus(Qt::ShortcutFocusReason);
    }
}

// Returns the focus to where it was before the field was entered, falling back to the list or the
// screen. The opener is emptied on the way, so a remembered place is used once.
void MainScreen::leaveField(FocusSpot& opener, const QWidget* field) {
    const FocusSpot spot = std::exchange(opener, FocusSpot());
    // The field left is no place to go back to (the filter is, for find opened from it).
    const QWidget* to = spot.resolve();
    // The place must still exist, lie within this screen, and be neither the field being left nor
    // part of the find panel.
    const bool back = to && to != field && !m_overlay->isAncestorOf(to) && (to == this || isAncestorOf(to));
    if (back && AppFocus::giveBack(spot, Qt::ShortcutFocusReason)) {
        return;
    }
    // The list is hidden when the source has no messages, and then the screen itself takes the
    // focus so the shortcuts keep working.
    if (m_list->isVisible()) {
        m_list->setFocus(Qt::ShortcutFocusReason);
    } else {
        setFocus(Qt::ShortcutFocusReason);
    }
}

} // namespace velmora
