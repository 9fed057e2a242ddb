/*
 * Shows the API builder as five slots, each rebuilt when its part of the state differs from what
 * it last showed. The controller holds the data and the selection: a tile or button changes them
 * there, the changed signal runs render(), and render() derives an ApiDocsBuilderState and hands
 * its parts to replace(). Build methods read the controller and, for their rows, the state
 * replace() has just stored. In a narrow layout the one sidebar widget moves into a drawer over
 * the content. Actions arrive in groups, and an absent group leaves its entries disabled.
 */
#include "screens/api_docs/api_docs_builder_screen.h"

#include "components/api_docs/api_docs_item_list.h"
#include "layout/responsive_context.h"
#include "models/api_docs/api_docs_helpers.h"
#include "platform/async/async.h"
#include "screens/api_docs/api_docs_body_editors.h"
#include "screens/api_docs/api_docs_entity_actions.h"
#include "screens/api_docs/api_docs_io_actions.h"
#include "screens/api_docs/api_docs_request_view.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "utils/file_logger.h"
#include "widgets/app_action_menu.h"
#include "widgets/app_button_style.h"
#include "widgets/app_empty_state.h"
#include "widgets/app_focus.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_icon.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_item_tile.h"
#include "widgets/app_label.h"
#include "widgets/app_loading_view.h"
#include "widgets/app_method_chip.h"
#include "widgets/app_panels.h"
#include "widgets/app_progress_ring.h"
#include "widgets/app_section.h"
#include "widgets/toast_center.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace velmora {

namespace {

using Entities = ApiDocsEntityActions;
using Exchange = ApiDocsExchangeActions;
using Cloud = ApiDocsCloudActions;

// Makes the empty widget a slot lives in and hands out its layout. replace() swaps the content
// inside that layout, so the host keeps its place in the page across rebuilds.
QWidget* slotHost(QVBoxLayout** layout) {
    auto* host = new QWidget();
    *layout = new QVBoxLayout(host);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(0);
    return host;
}

QPushButton* button(const QString& text, AppButtonStyle::Kind kind, const std::function<void()>& action,
                    AppIcon icon = {}) {
    return makeApiDocsActionButton(text, kind, action, icon);
}

// A workspace button whose label repeats one of the header or the sidebar: its name for assistive
// technology says where it is.
QPushButton* workspaceButton(const QString& text, AppButtonStyle::Kind kind,
                             const std::function<void()>& action, AppIcon icon = {}) {
    QPushButton* b = button(text, kind, action, icon);
    b->setAccessibleName(text + QStringLiteral(" (рабочая область)"));
    return b;
}

// An icon action; without its function disabled with the tooltip saying so.
AppIconAction* iconAction(const QString& name, AppIcon icon, const std::function<void()>& action,
                          bool active = false) {
    auto* a = new AppIconAction(name, icon, action, false, active);
    if (!action) {
        a->setToolTip(name + QStringLiteral(" — ") + ApiDocsBuilderActions::notYetTooltip());
    }
    return a;
}

QString requestCount(qsizetype n) {
    return QString::number(n) + QStringLiteral(" запросов");
}

} // namespace

ApiDocsBuilderScreen::ApiDocsBuilderScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)) {
    setObjectName(QStringLiteral("apiDocsSection"));
    setAccessibleName(QStringLiteral("API Конструктор"));
    m_controller = new ApiDocsBuilderController(m_deps.controller, this);
    // Connected before the first render() and load() below, so a change the load signals already
    // reaches the screen.
    connect(m_controller, &ApiDocsBuilderController::changed, this, &ApiDocsBuilderScreen::render);
    connect(m_controller, &ApiDocsBuilderController::refused, this, [this](const QString& text) {
        ToastWidget::show(this, text, ToastType::error, ToastStay::untilClosed);
    });

    m_pages = new QStackedWidget(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_pages);

    auto* loading = new AppLoadingView(32);
    loading->setObjectName(QStringLiteral("apiDocsLoading"));
    // Added first, so it is index 0, which render() shows while the controller loads; the content
    // page added further down is index 1.
    m_pages->addWidget(loading);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(slotHost(&m_header.layout));
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);

    auto* sidebarBody = new QWidget();
    auto* sidebarColumn = new QVBoxLayout(sidebarBody);
    sidebarColumn->setContentsMargins(10, 12, 10, 12);
    sidebarColumn->setSpacing(8);
    sidebarColumn->addWidget(slotHost(&m_projects.layout));
    sidebarColumn->addWidget(slotHost(&m_collections.layout));
    sidebarColumn->addStretch(1);
    auto* sidebarScroll = new QScrollArea();
    sidebarScroll->setObjectName(QStringLiteral("apiDocsSidebarScroll"));
    sidebarScroll->setAccessibleName(QStringLiteral("Проекты и коллекции"));
    sidebarScroll->setWidget(sidebarBody);
    // The body takes the width of the pane; with the horizontal bar off, anything wider would be
    // cut with no way to scroll to it.
    sidebarScroll->setWidgetResizable(true);
    sidebarScroll->setFrameShape(QFrame::NoFrame);
    sidebarScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The header slot is passed beside the scroll area, not inside it, so its buttons do not
    // scroll away with the lists.
    m_sidebar = new AppSidebar(sidebarScroll, slotHost(&m_sidebarHeader.layout));
    m_sidebar->setObjectName(QStringLiteral("apiDocsSidebar"));
    // The sidebar's place in the wide layout. placeSidebar() moves the one sidebar between this
    // host and the drawer, so there is a single set of lists to keep up to date.
    m_sidebarHost = new QWidget();
    auto* hostLayout = new QVBoxLayout(m_sidebarHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(m_sidebar);
    body->addWidget(m_sidebarHost);

    m_workspace = new QScrollArea();
    m_workspace->setObjectName(QStringLiteral("apiDocsWorkspace"));
    m_workspace->setAccessibleName(QStringLiteral("Рабочая область"));
    m_workspace->setWidgetResizable(true);
    m_workspace->setFrameShape(QFrame::NoFrame);
    m_workspace->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* workspaceBody = slotHost(&m_workspaceSlot.layout);
    // Set after slotHost(), which has just zeroed the margins.
    m_workspaceSlot.layout->setContentsMargins(24, 20, 24, 24);
    m_workspace->setWidget(workspaceBody);
    body->addWidget(m_workspace, 1);
    m_pages->addWidget(content);

    // The drawer of the narrow layout: a scrim over the content and the sidebar at the left.
    m_scrim = new QPushButton(this);
    m_scrim->setObjectName(QStringLiteral("apiDocsDrawerScrim"));
    m_scrim->setAccessibleName(QStringLiteral("Закрыть"));
    m_scrim->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0,0,0,0.35); border: none; }"));
    connect(static_cast<QPushButton*>(m_scrim), &QPushButton::clicked, this,
            &ApiDocsBuilderScreen::closeDrawer);
    m_scrim->hide();
    m_drawer = new QWidget(this);
    m_drawer->setObjectName(QStringLiteral("apiDocsDrawer"));
    auto* drawerLayout = new QVBoxLayout(m_drawer);
    drawerLayout->setContentsMargins(0, 0, 0, 0);
    m_drawer->hide();

    // Widgets take theme colours when they are built, and a plain render() would keep the parts
    // whose state is unchanged, so every slot is built again.
    AppThemeContext::onThemeChanged(this, [this] { forceRender(); });
    render();
    // Detached, since a constructor cannot wait; load() itself checks whether the screen still
    // exists when it resumes.
    async::detach(load());
}

ApiDocsBuilderScreen::~ApiDocsBuilderScreen() {
    if (m_controller) {
        // Called while the screen's members still exist; the controller itself is a child object
        // and is deleted later, by the QObject base.
        m_controller->dispose();
    }
}

QCoro::Task<> ApiDocsBuilderScreen::load() {
    // What is needed after the co_await is copied to locals first: the screen may be destroyed
    // during the wait, and then its members must not be touched. The logger is a plain pointer
    // that is used even in that case, so it has to outlive the screen.
    QPointer<ApiDocsBuilderScreen> self(this);
    QPointer<ApiDocsBuilderController> controller = m_controller;
    FileLogger* logger = m_deps.logger;
    try {
        co_await controller->loadProjects();
    } catch (...) {
        // The builder shows what it has: the log keeps why nothing loaded.
        logFailure(logger, QStringLiteral("Не удалось загрузить конструктор API документации"),
                   std::current_exception());
    }
    // Reached after success and failure alike, and placed before the first use of a member since
    // the wait.
    if (!self) {
        co_return;
    }
    render();
    // A projects file over its limit: the user is told what was shown and where the rest is.
    if (const std::optional<QString> notice = controller ? controller->takeLoadNotice() : std::nullopt) {
        if (logger) {
            logger->error(*notice);
        }
        ToastWidget::show(this, *notice, ToastType::error);
    }
}

void ApiDocsBuilderScreen::setActions(ApiDocsBuilderActions actions) {
    m_deps.actions = std::move(actions);
    // The actions are not part of the compared state, so a plain render() would keep entries bound
    // to the old groups.
    forceRender();
}

void ApiDocsBuilderScreen::setCloudProjectIds(QSet<QString> ids) {
    m_cloudProjectIds = std::move(ids);
    // The ids go into the state through ApiDocsBuilderState::of(), so the comparison finds the
    // parts they change and a forced rebuild is not needed.
    render();
}

void ApiDocsBuilderScreen::showRequiredFieldMessage(const QString& label) {
    if (!isVisible()) {
        return;
    }
    const QString message = label + QStringLiteral(" обязательно");
    AppFormDialog::refuseField(this, label, message);
    ToastWidget::show(this, message, ToastType::warning);
}

bool ApiDocsBuilderScreen::isNarrow() const {
    // Judged by the responsive context's screen width, not by this widget's own; placeSidebar()
    // looks at both.
    return ResponsiveContext::of(this).screenWidth() < narrowBelow;
}

bool ApiDocsBuilderScreen::isDrawerOpen() const {
    return m_drawer->isVisible();
}

void ApiDocsBuilderScreen::openDrawer() {
    // In the wide layout the sidebar stands inline, so there is nothing to open.
    if (!isNarrow()) {
        return;
    }
    // The scrim and the drawer are in no layout: their geometry is set by hand here and again in
    // resizeEvent() while they show.
    m_scrim->setGeometry(rect());
    m_drawer->setGeometry(0, 0, m_sidebar->width(), height());
    m_scrim->show();
    // The order of raising matters: the scrim goes over the content and the drawer over the scrim,
    // so a click beside the drawer lands on the scrim and closes it.
    m_scrim->raise();
    m_drawer->show();
    m_drawer->raise();
    m_sidebar->setFocus(Qt::OtherFocusReason);
}

void ApiDocsBuilderScreen::closeDrawer() {
    m_drawer->hide();
    m_scrim->hide();
}

void ApiDocsBuilderScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opened where nothing has the focus (a window of its own), the screen takes it, as the main
    // screen does: Tab goes on to the sidebar. Reached through a section tab, the tab keeps it.
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != window()) {
        setFocus(Qt::OtherFocusReason);
    }
}

void ApiDocsBuilderScreen::keyPressEvent(QKeyEvent* event) {
    // Escape is taken only while the drawer is open; otherwise the event goes to the base class,
    // which lets it travel on to the parent widget.
    if (event->key() == Qt::Key_Escape && isDrawerOpen()) {
        closeDrawer();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ApiDocsBuilderScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Settles first where the sidebar belongs, which may close the drawer; a drawer still open
    // after that is fitted to the new size. render() follows because the state holds flags derived
    // from the width.
    placeSidebar();
    if (isDrawerOpen()) {
        m_scrim->setGeometry(rect());
        m_drawer->setGeometry(0, 0, m_sidebar->width(), height());
    }
    render();
}

void ApiDocsBuilderScreen::placeSidebar() {
    const bool sidebarInline = !isNarrow() && width() >= narrowBelow;
    QWidget* home = sidebarInline ? m_sidebarHost : m_drawer;
    // Compared by parent, so a resize that stays on one side of the limit moves nothing.
    // addWidget() gives the sidebar a new parent, and a widget that changes parent is hidden until
    // it is shown again.
    if (m_sidebar->parentWidget() != home) {
        home->layout()->addWidget(m_sidebar);
        m_sidebar->show();
    }
    m_sidebarHost->setVisible(sidebarInline);
    if (sidebarInline || !isNarrow()) {
        closeDrawer();
    }
}

// Forgets what each slot shows, so that every comparison in replace() fails. The old contents stay
// in place until replace() swaps them, which lets it carry the focus over to the new ones.
void ApiDocsBuilderScreen::forceRender() {
    m_header.shown.reset();
    m_sidebarHeader.shown.reset();
    m_projects.shown.reset();
    m_collections.shown.reset();
    m_workspaceSlot.shown.reset();
    render();
}

// Swaps a slot's content for what build() makes, unless the state equals the one shown, and
// returns whether it did. An empty shown, as on the first render or after forceRender(), equals no
// state and so leads to a build.
template <typename State>
bool ApiDocsBuilderScreen::replace(Slot<State>& slot, State state, const std::function<QWidget*()>& build) {
    if (slot.content && slot.shown == state) {
        return false;
    }
    // The focus inside the old content goes to its stand-in in the new one; while a file dialog
    // of the system shows, the focus the window gets back on its return.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != window()) {
        focused = window()->focusWidget();
    }
    // Taken before the old content is hidden, because hiding a widget that has the focus moves the
    // focus elsewhere. With the focus outside this slot the spot stays empty.
    const FocusSpot spot =
        slot.content && slot.content->isAncestorOf(focused) ? FocusSpot::of(focused) : FocusSpot();
    if (slot.content) {
        // Hidden at once: a dialog opened in this turn copies the page behind it before the
        // old content is deleted.
        slot.layout->removeWidget(slot.content);
        slot.content->hide();
        // Not deleted outright: the rebuild may have been started by a click on a widget inside
        // this very content, whose handler is still on the stack.
        slot.content->deleteLater();
    }
    // Stored before build() runs, because buildProjectList(), buildCollectionList() and
    // buildRequestList() read their rows from it.
    slot.shown = std::move(state);
    slot.content = build();
    slot.layout->addWidget(slot.content);
    slot.content->show();
    // Only noted here; render() orders the tabs once, after all slots are in place.
    m_tabsToOrder = true;
    AppFocus::giveBack(spot);
    return true;
}

void ApiDocsBuilderScreen::render() {
    if (!m_controller) {
        return;
    }
    // Returns before the slots and a pending request for focus are touched, so both wait for the
    // render that follows the load.
    if (m_controller->isLoading()) {
        m_pages->setCurrentIndex(0);
        return;
    }
    m_pages->setCurrentIndex(1);
    // The layout flags are part of the state. A resize that crosses a limit, such as 760 pixels
    // for tight, changes a flag and thereby the parts that depend on it; going from 900 to 800
    // leaves tight false.
    ApiDocsBuilderState state =
        ApiDocsBuilderState::of(*m_controller, m_cloudProjectIds,
                                {.narrow = isNarrow(),
                                 .tight = width() < 760,
                                 .compact = ResponsiveContext::of(this).isCompactLayout()});
    replace(m_header, std::move(state.header), [this] { return buildHeader(); });
    replace(m_sidebarHeader, std::move(state.sidebarHeader), [this] { return buildSidebarHeader(); });
    replace(m_projects, std::move(state.projects), [this] { return buildProjectList(); });
    if (m_projectList) {
        // Set on every render, not just in buildProjectList(), so a new selection also reaches a
        // list that replace() has kept.
        m_projectList->listModel()->setSelectedRow(m_controller->selectedProjectIndex());
    }
    replace(m_collections, std::move(state.collections), [this] { return buildCollectionList(); });

    // The old level, the new level and the scroll position are read before replace(), which
    // overwrites shown, takes state.workspace by move and swaps the content the position belongs
    // to.
    const auto previousLevel =
        m_workspaceSlot.shown ? std::optional(m_workspaceSlot.shown->level.index()) : std::nullopt;
    const size_t level = state.workspace.level.index();
    const int scroll = m_workspace->verticalScrollBar()->value();
    if (replace(m_workspaceSlot, std::move(state.workspace), [this] { return buildWorkspace(); })) {
        // A new level starts at its top; the same level keeps where the user was.
        m_workspace->verticalScrollBar()->setValue(previousLevel == level ? scroll : 0);
    }
    // Runs once however many slots were replaced, and is skipped when none was; the exchange also
    // clears the flag for the next render.
    if (std::exchange(m_tabsToOrder, false)) {
        AppFocus::orderTabsAsLaidOut(this);
    }
    // A key for what is open: level, project id, collection and request id on separate lines.
    // Level 2 in project p1 with collection Users gives 2, p1 and Users. A project's name is not
    // in it, so renaming the open project does not count as opening something.
    QString opened = QString::number(level);
    if (const auto project = m_controller->selectedProject()) {
        opened += QLatin1Char('\n') + project->id() + QLatin1Char('\n') +
                  m_controller->selectedGroup().value_or(QString());
        if (const auto request = m_controller->selectedRequest()) {
            opened += QLatin1Char('\n') + request->id();
        }
    }
    // exchange() stores the new key and returns the old one; on the first render there is none,
    // and value_or() makes the two equal. It stands left of the && so that the key is stored even
    // when no focus was asked for.
    if (std::exchange(m_opened, opened).value_or(opened) != opened && m_focusOpened) {
        focusOpened();
    }
    // Dropped even when nothing new was opened, so a later change that the user did not start from
    // here leaves the focus alone.
    m_focusOpened = false;
}

void ApiDocsBuilderScreen::openWithFocus(const std::function<void()>& open) {
    // Taken by the render that shows what was opened, now or once the controller notifies.
    m_focusOpened = true;
    open();
}

// Picks the target by level: a request's back button, a collection's list or the first control of
// its empty state, a project's first collection tile that can take the focus, or else the first
// control of the page. Other levels leave the target null.
void ApiDocsBuilderScreen::focusOpened() {
    // Only while the user is here: not while a dialog, a menu or another part of the window has
    // the focus. A control that went with its part counts as here.
    const QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() == window() && focused != this && !isAncestorOf(focused) &&
        focused->isVisible()) {
        return;
    }
    QWidget* page = m_workspaceSlot.content;
    QWidget* target = nullptr;
    // Follows Qt's focus chain, a ring through the window's widgets, until it leaves root's
    // descendants or comes round to root. The result is the first control in Tab order, which
    // render() has put in order just before.
    const auto firstControl = [](QWidget* root) -> QWidget* {
        if (!root) {
            return nullptr;
        }
        QWidget* w = root;
        while ((w = w->nextInFocusChain()) != root && root->isAncestorOf(w)) {
            if (AppFocus::canTake(w) && (w->focusPolicy() & Qt::TabFocus)) {
                return w;
            }
        }
        return nullptr;
    };
    if (!m_workspaceSlot.shown) {
        return;
    }
    if (std::holds_alternative<ApiDocsWorkspaceState::Request>(m_workspaceSlot.shown->level)) {
        // The lookup goes by object name: if the view's button were renamed, it would not be found
        // and the target would stay null.
        target = page ? page->findChild<QWidget*>(QStringLiteral("apiDocsBackToRequests")) : nullptr;
    } else if (std::holds_alternative<ApiDocsWorkspaceState::Collection>(m_workspaceSlot.shown->level)) {
        // The list pointer is null for an empty collection, as buildRequestList() returns before
        // setting it; the empty state is then searched by its object name.
        target = m_requestList
                     ? static_cast<QWidget*>(m_requestList)
                     : firstControl(page ? page->findChild<QWidget*>(QStringLiteral("apiDocsEmptyCollection"))
                                         : nullptr);
    } else if (std::holds_alternative<ApiDocsWorkspaceState::Project>(m_workspaceSlot.shown->level)) {
        // The project opens to its collections, under it in the sidebar.
        if (m_collections.content) {
            for (AppItemTile* tile :
                 m_collections.content->findChildren<AppItemTile*>(QStringLiteral("apiDocsCollectionTile"))) {
                if (AppFocus::canTake(tile)) {
                    target = tile;
                    break;
                }
            }
        }
        if (!target) {
            target = firstControl(page);
        }
    }
    // An open drawer and its scrim cover the page, so only a target inside the drawer may take the
    // focus: a collection tile does, a workspace control behind the scrim does not.
    if (!AppFocus::canTake(target) || (isDrawerOpen() && !m_drawer->isAncestorOf(target))) {
        return;
    }
    target->setFocus(Qt::OtherFocusReason);
    // setFocus() does not scroll by itself, so the scroll area that holds the target brings it
    // into view.
    for (auto* pane : {m_workspace, findChild<QScrollArea*>(QStringLiteral("apiDocsSidebarScroll"))}) {
        if (pane && pane->widget() && pane->widget()->isAncestorOf(target)) {
            pane->ensureWidgetVisible(target, 0, 0);
        }
    }
}

QWidget* ApiDocsBuilderScreen::buildHeader() {
    const auto project = m_controller->selectedProject();
    const ApiDocsBuilderActions& a = m_deps.actions;
    QList<QWidget*> actions;
    if (isNarrow()) {
        actions << new AppIconAction(QStringLiteral("Проекты и коллекции"), AppIcons::menu,
                                     [this] { openDrawer(); });
    }
    actions << iconAction(QStringLiteral("Новый проект"), AppIcons::add,
                          entryOf(a.entities, &Entities::createProject));
    // Without an open project the entry becomes an empty function, which disables it the same way
    // as a missing group does.
    const auto whenProject = [&](const std::function<void()>& f) {
        return project ? f : std::function<void()>();
    };
    auto* exchange = new AppActionMenu({{QStringLiteral("Импорт проекта (JSON)"), AppIcons::upload,
                                         entryOf(a.exchange, &Exchange::importProject)},
                                        {QStringLiteral("Экспорт проекта (JSON)"), AppIcons::download,
                                         whenProject(entryOf(a.exchange, &Exchange::exportProject))},
                                        {QStringLiteral("Экспорт в Postman"), AppIcons::download,
                                         whenProject(entryOf(a.exchange, &Exchange::exportPostman))},
                                        {QStringLiteral("Экспорт в OpenAPI"), AppIcons::download,
                                         whenProject(entryOf(a.exchange, &Exchange::exportOpenApi))},
                                        {QStringLiteral("Импорт коллекции Postman"), AppIcons::upload,
                                         entryOf(a.exchange, &Exchange::importPostman)}},
                                       QStringLiteral("Импорт и экспорт"), AppIcons::sync);
    exchange->setObjectName(QStringLiteral("apiDocsExchangeMenu"));
    if (exchange->hasEnabledEntry()) {
        actions << exchange;
    } else {
        // A menu without an enabled entry hides itself: its button stays in view, disabled.
        delete exchange;
        actions << iconAction(QStringLiteral("Импорт и экспорт"), AppIcons::sync, {});
    }
    actions << iconAction(QStringLiteral("Синхронизация с облаком"), AppIcons::cloud,
                          whenProject(entryOf(a.cloud, &Cloud::syncSelectedProject)), project.has_value());
    actions << iconAction(QStringLiteral("Проекты в облаке"), AppIcons::cloudDownload,
                          entryOf(a.cloud, &Cloud::openCloudProjects));
    // A project named Shop with 12 requests reads "Shop · 12 запросов".
    const QString subtitle =
        project ? project->name() + QStringLiteral(" · ") + requestCount(project->requests().size())
                : QStringLiteral("Выберите проект или создайте новый");
    auto* header =
        new AppSectionHeader(QStringLiteral("API Конструктор"), subtitle, AppIcons::api, actions, isNarrow());
    header->setObjectName(QStringLiteral("apiDocsHeader"));
    return header;
}

QWidget* ApiDocsBuilderScreen::buildSidebarHeader() {
    const auto project = m_controller->selectedProject();
    const ApiDocsBuilderActions& a = m_deps.actions;
    auto* row = new QWidget();
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    const auto whenProject = [&](const std::function<void()>& f) {
        return project ? f : std::function<void()>();
    };
    // A request or a collection needs a project to belong to, so those two buttons are disabled
    // without one, while a project can be created at any time its group is there.
    for (QPushButton* b : {button(QStringLiteral("Запрос"), AppButtonStyle::Kind::filled,
                                  whenProject(entryOf(a.entities, &Entities::createRequest))),
                           button(QStringLiteral("Коллекция"), AppButtonStyle::Kind::outlined,
                                  whenProject(entryOf(a.entities, &Entities::createCollection))),
                           button(QStringLiteral("Проект"), AppButtonStyle::Kind::text,
                                  entryOf(a.entities, &Entities::createProject))}) {
        // An expanding width together with the equal stretch below shares the row evenly among the
        // buttons, whatever their texts.
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(b, 1);
    }
    return new AppSidebarHeader(QStringLiteral("Проекты API"),
                                project ? project->name() : QStringLiteral("Выберите проект"), row);
}

QWidget* ApiDocsBuilderScreen::buildProjectList() {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // replace() has stored the state before calling this method, so the optional holds a value
    // here.
    const QList<ApiDocsProjectListState::Row>& shown = m_projects.shown->rows;
    column->addWidget(new AppSectionLabel(QStringLiteral("Проекты · ") + QString::number(shown.size())));
    auto* list = new ApiDocsItemList(QStringLiteral("Проекты"), true);
    list->setObjectName(QStringLiteral("apiDocsProjectList"));
    QList<ApiDocsListRow> rows;
    rows.reserve(shown.size());
    for (const ApiDocsProjectListState::Row& p : shown) {
        // The first field carries the method in the request list and stays empty for a project;
        // the third is the second line of text, where a project without a base URL says so.
        rows.append(
            {{}, p.name, p.baseUrl.isEmpty() ? QStringLiteral("Без base URL") : p.baseUrl, p.inCloud});
    }
    list->setRows(std::move(rows));
    list->listModel()->setSelectedRow(m_controller->selectedProjectIndex());
    QPointer<ApiDocsBuilderController> c = m_controller;
    // The row number is passed on as the controller's project index, so the rows have to keep the
    // order of the controller's projects.
    list->setOpen([this](int i) { openWithFocus([this, i] { m_controller->selectProject(i); }); });
    const ApiDocsBuilderActions& a = m_deps.actions;
    list->setMenu([c, edit = entryOf(a.entities, &Entities::editProject),
                   remove = entryOf(a.entities, &Entities::deleteProject)](int i) {
        // Editing and deleting are called without an index, so the row the menu belongs to is
        // selected first; otherwise they would start with another project selected. An empty
        // function stays empty, which keeps the entry disabled.
        const auto selectThen = [c, i](const std::function<void()>& f) -> std::function<void()> {
            if (!f) {
                return {};
            }
            return [c, i, f] {
                if (c) {
                    c->selectProject(i);
                }
                f();
            };
        };
        return QList<AppAction>{
            {QStringLiteral("Редактировать"), AppIcons::edit, selectThen(edit)},
            {QStringLiteral("Удалить"), AppIcons::deleteOutline, selectThen(remove), true}};
    });
    keepSpot(list, QStringLiteral("projects"));
    m_projectList = list;
    column->addWidget(list);
    return box;
}

// Gives a newly built list the row and scroll position saved under key, then records each later
// change there, so the place survives the rebuilds of its slot. An unknown key yields a default
// spot. The place is set before the signal is connected, so restoring it is not recorded as a move
// by the user.
void ApiDocsBuilderScreen::keepSpot(ApiDocsItemList* list, const QString& key) {
    const ListSpot spot = m_listSpots.value(key);
    list->setPlace(spot.current, spot.scroll);
    connect(list, &ApiDocsItemList::placeChanged, this, [this, key](int current, int scroll) {
        m_listSpots[key] = {current, scroll};
    });
}

// Looks the request up in the selected project at the moment of use. The lists' callbacks keep
// ids, not definitions, so an action chosen later works on the current data, or does nothing once
// the request is gone. The result is a copy.
std::optional<ApiRequestDefinition> ApiDocsBuilderScreen::requestById(const QString& id) const {
    const int index = m_controller ? m_controller->selectedProjectIndex() : -1;
    if (index < 0) {
        return std::nullopt;
    }
    for (const ApiRequestDefinition& r : m_controller->projects()[index].requests()) {
        if (r.id() == id) {
            return r;
        }
    }
    return std::nullopt;
}

QWidget* ApiDocsBuilderScreen::buildCollectionList() {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(2);
    const auto project = m_controller->selectedProject();
    // An empty box is still a content: the slot has something to compare with and to swap once a
    // project is selected.
    if (!project) {
        return box;
    }
    const ApiDocsBuilderActions& a = m_deps.actions;
    // The collections and their counts as the state just shown has them: each is a walk over all
    // the project's requests.
    const QList<ApiDocsCollectionListState::Group>& groups = m_collections.shown->groups;
    column->addWidget(new AppSectionLabel(QStringLiteral("Коллекции · ") + QString::number(groups.size()),
                                          {iconAction(QStringLiteral("Создать коллекцию"), AppIcons::add,
                                                      entryOf(a.entities, &Entities::createCollection))}));
    if (groups.isEmpty()) {
        auto* hint = new AppLabel(QStringLiteral("Создайте коллекцию или добавьте первый запрос."),
                                  AppFonts::smallBody(), &AppThemeContext::appTextMuted);
        hint->setElided(false);
        column->addWidget(hint);
        return box;
    }
    QPointer<ApiDocsBuilderController> c = m_controller;
    for (const ApiDocsCollectionListState::Group& group : groups) {
        // A reference into the shown state, which a later render overwrites; the lambdas below
        // therefore capture the name by copy.
        const QString& name = group.name;
        auto* folder = new QLabel();
        folder->setPixmap(AppIcons::folder.pixmap(18, AppThemeContext::appTextMuted()));
        std::function<void()> addRequest;
        if (a.entities) {
            // createRequest() is given no collection, so this one is selected before it runs. The
            // copied shared_ptr keeps the group of actions alive even if setActions() replaces it
            // meanwhile.
            addRequest = [c, name, entities = a.entities] {
                if (c) {
                    c->selectGroup(name);
                }
                entities->createRequest();
            };
        }
        QList<AppAction> menu{{QStringLiteral("Добавить запрос"), AppIcons::add, addRequest}};
        // A collection whose name is empty is listed like the others but offers no deletion.
        if (!name.isEmpty()) {
            menu.append({QStringLiteral("Удалить коллекцию"), AppIcons::deleteOutline,
                         entryOf(a.entities, &Entities::deleteCollection, name), true});
        }
        // The tile is marked by comparing an optional with the name: without a selection it equals
        // no name, not even the empty one, so no tile is marked.
        auto* tile = new AppItemTile(
            displayApiDocsGroupName(name, normalizeApiDocsGroupName), requestCount(group.requests), folder,
            nullptr, m_controller->selectedGroup() == name, false, false,
            [this, name] { openWithFocus([this, name] { m_controller->selectGroup(name); }); }, menu);
        // focusOpened() finds the tiles by this name.
        tile->setObjectName(QStringLiteral("apiDocsCollectionTile"));
        column->addWidget(tile);
    }
    return box;
}

// Chooses the page from the outermost level inward: no project, no collection, an open request,
// and otherwise the collection's list. The order has to stay, because the later steps dereference
// the project and the collection without testing them again.
QWidget* ApiDocsBuilderScreen::buildWorkspace() {
    m_requestList = nullptr; // the list shown before goes with its page
    const ApiDocsBuilderController& c = *m_controller;
    const ApiDocsBuilderActions& a = m_deps.actions;
    const auto project = c.selectedProject();
    if (!project) {
        auto* empty = new AppEmptyState(
            QStringLiteral("Выберите проект"),
            QStringLiteral(
                "Создайте проект или импортируйте коллекцию Postman — коллекции и запросы появятся слева."),
            AppIcons::folder,
            {workspaceButton(QStringLiteral("Новый проект"), AppButtonStyle::Kind::filled,
                             entryOf(a.entities, &Entities::createProject), AppIcons::add),
             button(QStringLiteral("Импорт Postman"), AppButtonStyle::Kind::outlined,
                    entryOf(a.exchange, &Exchange::importPostman), AppIcons::upload)});
        empty->setObjectName(QStringLiteral("apiDocsNoProject"));
        return empty;
    }
    // Tests whether a collection is selected, not whether its name has text: the one with the
    // empty name counts as selected and passes on.
    if (!c.selectedGroup()) {
        auto* empty =
            new AppEmptyState(QStringLiteral("Выберите коллекцию"),
                              QStringLiteral("В проекте «") + project->name() +
                                  QStringLiteral("» выберите коллекцию слева или создайте новую."),
                              AppIcons::folderOpen,
                              {workspaceButton(QStringLiteral("Запрос"), AppButtonStyle::Kind::filled,
                                               entryOf(a.entities, &Entities::createRequest)),
                               workspaceButton(QStringLiteral("Коллекция"), AppButtonStyle::Kind::outlined,
                                               entryOf(a.entities, &Entities::createCollection))});
        empty->setObjectName(QStringLiteral("apiDocsNoCollection"));
        return empty;
    }
    if (const auto request = c.selectedRequest()) {
        // The view's back action holds the controller weakly, so a click that arrives after the
        // controller is gone does nothing.
        QPointer<ApiDocsBuilderController> controller = m_controller;
        return new ApiDocsRequestView(*project, *request, ResponsiveContext::of(this).isCompactLayout(), a,
                                      {[controller] {
                                          if (controller) {
                                              controller->backToRequests();
                                          }
                                      }});
    }
    return buildRequestList();
}

// Called from buildWorkspace() with a project and a collection selected, so both optionals are
// dereferenced untested.
QWidget* ApiDocsBuilderScreen::buildRequestList() {
    const ApiDocsBuilderController& c = *m_controller;
    const ApiDocsBuilderActions& a = m_deps.actions;
    const auto project = c.selectedProject();
    const QString shownName = displayApiDocsGroupName(*c.selectedGroup(), normalizeApiDocsGroupName);
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("apiDocsRequestList"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QPointer<ApiDocsBuilderController> controller = m_controller;
    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    head->addWidget(
        new AppIconAction(QStringLiteral("Назад к коллекциям"), AppIcons::arrowBack, [controller] {
            if (controller) {
                controller->backToGroups();
            }
        }));
    auto* titles = new QVBoxLayout();
    auto* title = new AppLabel(shownName, AppFonts::largeTitle(), &AppThemeContext::appTextPrimary);
    title->setObjectName(QStringLiteral("collectionTitle"));
    titles->addWidget(title);
    titles->addWidget(new AppLabel(QStringLiteral("Запросы коллекции ") + shownName +
                                       QStringLiteral(" проекта ") + project->name(),
                                   AppFonts::smallBody(), &AppThemeContext::appTextMuted));
    head->addLayout(titles, 1);
    head->addWidget(workspaceButton(QStringLiteral("Запрос"), AppButtonStyle::Kind::filled,
                                    entryOf(a.entities, &Entities::createRequest), AppIcons::add));
    column->addLayout(head);
    column->addSpacing(8);
    // std::get throws unless the stored level is Collection. It is one here because render()
    // derived the state from the same controller just before this build.
    const auto& shownRows =
        std::get<ApiDocsWorkspaceState::Collection>(m_workspaceSlot.shown->level).requests;
    if (shownRows.isEmpty()) {
        auto* empty = new AppEmptyState(
            QStringLiteral("Коллекция пуста"),
            QStringLiteral("Добавьте первый запрос в коллекцию «") + shownName + QStringLiteral("»."),
            AppIcons::inbox,
            {button(QStringLiteral("Добавить запрос"), AppButtonStyle::Kind::filled,
                    entryOf(a.entities, &Entities::createRequest))},
            true);
        empty->setObjectName(QStringLiteral("apiDocsEmptyCollection"));
        column->addWidget(empty);
        // The stretch takes the spare height, so the empty state stays right under the title row.
        column->addStretch(1);
        return box;
    }
    // Only the rows in view are painted: a flat import of thousands of requests opens at once.
    auto* list = new ApiDocsItemList(QStringLiteral("Запросы коллекции ") + shownName, false);
    list->setObjectName(QStringLiteral("apiDocsRequests"));
    QList<ApiDocsListRow> rows;
    rows.reserve(shownRows.size());
    // ids[i] belongs to row i, so both are filled in the same loop. The callbacks below copy the
    // ids, which keeps them matched to this list's rows when the project changes later.
    QStringList ids;
    ids.reserve(shownRows.size());
    for (const ApiDocsWorkspaceState::Collection::Row& r : shownRows) {
        rows.append({r.method, r.name, r.path, false});
        ids.append(r.id);
    }
    list->setRows(std::move(rows), project->baseUrl());
    list->setOpen([this, controller, ids](int i) {
        // value() answers a row number outside the list with an empty id instead of reading beyond
        // its end.
        if (const auto request = controller ? requestById(ids.value(i)) : std::nullopt) {
            // Capturing the request by reference works because openWithFocus() calls the function
            // before it returns, while the request still lives.
            openWithFocus([controller, &request] { controller->openRequest(*request); });
        }
    });
    list->setMenu([this, controller, ids, entities = a.entities](int i) {
        const QString id = ids.value(i);
        std::function<void()> edit;
        if (entities) {
            // editRequest() is given no id, so the request is opened first; if it no longer
            // exists, neither step runs.
            edit = [this, controller, id, entities] {
                if (const auto request = controller ? requestById(id) : std::nullopt) {
                    openWithFocus([controller, &request] { controller->openRequest(*request); });
                    entities->editRequest();
                }
            };
        }
        std::function<void()> removeThis;
        if (entities) {
            // deleteRequest() is given the id, so unlike editing it needs nothing opened
            // beforehand.
            removeThis = [entities, id] { entities->deleteRequest(id); };
        }
        // An empty edit or removeThis leaves its entry without an action. Duplicating goes
        // straight to the controller and needs no group, so it always has one.
        return QList<AppAction>{{QStringLiteral("Изменить"), AppIcons::edit, edit},
                                {QStringLiteral("Дублировать"), AppIcons::copy,
                                 [this, controller, id] {
                                     if (const auto request = controller ? requestById(id) : std::nullopt) {
                                         async::detach(controller->duplicateRequest(*request));
                                     }
                                 }},
                                {QStringLiteral("Удалить"), AppIcons::deleteOutline, removeThis, true}};
    });
    // Each collection keeps its own place: collection Users of project p1 is stored under p1, a
    // line break and Users. The project list's key has no line break, so the two kinds of key
    // cannot meet.
    keepSpot(list, project->id() + QLatin1Char('\n') + *c.selectedGroup());
    // Set only once the list exists; focusOpened() takes a null pointer here to mean that the
    // collection is empty.
    m_requestList = list;
    column->addWidget(list, 1);
    return box;
}

} // namespace velmora
