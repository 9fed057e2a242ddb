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
#include "support/ui/fake_file_dialogs.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_empty_state.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_item_tile.h"
#include "widgets/app_label.h"
#include "widgets/toast_center.h"

#include <QAbstractButton>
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

class BuilderScreenTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        writer = std::make_unique<ApiDocsProjectsWriter>(
            ApiDocsProjectsWriter::Dependencies{storage, std::chrono::milliseconds(0)});
        runTask(storage->saveApiDocumentationProjects(decodeApiDocumentationProjects(
            std::string_view(readFixtureText(QStringLiteral("api_docs/builder_every_entry.json"))))));
        open();
    }
    void TearDown() override {
        window.reset();
        writer.reset();
        StorageTest::TearDown();
    }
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
    QList<AppItemTile*> tiles(const char* name) const {
        QList<AppItemTile*> out;
        for (AppItemTile* t : screen->findChildren<AppItemTile*>(QString::fromLatin1(name))) {
            if (t->isVisibleTo(screen)) {
                out.append(t);
            }
        }
        return out;
    }
    AppItemTile* tile(const char* name, const QString& title) const {
        for (AppItemTile* t : tiles(name)) {
            if (t->titleLabel()->text() == title) {
                return t;
            }
        }
        return nullptr;
    }
    void tap(AppItemTile* t) {
        ASSERT_TRUE(t);
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
        settle();
    }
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
    QWidget* workspaceChild(const char* name) const {
        return screen->workspace()->widget()->findChild<QWidget*>(QString::fromLatin1(name));
    }
    void openRequest(const QString& project, const QString& collection, const QString& request) {
        tap(tile("apiDocsProjectTile", project));
        tap(tile("apiDocsCollectionTile", collection));
        tap(tile("apiDocsRequestTile", request));
    }

    std::unique_ptr<ApiDocsProjectsWriter> writer;
    std::unique_ptr<OverlayWindow> window;
    ApiDocsBuilderScreen* screen = nullptr;
};

TEST_F(BuilderScreenTest, DrillsDownAndBack) {
    EXPECT_TRUE(workspaceChild("apiDocsNoProject"));
    EXPECT_EQ(tiles("apiDocsProjectTile").size(), 2);
    EXPECT_EQ(tile("apiDocsProjectTile", QStringLiteral("Пустой проект"))->subtitleLabel()->text(),
              QStringLiteral("Без base URL"));

    tap(tile("apiDocsProjectTile", QStringLiteral("Shop API")));
    EXPECT_TRUE(workspaceChild("apiDocsNoCollection"));
    QStringList names;
    for (AppItemTile* t : tiles("apiDocsCollectionTile")) {
        names << t->titleLabel()->text() + QLatin1Char('|') + t->subtitleLabel()->text();
    }
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Без коллекции|1 запросов"), QStringLiteral("Auth|1 запросов"),
                           QStringLiteral("Orders|3 запросов"), QStringLiteral("Пустая|0 запросов")}));

    tap(tile("apiDocsCollectionTile", QStringLiteral("Пустая")));
    EXPECT_TRUE(workspaceChild("apiDocsEmptyCollection"));

    tap(tile("apiDocsCollectionTile", QStringLiteral("Orders")));
    QStringList requests;
    for (AppItemTile* t : tiles("apiDocsRequestTile")) {
        requests << t->titleLabel()->text() + QLatin1Char('|') + t->subtitleLabel()->text();
    }
    EXPECT_EQ(requests,
              (QStringList{QStringLiteral("Get order|https://api.example.test/orders/{id}/items/{id}"),
                           QStringLiteral("Search|https://api.example.test/graphql"),
                           QStringLiteral("Form|https://api.example.testorders/form")}));

    tap(tile("apiDocsRequestTile", QStringLiteral("Search")));
    EXPECT_TRUE(workspaceChild("apiDocsRequestView"));
    auto* back = screen->workspace()->widget()->findChild<AppIconAction*>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Назад к запросам коллекции"));
    back->click();
    settle();
    EXPECT_TRUE(workspaceChild("apiDocsRequestList"));
    EXPECT_EQ(screen->controller()->selectedGroup(), QStringLiteral("Orders"));

    // Tapping the selected project again goes back to its collections.
    tap(tile("apiDocsProjectTile", QStringLiteral("Shop API")));
    EXPECT_TRUE(workspaceChild("apiDocsNoCollection"));
}

TEST_F(BuilderScreenTest, TilesWorkFromTheKeyboard) {
    AppItemTile* shop = tile("apiDocsProjectTile", QStringLiteral("Shop API"));
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->accessibleName(), QStringLiteral("Shop API, https://api.example.test"));
    shop->setFocus();
    QTest::keyClick(shop, Qt::Key_Return);
    settle();
    EXPECT_EQ(screen->controller()->selectedProjectIndex(), 0);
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
    window->host.resize(899, 800);
    settle();
    EXPECT_TRUE(screen->isNarrow());
    EXPECT_TRUE(hasDrawerAction());
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("apiDocsSidebar"))->isVisibleTo(screen));
    screen->openDrawer();
    EXPECT_TRUE(screen->isDrawerOpen());
    tap(tile("apiDocsProjectTile", QStringLiteral("Shop API")));
    EXPECT_TRUE(screen->isDrawerOpen()) << "the drawer stays open after a choice";
    EXPECT_EQ(screen->controller()->selectedProjectIndex(), 0);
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
        return send ? send->text() : QString();
    };
    EXPECT_EQ(sendText(), QStringLiteral("Отправить"));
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
    const auto entry = [&](const QString& name) -> QWidget* {
        for (QWidget* w : screen->findChildren<QWidget*>()) {
            if ((w->accessibleName() == name || w->objectName() == name) && w->isVisibleTo(screen)) {
                return w;
            }
        }
        return nullptr;
    };
    openRequest(QStringLiteral("Shop API"), QStringLiteral("Auth"), QStringLiteral("Login"));
    for (const Group& given : groups) {
        ApiDocsBuilderActions actions;
        given.give(actions);
        screen->setActions(std::move(actions));
        settle();
        for (const Group& group : groups) {
            for (const QString& name : group.entries) {
                QWidget* w = entry(name);
                ASSERT_TRUE(w) << given.name << ": " << name.toStdString();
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
    for (auto* w :
         screen->workspace()->widget()->findChildren<QWidget*>(QStringLiteral("apiDocsJsonCodeBlock"))) {
        trees += dynamic_cast<ApiDocsJsonCodeBlock*>(w)->isTree();
    }
    EXPECT_GE(trees, 2);
    EXPECT_TRUE(shows(QStringLiteral("[1,2")));

    tap(tile("apiDocsCollectionTile", QStringLiteral("Orders")));
    tap(tile("apiDocsRequestTile", QStringLiteral("Get order")));
    EXPECT_TRUE(shows(QStringLiteral("Auth запроса")));
    EXPECT_TRUE(shows(QStringLiteral("Запрос использует собственную авторизацию")));
    EXPECT_TRUE(shows(QStringLiteral("Для этого запроса тело отключено.")));
    EXPECT_FALSE(shows(QStringLiteral("kept"))) << "fields of an earlier mode are not listed";
    EXPECT_TRUE(shows(QStringLiteral("Пример значения")));
    EXPECT_TRUE(shows(QStringLiteral("нет явной вставки")));
    EXPECT_TRUE(shows(QStringLiteral("Username")));

    screen->controller()->backToRequests();
    settle();
    tap(tile("apiDocsRequestTile", QStringLiteral("Form")));
    EXPECT_TRUE(shows(QStringLiteral("Поля тела ещё не добавлены для режима \"form-data\".")));

    tap(tile("apiDocsCollectionTile", QStringLiteral("Без коллекции")));
    tap(tile("apiDocsRequestTile", QStringLiteral("Upload")));
    EXPECT_TRUE(shows(QStringLiteral("Группа: Без коллекции")));
    EXPECT_TRUE(shows(QStringLiteral("/tmp/report.pdf")));
}

TEST_F(BuilderScreenTest, ANotificationLeavesFocusAndScrollAlone) {
    openRequest(QStringLiteral("Shop API"), QStringLiteral("Auth"), QStringLiteral("Login"));
    QWidget* view = workspaceChild("apiDocsRequestView");
    ASSERT_TRUE(view);
    QScrollBar* bar = screen->workspace()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 200; }));
    bar->setValue(200);
    QWidget* block = view->findChild<QWidget*>(QStringLiteral("apiDocsJsonCodeBlock"));
    ASSERT_TRUE(block);
    block->setFocus();
    // Another request of the project changes: this view's content does not.
    runTask(screen->controller()->duplicateRequest(screen->controller()->projects()[0].requests()[1]));
    settle();
    EXPECT_EQ(workspaceChild("apiDocsRequestView"), view);
    EXPECT_EQ(bar->value(), 200);
    EXPECT_TRUE(block->hasFocus());
    EXPECT_EQ(tiles("apiDocsCollectionTile")[2]->subtitleLabel()->text(), QStringLiteral("4 запросов"));
}

// A tapped tile keeps the focus when its list is built again (not the button after the list),
// and a part built again later takes its place in the Tab order: the header, the sidebar top to
// bottom, then the workspace.
TEST_F(BuilderScreenTest, TheFocusStaysOnATappedTileAndTabFollowsTheLayout) {
    tap(tile("apiDocsProjectTile", QStringLiteral("Shop API")));
    tap(tile("apiDocsCollectionTile", QStringLiteral("Orders")));
    ASSERT_TRUE(waitUntil([&] {
        auto* focused = qobject_cast<AppItemTile*>(QApplication::focusWidget());
        return focused && focused->isVisible() && focused->titleLabel()->text() == QStringLiteral("Orders");
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString()
                                        : "none");

    tap(tile("apiDocsRequestTile", QStringLiteral("Get order")));
    // Only the collections change: their list is built after the workspace.
    runTask(screen->controller()->duplicateRequest(screen->controller()->projects()[0].requests()[1]));
    settle();
    QStringList parts;
    QList<int> sidebarRows;
    QWidget* const sidebar = screen->findChild<QWidget*>(QStringLiteral("apiDocsSidebar"));
    QWidget* const header = screen->findChild<QWidget*>(QStringLiteral("apiDocsHeader"));
    ASSERT_TRUE(sidebar && header);
    QWidget* first = nullptr;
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
        if (parts.isEmpty() || parts.last() != part) {
            parts << part;
        }
        // A pane that takes the focus comes before what it holds.
        if (part == QStringLiteral("sidebar") && !qobject_cast<QAbstractScrollArea*>(w)) {
            sidebarRows << w->mapTo(screen, w->rect().center()).y();
        }
    }
    EXPECT_EQ(parts, (QStringList{QStringLiteral("header"), QStringLiteral("sidebar"),
                                  QStringLiteral("workspace")}));
    QStringList rows;
    for (const int y : sidebarRows) {
        rows << QString::number(y);
    }
    EXPECT_TRUE(std::is_sorted(sidebarRows.begin(), sidebarRows.end()))
        << "the sidebar top to bottom: " << rows.join(u' ').toStdString();
}

// A part is rebuilt only when what it shows changed; a tile of a part left alone keeps its focus.
TEST_F(BuilderScreenTest, OnlyThePartsWhoseStateChangedAreRebuilt) {
    tap(tile("apiDocsProjectTile", QStringLiteral("Shop API")));
    tap(tile("apiDocsCollectionTile", QStringLiteral("Orders")));
    const QString shopId = screen->controller()->projects()[0].id();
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
        const QPointer<AppItemTile> project = tile("apiDocsProjectTile", QStringLiteral("Shop API"));
        const QPointer<AppItemTile> collection = tile("apiDocsCollectionTile", QStringLiteral("Orders"));
        const QPointer<QWidget> requests = workspaceChild("apiDocsRequestList");
        ASSERT_TRUE(project && collection && requests);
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
    EXPECT_EQ(tile("apiDocsCollectionTile", QStringLiteral("Orders"))->subtitleLabel()->text(),
              QStringLiteral("4 запросов"));
    EXPECT_EQ(tiles("apiDocsRequestTile").size(), 4);
}

// A long project list: the rows that fill a screen come with the list, the rest in the next turn, in
// order and in the Tab order. A list built again before then takes over from the one it replaces;
// one that holds the focus is made whole at once, so that the focused row is found again.
TEST_F(BuilderScreenTest, ALongProjectListShowsAScreenfulAtOnceAndTheRestInTheNextTurn) {
    ApiDocsBuilderController& c = *screen->controller();
    ApiDocsBuilderController::ProjectList more;
    for (int i = 0; i < 60; ++i) {
        const std::string name = QStringLiteral("Проект %1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
        more.append(ApiDocumentationProject::fromJson(Json{{"id", "id-" + name}, {"name", name}}));
    }
    runTask(c.addProjects(more));
    const auto allMade = [&] { return tiles("apiDocsProjectTile").size() == c.projects().size(); };
    const auto shown = [&] {
        QStringList out;
        for (const AppItemTile* t : tiles("apiDocsProjectTile")) {
            out << t->titleLabel()->text();
        }
        return out.join(u'|').toStdString();
    };
    QStringList names;
    for (const ApiDocumentationProject& p : c.projects()) {
        names << p.name();
    }
    ASSERT_TRUE(waitUntil(allMade));
    settle();

    // Built again twice in one turn (a cloud mark, then another), the focus elsewhere.
    screen->setCloudProjectIds({c.projects()[3].id()});
    const qsizetype screenful = tiles("apiDocsProjectTile").size();
    EXPECT_GT(screenful, 0);
    EXPECT_LT(screenful, c.projects().size());
    EXPECT_EQ(shown(), names.mid(0, screenful).join(u'|').toStdString());
    screen->setCloudProjectIds({c.projects()[5].id()});
    ASSERT_TRUE(waitUntil(allMade));
    settle();
    EXPECT_EQ(shown(), names.join(u'|').toStdString());
    // Tab from the first row goes down the rows, and leaves the list only after the last.
    QStringList tabbed;
    AppItemTile* const top = tiles("apiDocsProjectTile").first();
    const QWidget* list = top->parentWidget();
    for (QWidget* w = top; list->isAncestorOf(w); w = w->nextInFocusChain()) {
        if (auto* t = qobject_cast<AppItemTile*>(w); t && t->isVisible()) {
            tabbed << t->titleLabel()->text();
        }
    }
    EXPECT_EQ(tabbed.join(u'|').toStdString(), names.join(u'|').toStdString());

    // The focus on a row far down.
    tile("apiDocsProjectTile", QStringLiteral("Проект 50"))->setFocus();
    screen->setCloudProjectIds({});
    EXPECT_TRUE(allMade());
    const auto* focused = qobject_cast<AppItemTile*>(QApplication::focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->titleLabel()->text(), QStringLiteral("Проект 50"));
}

// A collection of many requests (a flat import) shows them a page at a time; the button under the
// page shows the next one, by keyboard too, and the keyboard goes on at its first request. The list
// built again shows as many as before; another collection starts at the first page again.
TEST_F(BuilderScreenTest, ACollectionOfManyRequestsShowsThemAPageAtATime) {
    ApiDocsBuilderController& c = *screen->controller();
    Json requests = Json::array();
    for (int i = 0; i < 250; ++i) {
        requests.push_back(
            {{"id", "r" + std::to_string(i)},
             {"name", QStringLiteral("Запрос %1").arg(i, 3, 10, QLatin1Char('0')).toStdString()},
             {"method", "GET"},
             {"path", "/items/" + std::to_string(i)},
             {"group", "Все"}});
    }
    runTask(c.createProject(ApiDocumentationProject::fromJson(Json{
        {"id", "flat"}, {"name", "Плоская"}, {"collections", {"Все", "Другая"}}, {"requests", requests}})));
    tap(tile("apiDocsProjectTile", QStringLiteral("Плоская")));
    tap(tile("apiDocsCollectionTile", QStringLiteral("Все")));
    const auto more = [&] { return qobject_cast<QPushButton*>(workspaceChild("apiDocsMoreRequests")); };
    const auto shown = [&] { return tiles("apiDocsRequestTile"); };
    ASSERT_EQ(shown().size(), 100);
    ASSERT_TRUE(more());
    EXPECT_EQ(more()->text(), QStringLiteral("Показать ещё 100 из 150"));
    EXPECT_EQ(shown().last()->titleLabel()->text(), QStringLiteral("Запрос 099"));

    more()->click();
    settle();
    ASSERT_EQ(shown().size(), 200);
    EXPECT_EQ(shown()[100]->titleLabel()->text(), QStringLiteral("Запрос 100"));
    EXPECT_TRUE(shown()[100]->hasFocus());
    ASSERT_TRUE(more());
    EXPECT_EQ(more()->text(), QStringLiteral("Показать ещё 50 из 50"));
    EXPECT_EQ(shown()[199]->nextInFocusChain(), shown()[199]->menu()) << "Tab follows the rows";

    more()->setFocus();
    QTest::keyClick(more(), Qt::Key_Space);
    settle();
    ASSERT_EQ(shown().size(), 250);
    EXPECT_FALSE(more());
    EXPECT_EQ(shown().last()->titleLabel()->text(), QStringLiteral("Запрос 249"));

    // Built again: as many as before.
    runTask(c.duplicateRequest(c.requestsInSelectedGroup()[0]));
    settle();
    EXPECT_EQ(shown().size(), 250);
    ASSERT_TRUE(more());
    EXPECT_EQ(more()->text(), QStringLiteral("Показать ещё 1 из 1"));

    // Another collection and back: the first page.
    c.selectGroup(QStringLiteral("Другая"));
    settle();
    c.selectGroup(QStringLiteral("Все"));
    settle();
    EXPECT_EQ(shown().size(), 100);
}

// Buttons of the workspace that repeat the header's or the sidebar's keep names of their own, at
// every level of the drill-down.
TEST_F(BuilderScreenTest, EveryControlHasANameOfItsOwn) {
    EXPECT_EQ(sharedControlNames(screen), QStringList()) << "no project";
    tap(tile("apiDocsProjectTile", QStringLiteral("Shop API")));
    EXPECT_EQ(sharedControlNames(screen), QStringList()) << "no collection";
    tap(tile("apiDocsCollectionTile", QStringLiteral("Orders")));
    EXPECT_EQ(sharedControlNames(screen), QStringList()) << "a collection";
    tap(tile("apiDocsCollectionTile", QStringLiteral("Пустая")));
    EXPECT_EQ(sharedControlNames(screen), QStringList()) << "an empty collection";
}

TEST_F(BuilderScreenTest, LeavingAndComingBackReloadsWithNothingSelected) {
    tap(tile("apiDocsProjectTile", QStringLiteral("Shop API")));
    runTask(screen->controller()->createCollection(QStringLiteral("Новая")));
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
    writer.reset();
    restart();
    writer = std::make_unique<ApiDocsProjectsWriter>(
        ApiDocsProjectsWriter::Dependencies{storage, std::chrono::milliseconds(0)});
    Latch keyring;
    secure.readsWaitFor = &keyring;
    window = std::make_unique<OverlayWindow>(QSize(1400, 900));
    ApiDocsBuilderScreen::Dependencies deps;
    deps.controller.repository = {storage, writer.get()};
    auto* early = new ApiDocsBuilderScreen(std::move(deps));
    window->host.setPage(early);
    ASSERT_TRUE(early->controller()->isLoading());
    window.reset();
    keyring.open();
    secure.readsWaitFor = nullptr;
    // A later read comes back after the first one, whose answer then has nowhere to go.
    const QList<ApiDocumentationProject> again = runTask(storage->getApiDocumentationProjects());
    processPendingEvents();
    EXPECT_FALSE(again.isEmpty());
    open();
    EXPECT_EQ(screen->controller()->projects().size(), again.size());
}

// A file over the projects file's limit at the start: the projects that fit are shown, and the
// user is told where the whole file was kept; an edit that would pass the limit says so too.
TEST_F(BuilderScreenTest, AStartWithAFileOverTheLimitShowsWhatFitsAndSaysWhereTheRestIs) {
    const QList<ApiDocumentationProject> stored = runTask(storage->getApiDocumentationProjects());
    ASSERT_FALSE(stored.isEmpty());
    QList<ApiDocumentationProject> list = stored;
    list.append(stored[0].copyWith([](auto& f) {
        f.id = QStringLiteral("too_much");
        f.name = QStringLiteral("Лишний");
    }));
    runTask(storage->saveApiDocumentationProjects(list));
    files->finishPendingWork();
    const auto toasts = [&] {
        QStringList out;
        for (const ToastData& t : window->host.toasts().toasts()) {
            out << t.message;
        }
        return out;
    };
    storage->setApiDocumentationProjectsMaxBytes(fileBytes(QStringLiteral("api_docs_projects.json")).size() -
                                                 10);
    open();
    EXPECT_EQ(tiles("apiDocsProjectTile").size(), stored.size());
    EXPECT_EQ(tile("apiDocsProjectTile", QStringLiteral("Лишний")), nullptr);
    ASSERT_EQ(unreadableCopies().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !toasts().isEmpty(); }));
    EXPECT_TRUE(toasts().first().contains(dataPath(unreadableCopies()[0]))) << toasts().first().toStdString();

    storage->setApiDocumentationProjectsMaxBytes(fileBytes(QStringLiteral("api_docs_projects.json")).size());
    tap(tile("apiDocsProjectTile", QStringLiteral("Shop API")));
    runTask(screen->controller()->createCollection(QString(200, u'x')));
    ASSERT_TRUE(waitUntil([&] {
        const QStringList shown = toasts();
        return std::any_of(shown.begin(), shown.end(), [](const QString& text) {
            return text.startsWith(QStringLiteral("Изменение не сохранено: "));
        });
    })) << toasts().join(u'|').toStdString();
    // What was not saved stays on the screen until the user closes it.
    EXPECT_EQ(window->host.toasts().toasts().first().stay, ToastStay::untilClosed);
    EXPECT_FALSE(screen->controller()->selectedProject()->collections().contains(QString(200, u'x')));
}

TEST(ApiDocsDetailViews, AuthRowsPathPreviewAndJsonTest) {
    using Rows = QList<QPair<QString, QString>>;
    const auto bearer = ApiAuthConfig::defaults().copyWith(QStringLiteral("bearer"));
    EXPECT_EQ(apiDocsAuthPreviewRows(bearer).size(), 3);
    const auto withToken =
        bearer.copyWith(QStringLiteral("bearer"), [](auto& f) { f.token = QStringLiteral("t"); });
    EXPECT_EQ(apiDocsAuthPreviewRows(withToken).last(),
              qMakePair(QStringLiteral("Token"), QStringLiteral("***")));
    EXPECT_EQ(apiDocsAuthPreviewRows(ApiAuthConfig::defaults().copyWith(QStringLiteral("basic"))),
              (Rows{{QStringLiteral("Тип"), QStringLiteral("basic")},
                    {QStringLiteral("Username"), QStringLiteral("-")},
                    {QStringLiteral("Password"), QStringLiteral("-")}}));
    EXPECT_EQ(apiDocsAuthPreviewRows(ApiAuthConfig::defaults().copyWith(QStringLiteral("digest"))),
              (Rows{{QStringLiteral("Тип"), QStringLiteral("none")}}));

    const QString both =
        apiDocsPathPreviewHtml(QStringLiteral("/users/{id}/posts/{id}"), QStringLiteral("id"), Qt::black);
    EXPECT_EQ(both.count(QStringLiteral("font-weight:800\">id<")), 2);
    EXPECT_FALSE(both.contains(QStringLiteral("нет явной вставки")));
    const QString missing = apiDocsPathPreviewHtml(QStringLiteral("/users"), QStringLiteral("id"), Qt::black);
    EXPECT_TRUE(missing.contains(QStringLiteral("  нет явной вставки {id}")));
    EXPECT_FALSE(
        apiDocsPathPreviewHtml(QStringLiteral("/<b>"), QStringLiteral("x"), Qt::black).contains(u"<b>"));

    EXPECT_FALSE(apiDocsLooksLikeJson(QStringLiteral("[1,2")));
    EXPECT_TRUE(apiDocsLooksLikeJson(QStringLiteral(" [1,2] ")));
    EXPECT_FALSE(apiDocsLooksLikeJson(QStringLiteral("42")));
}

TEST(ApiDocsDetailViews, TheJsonBlockCopiesTheSelectionOrTheWhole) {
    ApiDocsJsonCodeBlock block(QStringLiteral(R"({"name": "Ann", "tags": ["a", "b"]})"));
    block.resize(480, block.heightForWidth(480));
    block.show();
    QCoreApplication::processEvents();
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
    QTest::mouseClick(&block, Qt::LeftButton, {}, QPoint(block.width() / 2, block.height() - 2));
    EXPECT_EQ(copied(), block.json());
}

} // namespace
