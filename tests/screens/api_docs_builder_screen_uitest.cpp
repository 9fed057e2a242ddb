// The builder screen on the offscreen platform: the drill-down and back, the breakpoints, the
// detail view of requests that use every kind of entry, and updates that leave focus and scroll
// alone.
#include "components/api_docs/api_docs_tiles.h"
#include "components/api_docs/api_docs_views.h"
#include "screens/api_docs/api_docs_builder_screen.h"
#include "screens/api_docs/api_docs_entity_actions.h"
#include "screens/api_docs/api_docs_io_actions.h"
#include "screens/api_docs/api_docs_request_actions.h"
#include "screens/api_docs/api_docs_request_part_actions.h"
#include "services/api_docs/api_docs_projects_writer.h"
#include "services/api_docs/exchange_test_support.h"
#include "services/request_runner/request_runner_service.h"
#include "support/storage_fixture.h"
#include "support/ui/accessible_names.h"
#include "support/ui/builder_rows.h"
#include "support/ui/fake_file_dialogs.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_empty_state.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_item_tile.h"
#include "widgets/app_label.h"
#include "widgets/toast_center.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

using namespace velmora;
using namespace velmora::test;

namespace {

// Puts a real builder screen over a storage filled from a fixture file, with helpers that work it
// by row titles. The screen pointer is borrowed: it is set by open() and must not be used after
// window.reset() until open() has run again. Widgets inside the screen are replaced as the state
// changes, so the helpers look them up on each call instead of keeping them.
class BuilderScreenTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        writer = std::make_unique<ApiDocsProjectsWriter>(
            ApiDocsProjectsWriter::Dependencies{storage, std::chrono::milliseconds(0)});
        // The projects have to be in storage before open(), because the new screen's controller
        // loads them from there and open() waits for that load to end.
        runTask(storage->saveApiDocumentationProjects(decodeApiDocumentationProjects(
            std::string_view(readFixtureText(QStringLiteral("api_docs/builder_every_entry.json"))))));
        open();
    }
    void TearDown() override {
        // The order matters: the screen's controller was given a bare pointer to the writer, and
        // the writer was built on the storage. So the window goes first, then the writer, and the
        // base class clears up last.
        window.reset();
        writer.reset();
        StorageTest::TearDown();
    }
    // Can be called again in the middle of a test to come back to the section with a new screen
    // over the same storage and writer. The old window is dropped before the new one is made, and
    // the call returns once the projects are loaded and the resulting events handled.
    void open(QSize size = QSize(1400, 900)) {
        window.reset();
        window = std::make_unique<OverlayWindow>(size);
        ApiDocsBuilderScreen::Dependencies deps;
        deps.controller.repository = {storage, writer.get()};
        screen = new ApiDocsBuilderScreen(std::move(deps));
        window->host.setPage(screen);
        ASSERT_TRUE(waitUntil([&] { return !screen->controller()->isLoading(); }));
        settle();
    }
    static void settle() { processPendingEvents(); }
    // The rows of the project list ("apiDocsProjectList"), of the request list ("apiDocsRequests")
    // or the collection tiles ("apiDocsCollectionTile").
    QList<BuilderRow> tiles(const char* name) const { return builderRows(screen, name); }
    BuilderRow tile(const char* name, const QString& title) const { return builderRow(screen, name, title); }
    // Takes a row that was just looked up; an empty one, for a title that isn't there, fails the
    // assertion. Events are processed after the click, so the next lookup sees the lists as the
    // click left them.
    void tap(const BuilderRow& t) {
        ASSERT_TRUE(t);
        clickRow(t);
        settle();
    }
    // Matches by substring, first over labels and then over buttons. Visibility is judged relative
    // to the workspace's content, so text scrolled out of view still counts while text in a hidden
    // part does not. Short texts can match anywhere in the workspace, so a negative check needs a
    // text that appears nowhere else.
    bool shows(const QString& text) const {
        const QWidget* workspace = screen->workspace()->widget();
        for (const QLabel* label : workspace->findChildren<QLabel*>()) {
            if (label->isVisibleTo(workspace) && label->text().contains(text)) {
                return true;
            }
        }
        for (const QAbstractButton* button : workspace->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(workspace) && button->text().contains(text)) {
                return true;
            }
        }
        return false;
    }
    // Gives null when the current content has no child of that name. The tests use this to tell
    // which of the workspace's views is up.
    QWidget* workspaceChild(const char* name) const {
        return screen->workspace()->widget()->findChild<QWidget*>(QString::fromLatin1(name));
    }
    // Each tap settles before the next lookup, and that is required: the collection tiles appear
    // after the project is chosen, and the request rows after the collection.
    void openRequest(const QString& project, const QString& collection, const QString& request) {
        tap(tile("apiDocsProjectList", project));
        tap(tile("apiDocsCollectionTile", collection));
        tap(tile("apiDocsRequests", request));
    }

    // A project of one collection of `count` requests named "Запрос 000" on.
    void addFlatProject(const QString& name, const QString& collection, int count) {
        Json requests = Json::array();
        // The project's name doubles as its id and as the prefix of its request ids. Projects
        // added under different names therefore differ in id as well, which the test of places
        // kept per project relies on.
        const std::string id = name.toStdString();
        for (int i = 0; i < count; ++i) {
            requests.push_back(
                {{"id", id + std::to_string(i)},
                 {"name", QStringLiteral("Запрос %1").arg(i, 3, 10, QLatin1Char('0')).toStdString()},
                 {"method", "GET"},
                 {"path", "/items/" + std::to_string(i)},
                 {"group", collection.toStdString()}});
        }
        // Goes through the controller instead of writing to storage, so the open screen takes in
        // the new project without being loaded again.
        runTask(screen->controller()->createProject(ApiDocumentationProject::fromJson(Json{
            {"id", id}, {"name", id}, {"collections", {collection.toStdString()}}, {"requests", requests}})));
        settle();
    }

    std::unique_ptr<ApiDocsProjectsWriter> writer;
    std::unique_ptr<OverlayWindow> window;
    ApiDocsBuilderScreen* screen = nullptr;
};

TEST_F(BuilderScreenTest, DrillsDownAndBack) {
    EXPECT_TRUE(workspaceChild("apiDocsNoProject"));
    EXPECT_EQ(tiles("apiDocsProjectList").size(), 2);
    EXPECT_EQ(tile("apiDocsProjectList", QStringLiteral("Пустой проект")).subtitle(),
              QStringLiteral("Без base URL"));

    tap(tile("apiDocsProjectList", QStringLiteral("Shop API")));
    EXPECT_TRUE(workspaceChild("apiDocsNoCollection"));
    // Title and subtitle are joined into one string per tile, so a single comparison covers the
    // count, the order and both texts. Requests without a collection come first, and a collection
    // without requests is still listed.
    QStringList names;
    for (const BuilderRow& t : tiles("apiDocsCollectionTile")) {
        names << t.title() + QLatin1Char('|') + t.subtitle();
    }
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Без коллекции|1 запросов"), QStringLiteral("Auth|1 запросов"),
                           QStringLiteral("Orders|3 запросов"), QStringLiteral("Пустая|0 запросов")}));

    tap(tile("apiDocsCollectionTile", QStringLiteral("Пустая")));
    EXPECT_TRUE(workspaceChild("apiDocsEmptyCollection"));

    tap(tile("apiDocsCollectionTile", QStringLiteral("Orders")));
    QStringList requests;
    for (const BuilderRow& t : tiles("apiDocsRequests")) {
        requests << t.title() + QLatin1Char('|') + t.subtitle();
    }
    EXPECT_EQ(requests,
              (QStringList{QStringLiteral("Get order|https://api.example.test/orders/{id}/items/{id}"),
                           QStringLiteral("Search|https://api.example.test/graphql"),
                           QStringLiteral("Form|https://api.example.testorders/form")}));

    tap(tile("apiDocsRequests", QStringLiteral("Search")));
    EXPECT_TRUE(workspaceChild("apiDocsRequestView"));
    // Takes the first icon action of the workspace; the check of its accessible name makes sure
    // that it is the way back and not another button.
    auto* back = screen->workspace()->widget()->findChild<AppIconAction*>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Назад к запросам коллекции"));
    back->click();
    settle();
    EXPECT_TRUE(workspaceChild("apiDocsRequestList"));
    // Going back drops the request but keeps the collection, so the user returns to the list they
    // came from.
    EXPECT_EQ(screen->controller()->selectedGroup(), QStringLiteral("Orders"));

    // Tapping the selected project again goes back to its collections.
    tap(tile("apiDocsProjectList", QStringLiteral("Shop API")));
    EXPECT_TRUE(workspaceChild("apiDocsNoCollection"));
}

// The lists are one Tab stop each: arrows, Home/End and Page Up/Down walk the rows, Enter and
// Space open the current one, the context-menu key and Shift+F10 open its menu.
TEST_F(BuilderScreenTest, TheListsAreWalkedAndOpenedByKeys) {
    // The entity actions are handed over because the row menu opened further down is expected to
    // hold their entries, such as the one that duplicates a request.
    ApiDocsBuilderActions actions;
    actions.entities = std::make_shared<ApiDocsEntityActions>(ApiDocsEntityActionContext{screen});
    screen->setActions(std::move(actions));
    settle();
    addFlatProject(QStringLiteral("Плоская"), QStringLiteral("Все"), 60);
    tap(tile("apiDocsProjectList", QStringLiteral("Плоская")));
    tap(tile("apiDocsCollectionTile", QStringLiteral("Все")));
    ApiDocsItemList* list = screen->requestList();
    ASSERT_TRUE(list);
    list->setFocus(Qt::TabFocusReason);
    // Rows that fit into the viewport, counting the list's spacing on both sides of a row. With a
    // viewport of 700, rows of 50 and a spacing of 2 this gives 700 / 54 = 12.
    const int perPage = list->viewport()->height() / (list->rowHeight() + 2 * list->spacing());
    // The page steps below allow two rows of slack; with two rows or fewer per page that bound
    // would be zero or less and would prove nothing.
    ASSERT_GT(perPage, 2);
    // The keys run in sequence on one list, each from the row the last one reached. A row of 0 or
    // more is the exact target; -1 and -2 mark a page down and a page up, whose landing row
    // depends on the height. The first Down expects row 1, so row 0 must already be current when
    // the walk begins.
    const struct {
        Qt::Key key;
        int row;
    } walk[] = {{Qt::Key_Down, 1},   {Qt::Key_Down, 2}, {Qt::Key_Up, 1},
                {Qt::Key_End, 59},   {Qt::Key_Home, 0}, {Qt::Key_PageDown, -1},
                {Qt::Key_PageUp, 0}, {Qt::Key_End, 59}, {Qt::Key_PageUp, -2}};
    for (const auto& step : walk) {
        const int before = list->currentIndex().row();
        QTest::keyClick(list, step.key);
        const int now = list->currentIndex().row();
        if (step.row == -1) {
            EXPECT_GE(now - before, perPage - 2) << "Page Down from " << before;
        } else if (step.row == -2) {
            EXPECT_GE(before - now, perPage - 2) << "Page Up from " << before;
        } else {
            EXPECT_EQ(now, step.row) << "key " << step.key;
        }
        // Holds after every key: the whole rectangle of the current row lies in the viewport, so a
        // row cut at the edge fails too.
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->currentIndex())))
            << "row " << now << " in view";
    }

    // One Tab stop: Tab leaves the list, Shift+Tab comes back to it.
    QTest::keyClick(list, Qt::Key_Tab);
    // Which control comes next is left open. What counts is that one Tab leaves the list however
    // many rows it has, and that Shift+Tab from there returns to it.
    QWidget* after = QApplication::focusWidget();
    ASSERT_TRUE(after);
    EXPECT_NE(after, list);
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), list);

    for (const Qt::Key key : {Qt::Key_Menu, Qt::Key_F10}) {
        SCOPED_TRACE(key);
        // F10 stands for the context menu together with Shift, while the menu key works alone.
        QTest::keyClick(list, key, key == Qt::Key_F10 ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_TRUE(waitUntil([&] { return window->host.topLayer() != nullptr; }));
        QStringList entries;
        for (const QAbstractButton* b : window->host.topLayer()->findChildren<QAbstractButton*>()) {
            entries << b->accessibleName();
        }
        EXPECT_TRUE(entries.contains(QStringLiteral("Дублировать"))) << entries.join(u'|').toStdString();
        // The menu has to be gone before the second key is tried, or the wait for a top layer
        // would be met by the first key's menu.
        window->host.closeAllLayers();
        settle();
    }

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        // Fetched again on each pass, since opening a request and going back replaces the
        // workspace's content and the earlier list with it.
        ApiDocsItemList* requests = screen->requestList();
        ASSERT_TRUE(requests);
        requests->setFocus(Qt::TabFocusReason);
        // Home and then Down lead to row 1 whatever row the list remembers from the pass before,
        // which makes "Запрос 001" the expected request for both keys.
        QTest::keyClick(requests, Qt::Key_Home);
        QTest::keyClick(requests, Qt::Key_Down);
        QTest::keyClick(requests, key);
        settle();
        ASSERT_TRUE(screen->controller()->selectedRequest());
        EXPECT_EQ(screen->controller()->selectedRequest()->name(), QStringLiteral("Запрос 001"));
        screen->controller()->backToRequests();
        settle();
    }

    // The project list, the same way.
    ApiDocsItemList* projects = screen->projectList();
    projects->setFocus(Qt::TabFocusReason);
    QTest::keyClick(projects, Qt::Key_Home);
    QTest::keyClick(projects, Qt::Key_Space);
    settle();
    // The flat project was selected up to here, so index 0 can come only from the key press on the
    // first row.
    EXPECT_EQ(screen->controller()->selectedProjectIndex(), 0);
    EXPECT_TRUE(tile("apiDocsProjectList", QStringLiteral("Shop API")).isSelected());
}

// What a screen reader reads: the list by its name and row count, each row by its method, name
// and position, with the row's press and menu; the row the keyboard is on is the focused one.
TEST_F(BuilderScreenTest, TheListsAndTheirRowsAreReadOverTheAccessibleInterface) {
    ApiDocsBuilderActions actions;
    actions.entities = std::make_shared<ApiDocsEntityActions>(ApiDocsEntityActionContext{screen});
    screen->setActions(std::move(actions));
    settle();
    QAccessibleInterface* projects = QAccessible::queryAccessibleInterface(screen->projectList());
    ASSERT_TRUE(projects);
    EXPECT_EQ(projects->role(), QAccessible::List);
    EXPECT_EQ(projects->text(QAccessible::Name), QStringLiteral("Проекты"));
    ASSERT_EQ(projects->childCount(), 2);
    QAccessibleInterface* shop = projects->child(0);
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->role(), QAccessible::ListItem);
    EXPECT_EQ(shop->text(QAccessible::Name), QStringLiteral("Shop API"));
    EXPECT_EQ(shop->text(QAccessible::Description), QStringLiteral("https://api.example.test, 1 из 2"));
    EXPECT_EQ(projects->indexOfChild(shop), 0);
    EXPECT_FALSE(shop->state().selected);
    ASSERT_TRUE(shop->actionInterface());
    shop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(screen->controller()->selectedProjectIndex(), 0);
    // Asked for anew from the screen's present list: a choice may rebuild the list, and the
    // interfaces taken before would then belong to a deleted widget.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(screen->projectList())->child(0)->state().selected);

    tap(tile("apiDocsCollectionTile", QStringLiteral("Orders")));
    ApiDocsItemList* list = screen->requestList();
    ASSERT_TRUE(list);
    QAccessibleInterface* requests = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(requests);
    EXPECT_EQ(requests->role(), QAccessible::List);
    EXPECT_EQ(requests->text(QAccessible::Name), QStringLiteral("Запросы коллекции Orders"));
    ASSERT_EQ(requests->childCount(), 3);
    // Names and descriptions are compared in one go. A request's name starts with its method, as
    // in "GET Get order", so a listener hears the method although it is not part of the title.
    QStringList read;
    for (int i = 0; i < requests->childCount(); ++i) {
        read << requests->child(i)->text(QAccessible::Name) + QLatin1Char('|') +
                    requests->child(i)->text(QAccessible::Description);
    }
    EXPECT_EQ(
        read,
        (QStringList{QStringLiteral("GET Get order|https://api.example.test/orders/{id}/items/{id}, 1 из 3"),
                     QStringLiteral("POST Search|https://api.example.test/graphql, 2 из 3"),
                     QStringLiteral("POST Form|https://api.example.testorders/form, 3 из 3")}));
    QAccessibleInterface* search = requests->child(1);
    EXPECT_EQ(search->actionInterface()->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(),
                           QAccessibleActionInterface::showMenuAction()}));
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down);
    // Home and Down make row 1 current, which is the Search request held in this interface.
    // Exactly that row reports the focus, although the widget with the real keyboard focus is the
    // list.
    EXPECT_TRUE(search->state().focused);
    EXPECT_FALSE(requests->child(0)->state().focused);
    search->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(waitUntil([&] { return window->host.topLayer() != nullptr; }));
    window->host.closeAllLayers();
    settle();
    search->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    ASSERT_TRUE(screen->controller()->selectedRequest());
    EXPECT_EQ(screen->controller()->selectedRequest()->name(), QStringLiteral("Search"));
}

TEST_F(BuilderScreenTest, NarrowWindowsReachTheSidebarThroughTheDrawer) {
    const auto hasDrawerAction = [&] {
        for (auto* a : screen->findChildren<AppIconAction*>()) {
            if (a->accessibleName() == QStringLiteral("Проекты и коллекции") && a->isVisibleTo(screen)) {
                return true;
            }
        }
        return false;
    };
    // 899 and 900 are the two sides of the breakpoint: below 900 the sidebar gives way to the
    // drawer. The host is resized, as the screen's width follows from it.
    window->host.resize(899, 800);
    settle();
    EXPECT_TRUE(screen->isNarrow());
    EXPECT_TRUE(hasDrawerAction());
    // The sidebar widget still exists when narrow but is hidden, so the check is on its visibility
    // and not on its absence.
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("apiDocsSidebar"))->isVisibleTo(screen));
    screen->openDrawer();
    EXPECT_TRUE(screen->isDrawerOpen());
    tap(tile("apiDocsProjectList", QStringLiteral("Shop API")));
    EXPECT_TRUE(screen->isDrawerOpen()) << "the drawer stays open after a choice";
    EXPECT_EQ(screen->controller()->selectedProjectIndex(), 0);
    // Choosing a project left the drawer open, so it takes Escape to close it.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_FALSE(screen->isDrawerOpen());

    window->host.resize(900, 800);
    settle();
    EXPECT_FALSE(screen->isNarrow());
    EXPECT_FALSE(hasDrawerAction());
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("apiDocsSidebar"))->isVisibleTo(screen));
}

TEST_F(BuilderScreenTest, TheSendButtonFollowsTheCompactBreakpoint) {
    openRequest(QStringLiteral("Shop API"), QStringLiteral("Auth"), QStringLiteral("Login"));
    const auto sendText = [&] {
        auto* send =
            screen->workspace()->widget()->findChild<QPushButton*>(QStringLiteral("sendRequestButton"));
        // An empty text for a missing button makes the comparison fail with a readable message
        // instead of following a null pointer.
        return send ? send->text() : QString();
    };
    EXPECT_EQ(sendText(), QStringLiteral("Отправить"));
    // One pixel below the breakpoint of 720 the button gets its longer text, and at 720 the short
    // one returns. Both widths lie under the 900 at which the sidebar goes, so the two breakpoints
    // are shown to be separate.
    window->host.resize(719, 800);
    settle();
    EXPECT_EQ(sendText(), QStringLiteral("Отправить запрос"));
    window->host.resize(720, 800);
    settle();
    EXPECT_EQ(sendText(), QStringLiteral("Отправить"));
}

// The screen is handed groups of flows: each group enables its own entries and no other, and an
// entry whose group is absent stays disabled and says why.
TEST_F(BuilderScreenTest, AnEntryIsEnabledExactlyWhileItsGroupIsThere) {
    RequestRunnerService runner;
    FakeFileDialogs dialogs;
    const ApiDocsEntityActionContext context{screen};
    using Give = std::function<void(ApiDocsBuilderActions&)>;
    struct Group {
        const char* name;
        Give give;
        QStringList entries; // accessible or object names
    };
    // Each row names a group, fills just that group in an otherwise empty set of actions, and
    // lists the controls that depend on it. The names are matched against accessible names and
    // object names alike, because the body mode picker and the send button are listed by object
    // name.
    const std::vector<Group> groups = {
        {"entities",
         [&](ApiDocsBuilderActions& a) { a.entities = std::make_shared<ApiDocsEntityActions>(context); },
         {QStringLiteral("Новый проект"), QStringLiteral("Основное"), QStringLiteral("Auth запроса"),
          QStringLiteral("Удалить запрос"), QStringLiteral("Использовать auth проекта")}},
        {"parts",
         [&](ApiDocsBuilderActions& a) { a.parts = std::make_shared<ApiDocsRequestPartActions>(context); },
         {QStringLiteral("Добавить: Headers"), QStringLiteral("Добавить: Тело запроса"),
          QStringLiteral("Добавить: Статусы ответов")}},
        {"body",
         [&](ApiDocsBuilderActions& a) { a.body = std::make_shared<ApiDocsBodyActions>(screen); },
         {QStringLiteral("Обновить JSON"), QStringLiteral("bodyModePicker")}},
        {"sending",
         [&](ApiDocsBuilderActions& a) {
             a.sending = std::make_shared<ApiDocsSendActions>(screen, runner, dialogs);
         },
         {QStringLiteral("sendRequestButton")}},
        {"exchange",
         [&](ApiDocsBuilderActions& a) {
             a.exchange = std::make_shared<ApiDocsExchangeActions>(screen, dialogs);
         },
         {QStringLiteral("Импорт и экспорт")}},
    };
    // Searches the whole screen on each call, since new actions may rebuild its parts. Hidden
    // widgets are passed over: a control has to be in view, enabled or not, to count as found.
    const auto entry = [&](const QString& name) -> QWidget* {
        for (QWidget* w : screen->findChildren<QWidget*>()) {
            if ((w->accessibleName() == name || w->objectName() == name) && w->isVisibleTo(screen)) {
                return w;
            }
        }
        return nullptr;
    };
    // The Login request has to be open, because most of the listed controls belong to the detail
    // view and would not be found without it.
    openRequest(QStringLiteral("Shop API"), QStringLiteral("Auth"), QStringLiteral("Login"));
    // Each group is given alone and the entries of all groups are checked against it: five groups
    // by twelve names make sixty checks. That catches a control tied to the wrong group as well as
    // one that stays disabled.
    for (const Group& given : groups) {
        ApiDocsBuilderActions actions;
        given.give(actions);
        screen->setActions(std::move(actions));
        settle();
        for (const Group& group : groups) {
            for (const QString& name : group.entries) {
                QWidget* w = entry(name);
                ASSERT_TRUE(w) << given.name << ": " << name.toStdString();
                // Both references point into the same vector, so comparing addresses tells whether
                // this is the group that was given.
                const bool present = &group == &given;
                EXPECT_EQ(w->isEnabled(), present) << given.name << ": " << name.toStdString();
                if (!present) {
                    EXPECT_TRUE(w->toolTip().contains(ApiDocsBuilderActions::notYetTooltip()))
                        << given.name << ": " << name.toStdString() << " " << w->toolTip().toStdString();
                }
            }
        }
    }
}

TEST_F(BuilderScreenTest, DetailOfARequestWithEveryKindOfEntry) {
    openRequest(QStringLiteral("Shop API"), QStringLiteral("Auth"), QStringLiteral("Login"));
    // Each text stands for one kind of entry or state in the detail view, down to the masked
    // credential "***" and a field without a value. The fixture request carries all of them, so a
    // kind that is no longer drawn shows up by its text.
    for (const char* text :
         {"Просмотр запроса", "Группа: Auth", "Auth проекта", "Base URL: https://api.example.test",
          "Подгруженные параметры авторизации", "***", "Запрос использует авторизацию проекта",
          "Справочник значений", "Элемент списка", "Пример элемента", "Поля объекта в массиве",
          "Вложенные поля", "/tmp/avatar.png", "Без значения", "Обновить JSON", "Успешный вход"}) {
        EXPECT_TRUE(shows(QString::fromUtf8(text))) << text;
    }
    EXPECT_FALSE(shows(QStringLiteral("project-token"))) << "a credential is never shown";
    EXPECT_TRUE(screen->workspace()->widget()->findChild<QWidget*>(QStringLiteral("headerDisabled")));
    // "[1,2" is text, the 200 example a tree.
    int trees = 0;
    // The blocks are found by object name and cast to their class to ask how they are drawn. Each
    // one drawn as a tree adds one to the sum, so text blocks do not count towards the two that
    // are required.
    for (auto* w :
         screen->workspace()->widget()->findChildren<QWidget*>(QStringLiteral("apiDocsJsonCodeBlock"))) {
        trees += dynamic_cast<ApiDocsJsonCodeBlock*>(w)->isTree();
    }
    EXPECT_GE(trees, 2);
    EXPECT_TRUE(shows(QStringLiteral("[1,2")));

    tap(tile("apiDocsCollectionTile", QStringLiteral("Orders")));
    tap(tile("apiDocsRequests", QStringLiteral("Get order")));
    EXPECT_TRUE(shows(QStringLiteral("Auth запроса")));
    EXPECT_TRUE(shows(QStringLiteral("Запрос использует собственную авторизацию")));
    EXPECT_TRUE(shows(QStringLiteral("Для этого запроса тело отключено.")));
    EXPECT_FALSE(shows(QStringLiteral("kept"))) << "fields of an earlier mode are not listed";
    EXPECT_TRUE(shows(QStringLiteral("Пример значения")));
    // The note for a path parameter that has no {name} placeholder in the path;
    // apiDocsPathPreviewHtml() adds it.
    EXPECT_TRUE(shows(QStringLiteral("нет явной вставки")));
    EXPECT_TRUE(shows(QStringLiteral("Username")));

    screen->controller()->backToRequests();
    settle();
    tap(tile("apiDocsRequests", QStringLiteral("Form")));
    EXPECT_TRUE(shows(QStringLiteral("Поля тела ещё не добавлены для режима \"form-data\".")));

    tap(tile("apiDocsCollectionTile", QStringLiteral("Без коллекции")));
    tap(tile("apiDocsRequests", QStringLiteral("Upload")));
    EXPECT_TRUE(shows(QStringLiteral("Группа: Без коллекции")));
    EXPECT_TRUE(shows(QStringLiteral("/tmp/report.pdf")));
}

TEST_F(BuilderScreenTest, ANotificationLeavesFocusAndScrollAlone) {
    openRequest(QStringLiteral("Shop API"), QStringLiteral("Auth"), QStringLiteral("Login"));
    QWidget* view = workspaceChild("apiDocsRequestView");
    ASSERT_TRUE(view);
    QScrollBar* bar = screen->workspace()->verticalScrollBar();
    // The scroll range is known only after the layout is done. Setting 200 sooner would be clamped
    // to a smaller maximum, and the later comparison would fail for the wrong reason.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 200; }));
    bar->setValue(200);
    QWidget* block = view->findChild<QWidget*>(QStringLiteral("apiDocsJsonCodeBlock"));
    ASSERT_TRUE(block);
    block->setFocus();
    // Another request of the project changes: this view's content does not.
    runTask(screen->controller()->duplicateRequest(screen->controller()->projects()[0].requests()[1]));
    settle();
    // The same pointer as before shows that the view was kept and not built again with equal
    // content; that is why the scroll position and the focus could stay.
    EXPECT_EQ(workspaceChild("apiDocsRequestView"), view);
    EXPECT_EQ(bar->value(), 200);
    EXPECT_TRUE(block->hasFocus());
    // Index 2 is Orders, after the requests without a collection and Auth. It goes from three
    // requests to four, which proves that the change did reach the sidebar while the workspace
    // stood still.
    EXPECT_EQ(tiles("apiDocsCollectionTile")[2].subtitle(), QStringLiteral("4 запросов"));
}

// A tapped collection opens with the focus on its requests, and a part built again later takes its
// place in the Tab order: the header, the sidebar top to bottom, then the workspace.
TEST_F(BuilderScreenTest, AnOpenedCollectionTakesTheFocusAndTabFollowsTheLayout) {
    tap(tile("apiDocsProjectList", QStringLiteral("Shop API")));
    tap(tile("apiDocsCollectionTile", QStringLiteral("Orders")));
    // The focus may arrive on a later pass of the event loop than the tap, hence the wait. On
    // failure the message names the control that has it instead.
    ASSERT_TRUE(waitUntil([&] { return screen->requestList() && screen->requestList()->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString()
                                        : "none");

    tap(tile("apiDocsRequests", QStringLiteral("Get order")));
    // Only the collections change: their list is built after the workspace.
    runTask(screen->controller()->duplicateRequest(screen->controller()->projects()[0].requests()[1]));
    settle();
    QStringList parts;
    QList<int> sidebarRows;
    QWidget* const sidebar = screen->findChild<QWidget*>(QStringLiteral("apiDocsSidebar"));
    QWidget* const header = screen->findChild<QWidget*>(QStringLiteral("apiDocsHeader"));
    ASSERT_TRUE(sidebar && header);
    QWidget* first = nullptr;
    // The focus chain is a ring through all widgets of the window, so the walk starts behind the
    // header and ends when it comes round to it. Widgets outside the screen, hidden ones and those
    // Tab does not stop at are passed over.
    for (QWidget* w = header->nextInFocusChain(); w != header; w = w->nextInFocusChain()) {
        if (!screen->isAncestorOf(w) || !w->isVisible() || !(w->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        if (w == first) {
            break;
        }
        first = first ? first : w;
        const QString part = header->isAncestorOf(w)                ? QStringLiteral("header")
                             : sidebar->isAncestorOf(w)             ? QStringLiteral("sidebar")
                             : screen->workspace()->isAncestorOf(w) ? QStringLiteral("workspace")
                                                                    : QStringLiteral("other");
        // Neighbours in the same part are folded into one entry. A right order gives header,
        // sidebar, workspace; a tile built late and left at the end of the chain would add a
        // second "sidebar" after the workspace.
        if (parts.isEmpty() || parts.last() != part) {
            parts << part;
        }
        // A pane that takes the focus comes before what it holds.
        if (part == QStringLiteral("sidebar") && !qobject_cast<QAbstractScrollArea*>(w)) {
            // Heights are taken in the screen's coordinates, because controls in different
            // containers have no common origin otherwise.
            sidebarRows << w->mapTo(screen, w->rect().center()).y();
        }
    }
    EXPECT_EQ(parts, (QStringList{QStringLiteral("header"), QStringLiteral("sidebar"),
                                  QStringLiteral("workspace")}));
    QStringList rows;
    for (const int y : sidebarRows) {
        rows << QString::number(y);
    }
    // Equal heights pass as sorted, so buttons side by side in one row are fine; a step upwards is
    // not.
    EXPECT_TRUE(std::is_sorted(sidebarRows.begin(), sidebarRows.end()))
        << "the sidebar top to bottom: " << rows.join(u' ').toStdString();
}

// A part is rebuilt only when what it shows changed; a tile of a part left alone keeps its focus.
TEST_F(BuilderScreenTest, OnlyThePartsWhoseStateChangedAreRebuilt) {
    tap(tile("apiDocsProjectList", QStringLiteral("Shop API")));
    tap(tile("apiDocsCollectionTile", QStringLiteral("Orders")));
    const QString shopId = screen->controller()->projects()[0].id();
    // The three flags say whether the project list, the collection tiles and the workspace are
    // expected to be rebuilt. The cases run in order on one screen, so each starts from the state
    // the one before it left, including the added requests and the cloud mark.
    const struct {
        const char* change;
        std::function<void()> apply;
        bool projects, collections, workspace; // rebuilt
    } cases[] = {
        {"the same cloud marks", [&] { screen->setCloudProjectIds({}); }, false, false, false},
        {"a cloud mark", [&] { screen->setCloudProjectIds({shopId}); }, true, false, false},
        {"a request of another collection",
         [&] {
             for (const ApiRequestDefinition& r : screen->controller()->projects()[0].requests()) {
                 // Takes the first request outside Orders. Its copy changes the count on another
                 // collection's tile, while the open list of Orders has nothing new to show.
                 if (r.group() != QStringLiteral("Orders")) {
                     runTask(screen->controller()->duplicateRequest(r));
                     return;
                 }
             }
         },
         false, true, false},
        {"a request of the open collection",
         [&] {
             runTask(
                 screen->controller()->duplicateRequest(screen->controller()->requestsInSelectedGroup()[0]));
         },
         false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // A QPointer turns null when its widget is deleted, so after the change a null pointer
        // means that the part was built again. All three are taken afresh for each case, as an
        // earlier case may have replaced them.
        const QPointer<QWidget> project = screen->projectList();
        const QPointer<AppItemTile> collection = tile("apiDocsCollectionTile", QStringLiteral("Orders")).tile;
        const QPointer<QWidget> requests = workspaceChild("apiDocsRequestList");
        ASSERT_TRUE(project && collection && requests);
        // Gives the project list the focus before the change, so that a list left alone can be
        // shown to keep it.
        project->setFocus();
        c.apply();
        settle();
        EXPECT_EQ(project.isNull(), c.projects);
        EXPECT_EQ(collection.isNull(), c.collections);
        EXPECT_EQ(requests.isNull(), c.workspace);
        if (!c.projects) {
            EXPECT_TRUE(project->hasFocus());
        }
    }
    // Just the last case added to Orders, so three requests have become four, both on the tile and
    // in the list.
    EXPECT_EQ(tile("apiDocsCollectionTile", QStringLiteral("Orders")).subtitle(),
              QStringLiteral("4 запросов"));
    EXPECT_EQ(tiles("apiDocsRequests").size(), 4);
}

// A collection of many requests (a flat import) opens whole, without a paging button: its rows
// are painted, not made, so the screen holds as many widgets as for a collection of three, and the
// keyboard reaches the last row at once.
TEST_F(BuilderScreenTest, ACollectionOfManyRequestsOpensWholeWithoutWidgetsPerRow) {
    tap(tile("apiDocsProjectList", QStringLiteral("Shop API")));
    tap(tile("apiDocsCollectionTile", QStringLiteral("Orders")));
    // The yardstick is taken with a collection of three requests open, the same view that the
    // large collection uses later.
    const qsizetype widgetsForThree = screen->findChildren<QWidget*>().size();
    constexpr int kCount = 20000;
    addFlatProject(QStringLiteral("Плоская"), QStringLiteral("Все"), kCount);
    tap(tile("apiDocsProjectList", QStringLiteral("Плоская")));
    tap(tile("apiDocsCollectionTile", QStringLiteral("Все")));
    ApiDocsItemList* list = screen->requestList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->listModel()->rowCount(), kCount);
    // Five widgets of slack cover small differences between the two projects. One widget per row
    // would overshoot the bound by thousands.
    EXPECT_LE(screen->findChildren<QWidget*>().size(), widgetsForThree + 5);
    for (const QAbstractButton* b : screen->findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(b->text().startsWith(QStringLiteral("Показать ещё"))) << b->text().toStdString();
    }
    // Assistive technology is told of every row, although no row has a widget that could answer
    // for it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->childCount(), kCount);
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentIndex().row(), kCount - 1);
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
    // Asks which row is hit at the centre of the current one and reads its text. The numbering
    // starts at 0, so row 19999 of 20000 must be "Запрос 19999"; this ties the painted position to
    // the right data.
    EXPECT_EQ(list->indexAt(list->visualRect(list->currentIndex()).center()).data().toString(),
              QStringLiteral("Запрос 19999"));
}

// Each collection's list keeps its current row and scroll by its project's id and its name: two
// projects with a collection of one name each keep their own, and a request opened and closed
// brings the keyboard back to its row.
TEST_F(BuilderScreenTest, AListKeepsItsPlacePerProjectAndCollection) {
    addFlatProject(QStringLiteral("Первая"), QStringLiteral("Все"), 200);
    addFlatProject(QStringLiteral("Вторая"), QStringLiteral("Все"), 200);
    // Returns the list that belongs to the collection just opened. A pointer from an earlier call
    // must not be used after the next one, since the workspace's content is replaced.
    const auto openCollection = [&](const QString& project) {
        tap(tile("apiDocsProjectList", project));
        tap(tile("apiDocsCollectionTile", QStringLiteral("Все")));
        return screen->requestList();
    };
    ApiDocsItemList* first = openCollection(QStringLiteral("Первая"));
    ASSERT_TRUE(first);
    first->setFocus(Qt::TabFocusReason);
    // End and then Up lead from row 199 to 198. A row short of the last tells a remembered place
    // apart from a plain jump to the end.
    QTest::keyClick(first, Qt::Key_End);
    QTest::keyClick(first, Qt::Key_Up);
    const int scrolled = first->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    ApiDocsItemList* second = openCollection(QStringLiteral("Вторая"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->verticalScrollBar()->value(), 0) << "another project's collection of the same name";
    // Either no current row (-1) or the first one: the place kept for the other project's
    // collection of the same name must not leak in here.
    EXPECT_LE(second->currentIndex().row(), 0);

    first = openCollection(QStringLiteral("Первая"));
    ASSERT_TRUE(first);
    // The position can be restored only once the new list has its scroll range, so it is waited
    // for and not read at once.
    ASSERT_TRUE(waitUntil([&] { return first->verticalScrollBar()->value() == scrolled; }))
        << first->verticalScrollBar()->value() << " instead of " << scrolled;
    EXPECT_EQ(first->currentIndex().row(), 198);

    // Opened by Enter and closed: the keyboard is back on its row.
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Return);
    settle();
    ASSERT_EQ(screen->controller()->selectedRequest()->name(), QStringLiteral("Запрос 198"));
    screen->controller()->backToRequests();
    settle();
    ASSERT_TRUE(screen->requestList());
    EXPECT_EQ(screen->requestList()->currentIndex().row(), 198);
    ASSERT_TRUE(waitUntil([&] { return screen->requestList()->verticalScrollBar()->value() == scrolled; }));
}

// Buttons of the workspace that repeat the header's or the sidebar's keep names of their own, at
// every level of the drill-down.
TEST_F(BuilderScreenTest, EveryControlHasANameOfItsOwn) {
    // Compared with an empty list instead of asking whether it is empty, so a failure prints the
    // names that clash. The check is repeated after each tap because every level puts other
    // buttons into the workspace.
    EXPECT_EQ(sharedControlNames(screen), QStringList()) << "no project";
    tap(tile("apiDocsProjectList", QStringLiteral("Shop API")));
    EXPECT_EQ(sharedControlNames(screen), QStringList()) << "no collection";
    tap(tile("apiDocsCollectionTile", QStringLiteral("Orders")));
    EXPECT_EQ(sharedControlNames(screen), QStringList()) << "a collection";
    tap(tile("apiDocsCollectionTile", QStringLiteral("Пустая")));
    EXPECT_EQ(sharedControlNames(screen), QStringList()) << "an empty collection";
}

TEST_F(BuilderScreenTest, LeavingAndComingBackReloadsWithNothingSelected) {
    tap(tile("apiDocsProjectList", QStringLiteral("Shop API")));
    runTask(screen->controller()->createCollection(QStringLiteral("Новая")));
    // The new screen shares storage and writer with the old one. The selection belonged to the old
    // controller and is gone, while the collection made just before is there after the reload.
    open();
    EXPECT_EQ(screen->controller()->selectedProjectIndex(), -1);
    EXPECT_TRUE(screen->controller()->projects()[0].collections().contains(QStringLiteral("Новая")));
}

// A builder closed while it still reads the file (the section left, the user signed out): the
// read that comes back later touches nothing of it.
TEST_F(BuilderScreenTest, ABuilderClosedWhileItReadsTheFileLeavesNothingBehind) {
    // A new run, whose read waits for the key from the keyring: the builder closes while it reads
    // however fast the disk is.
    window.reset();
    // The window is already gone at this point; the writer follows before restart(), because it
    // was built on the storage of the run that ends here. A new writer is then made for the new
    // run.
    writer.reset();
    restart();
    writer = std::make_unique<ApiDocsProjectsWriter>(
        ApiDocsProjectsWriter::Dependencies{storage, std::chrono::milliseconds(0)});
    Latch keyring;
    // While this is set, reads from the keyring wait until the latch opens. The latch is a local
    // of this test, so the pointer is cleared again before it goes out of scope.
    secure.readsWaitFor = &keyring;
    window = std::make_unique<OverlayWindow>(QSize(1400, 900));
    ApiDocsBuilderScreen::Dependencies deps;
    deps.controller.repository = {storage, writer.get()};
    auto* early = new ApiDocsBuilderScreen(std::move(deps));
    window->host.setPage(early);
    // Makes sure that the read is really under way; without that the test would close an idle
    // builder and prove nothing. From window.reset() on, early must not be touched.
    ASSERT_TRUE(early->controller()->isLoading());
    window.reset();
    keyring.open();
    secure.readsWaitFor = nullptr;
    // A later read comes back after the first one, whose answer then has nowhere to go.
    const QList<ApiDocumentationProject> again = runTask(storage->getApiDocumentationProjects());
    processPendingEvents();
    EXPECT_FALSE(again.isEmpty());
    open();
    // A builder opened afterwards loads as many projects as storage holds, so the abandoned read
    // did not harm the ones that follow.
    EXPECT_EQ(screen->controller()->projects().size(), again.size());
}

// A file over the projects file's limit at the start: it is set aside unread and the user is told
// where it was kept; an edit that would pass the limit says so too.
TEST_F(BuilderScreenTest, AStartWithAFileOverTheLimitSetsItAsideAndSaysWhere) {
    const QList<ApiDocumentationProject> stored = runTask(storage->getApiDocumentationProjects());
    ASSERT_FALSE(stored.isEmpty());
    const auto toasts = [&] {
        QStringList out;
        for (const ToastData& t : window->host.toasts().toasts()) {
            out << t.message;
        }
        return out;
    };
    // Ten bytes less than the file has now, so the stored file itself is over the limit when the
    // next screen reads it.
    storage->setApiDocumentationProjectsMaxBytes(fileBytes(QStringLiteral("api_docs_projects.json")).size() -
                                                 10);
    open();
    EXPECT_TRUE(screen->controller()->projects().isEmpty());
    ASSERT_EQ(unreadableCopies().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !toasts().isEmpty(); }));
    EXPECT_TRUE(toasts().first().contains(dataPath(unreadableCopies()[0]))) << toasts().first().toStdString();

    storage->setApiDocumentationProjectsMaxBytes(64 * 1024 * 1024);
    // An empty result means that the project was added. It is the first of those read before the
    // limit was lowered, since the screen itself started with none.
    ASSERT_FALSE(runTask(screen->controller()->addProjects({stored[0]})).has_value());
    files->finishPendingWork();
    // The file has been set aside, so bytes under its usual name mean that the new one is written.
    // Its size is needed for the next limit.
    ASSERT_TRUE(waitUntil([&] { return !fileBytes(QStringLiteral("api_docs_projects.json")).isEmpty(); }));
    // The limit is now exactly the size of the file: what is stored still fits, but anything that
    // makes it grow does not. The collection name of 200 characters added below is sure to pass
    // it.
    storage->setApiDocumentationProjectsMaxBytes(fileBytes(QStringLiteral("api_docs_projects.json")).size());
    tap(tile("apiDocsProjectList", stored[0].name()));
    runTask(screen->controller()->createCollection(QString(200, u'x')));
    ASSERT_TRUE(waitUntil([&] {
        const QStringList shown = toasts();
        return std::any_of(shown.begin(), shown.end(), [](const QString& text) {
            return text.startsWith(QStringLiteral("Изменение не сохранено: "));
        });
    })) << toasts().join(u'|').toStdString();
    // What was not saved stays on the screen until the user closes it.
    EXPECT_EQ(window->host.toasts().toasts().first().stay, ToastStay::untilClosed);
    // The refused edit is not left in memory either, so the screen shows the same collections as
    // the file.
    EXPECT_FALSE(screen->controller()->selectedProject()->collections().contains(QString(200, u'x')));
}

TEST(ApiDocsDetailViews, AuthRowsPathPreviewAndJsonTest) {
    using Rows = QList<QPair<QString, QString>>;
    const auto bearer = ApiAuthConfig::defaults().copyWith(QStringLiteral("bearer"));
    EXPECT_EQ(apiDocsAuthPreviewRows(bearer).size(), 3);
    const auto withToken =
        bearer.copyWith(QStringLiteral("bearer"), [](auto& f) { f.token = QStringLiteral("t"); });
    // A token that is set is replaced by a fixed mask, so not even its length can be read from the
    // row.
    EXPECT_EQ(apiDocsAuthPreviewRows(withToken).last(),
              qMakePair(QStringLiteral("Token"), QStringLiteral("***")));
    // Fields left empty show a dash instead of dropping out, so the user can see what is still to
    // be filled in.
    EXPECT_EQ(apiDocsAuthPreviewRows(ApiAuthConfig::defaults().copyWith(QStringLiteral("basic"))),
              (Rows{{QStringLiteral("Тип"), QStringLiteral("basic")},
                    {QStringLiteral("Username"), QStringLiteral("-")},
                    {QStringLiteral("Password"), QStringLiteral("-")}}));
    // A type the preview does not know falls back to none and gives the type row alone.
    EXPECT_EQ(apiDocsAuthPreviewRows(ApiAuthConfig::defaults().copyWith(QStringLiteral("digest"))),
              (Rows{{QStringLiteral("Тип"), QStringLiteral("none")}}));

    const QString both =
        apiDocsPathPreviewHtml(QStringLiteral("/users/{id}/posts/{id}"), QStringLiteral("id"), Qt::black);
    // The path holds {id} twice and both places have to be highlighted, so the count is 2 and not
    // merely above zero.
    EXPECT_EQ(both.count(QStringLiteral("font-weight:800\">id<")), 2);
    EXPECT_FALSE(both.contains(QStringLiteral("нет явной вставки")));
    const QString missing = apiDocsPathPreviewHtml(QStringLiteral("/users"), QStringLiteral("id"), Qt::black);
    EXPECT_TRUE(missing.contains(QStringLiteral("  нет явной вставки {id}")));
    // The path is user text placed into HTML. It has to be escaped, or a tag typed into it would
    // act as markup.
    EXPECT_FALSE(
        apiDocsPathPreviewHtml(QStringLiteral("/<b>"), QStringLiteral("x"), Qt::black).contains(u"<b>"));

    // Text counts as JSON when it is a complete object or array, with blanks around it ignored.
    // "[1,2" lacks its end, and "42" is a valid JSON value but not worth a tree.
    EXPECT_FALSE(apiDocsLooksLikeJson(QStringLiteral("[1,2")));
    EXPECT_TRUE(apiDocsLooksLikeJson(QStringLiteral(" [1,2] ")));
    EXPECT_FALSE(apiDocsLooksLikeJson(QStringLiteral("42")));
}

TEST(ApiDocsDetailViews, TheJsonBlockCopiesTheSelectionOrTheWhole) {
    ApiDocsJsonCodeBlock block(QStringLiteral(R"({"name": "Ann", "tags": ["a", "b"]})"));
    block.resize(480, block.heightForWidth(480));
    block.show();
    QCoreApplication::processEvents();
    // The clipboard is emptied first, so a shortcut that copies nothing gives an empty text and
    // not the result of the call before.
    const auto copied = [&] {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&block, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    };
    EXPECT_EQ(copied(), block.json());
    // A double click takes the word; a plain click beside the text ends the selection.
    const QPoint word = block.pointOf({1, 2});
    QTest::mouseDClick(&block, Qt::LeftButton, {}, word);
    EXPECT_EQ(copied(), QStringLiteral("name"));
    // Two pixels above the lower edge and halfway across lies beside the text, so the click lands
    // on no word and clears the selection. With nothing selected the shortcut copies the whole
    // document again.
    QTest::mouseClick(&block, Qt::LeftButton, {}, QPoint(block.width() / 2, block.height() - 2));
    EXPECT_EQ(copied(), block.json());
}

} // namespace
