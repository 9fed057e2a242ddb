// The builder's create, edit and delete actions, driven from the screen's own controls: the
// dialogs they open, what the projects hold afterwards and what the screen then shows.
#include "components/api_docs/api_docs_views.h"
#include "components/api_docs_dialogs/dialog_driver.h"
#include "screens/api_docs/api_docs_builder_screen.h"
#include "screens/api_docs/api_docs_entity_actions.h"
#include "services/api_docs_projects_writer.h"
#include "support/storage_fixture.h"
#include "widgets/app_item_tile.h"
#include "widgets/app_label.h"
#include "widgets/modal_layer.h"
#include "widgets/toast_center.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>

using namespace velmora;
using namespace velmora::test;

namespace {

// Users API: two collections, four requests (one without a collection); Other: empty.
constexpr const char* kProjects = R"([
 {"schemaVersion": 1, "id": "users", "name": "Users API", "description": "", "baseUrl": "https://users.test",
  "authConfig": {"type": "none"}, "collections": ["Posts", "Users"],
  "requests": [
   {"id": "list", "group": "Users", "name": "List users", "method": "GET", "path": "/users"},
   {"id": "posts", "group": "Users", "name": "User posts", "method": "GET", "path": "/users/{id}/posts",
    "bodyMode": "form-data",
    "headers": [{"key": "Accept", "value": "application/json", "enabled": true},
                {"key": "X-Trace", "value": "1", "enabled": false}],
    "pathParams": [{"id": "pp1", "name": "id", "type": "integer", "required": true}],
    "queryParams": [{"id": "q1", "name": "page", "type": "integer"}],
    "bodyFields": [{"id": "b1", "name": "title", "type": "string"}],
    "responses": [{"id": "r1", "statusCode": 200, "description": "Посты", "bodyExample": "[]"}]},
   {"id": "create", "group": "Posts", "name": "Create post", "method": "POST", "path": "/posts"},
   {"id": "health", "group": "", "name": "Health", "method": "GET", "path": "/{id}",
    "pathParams": [{"id": "pp2", "name": "id", "type": "string", "required": true}]}]},
 {"schemaVersion": 1, "id": "other", "name": "Other", "description": "", "baseUrl": "",
  "authConfig": {"type": "none"}, "collections": [], "requests": []}
])";

class EntityActionsTest : public StorageTest {
public:
    void SetUp() override {
        StorageTest::SetUp();
        writer = std::make_unique<ApiDocsProjectsWriter>(
            ApiDocsProjectsWriter::Dependencies{storage.get(), std::chrono::milliseconds(0)});
        runTask(storage->saveApiDocumentationProjects(
            decodeApiDocumentationProjects(std::string_view(kProjects))));
        window = std::make_unique<OverlayWindow>(QSize(1400, 900));
        ApiDocsBuilderScreen::Dependencies deps;
        deps.controller.repository = {storage.get(), writer.get()};
        screen = new ApiDocsBuilderScreen(std::move(deps));
        ApiDocsBuilderActions actions = screen->actions();
        addApiDocsEntityActions(actions, screen);
        screen->setActions(std::move(actions));
        window->host.setPage(screen);
        ASSERT_TRUE(waitUntil([&] { return !controller()->isLoading(); }));
        settle();
    }
    void TearDown() override {
        window->host.closeAllLayers();
        settle();
        window.reset();
        // The last edit's write lands before the storage goes.
        runTask(writer->flush());
        settle();
        writer.reset();
        StorageTest::TearDown();
    }
    static void settle() {
        waitUntil([] { return false; }, std::chrono::milliseconds(30));
    }
    ApiDocsBuilderController* controller() const { return screen->controller(); }
    ApiDocumentationProject project(int index = 0) const { return controller()->projects()[index]; }
    ApiRequestDefinition request(const QString& id) const {
        const ApiDocumentationProject p = project();
        for (const ApiRequestDefinition& r : p.requests()) {
            if (r.id() == id) {
                return r;
            }
        }
        return {};
    }
    QString snapshot() const {
        QStringList out;
        for (const ApiDocumentationProject& p : controller()->projects()) {
            out << encodeApiDocumentationProject(p);
        }
        return out.join(u'\n');
    }

    // The visible control of the screen with that accessible name.
    QAbstractButton* control(const QString& name, QWidget* under = nullptr) const {
        QWidget* root = under ? under : screen;
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
            if (b->accessibleName() == name && b->isVisibleTo(screen)) {
                return b;
            }
        }
        return nullptr;
    }
    QWidget* workspace() const { return screen->workspace()->widget(); }
    AppItemTile* tile(const char* kind, const QString& title) const {
        for (AppItemTile* t : screen->findChildren<AppItemTile*>(QString::fromLatin1(kind))) {
            if (t->isVisibleTo(screen) && t->titleLabel()->text() == title) {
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
    // Opens the tile's menu and clicks the entry, as a user would.
    void choose(AppItemTile* t, const QString& entry) {
        ASSERT_TRUE(t && t->menu());
        t->menu()->click();
        ASSERT_TRUE(waitUntil([&] { return openDialogs(*window) == 1; }));
        QAbstractButton* row = nullptr;
        for (QAbstractButton* b : window->host.topLayer()->findChildren<QAbstractButton*>()) {
            if (b->accessibleName() == entry) {
                row = b;
            }
        }
        ASSERT_TRUE(row) << entry.toStdString();
        ASSERT_TRUE(row->isEnabled()) << entry.toStdString();
        row->click();
        settle();
    }
    void press(QAbstractButton* b) {
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isEnabled()) << b->accessibleName().toStdString();
        b->click();
        settle();
    }
    // The form dialog opened by the last press.
    AppFormDialog* form() {
        waitUntil([&] { return topForm(*window) != nullptr; });
        return topForm(*window);
    }
    // The confirmation on top, if any.
    QWidget* confirmation() const {
        ModalLayer* layer = window->host.topLayer();
        return layer ? layer->findChild<QWidget*>(QStringLiteral("confirmDialog")) : nullptr;
    }
    QString confirmationText() const {
        QWidget* c = confirmation();
        auto* label = c ? c->findChild<AppLabel*>(QStringLiteral("confirmMessage")) : nullptr;
        return label ? label->text() : QString();
    }
    void answerConfirmation(bool yes) {
        ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
        auto* b = confirmation()->findChild<QAbstractButton*>(yes ? QStringLiteral("confirmAccept")
                                                                  : QStringLiteral("confirmCancel"));
        ASSERT_TRUE(b);
        b->click();
        settle();
    }
    bool noDialog() const {
        return waitUntil([&] { return window->host.openLayers().isEmpty(); });
    }
    QString lastToast() const {
        const auto& toasts = window->host.toasts().toasts();
        return toasts.isEmpty() ? QString() : toasts.first().message;
    }
    void openRequest(const QString& collection, const QString& name) {
        tap(tile("apiDocsProjectTile", QStringLiteral("Users API")));
        tap(tile("apiDocsCollectionTile", collection));
        tap(tile("apiDocsRequestTile", name));
        ASSERT_TRUE(workspace()->findChild<QWidget*>(QStringLiteral("apiDocsRequestView")));
    }
    bool workspaceShows(const QString& text) const {
        for (const QLabel* label : workspace()->findChildren<QLabel*>()) {
            if (label->isVisibleTo(workspace()) && label->text().contains(text)) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<ApiDocsProjectsWriter> writer;
    std::unique_ptr<OverlayWindow> window;
    ApiDocsBuilderScreen* screen = nullptr;
};

TEST_F(EntityActionsTest, EveryEntryNowHasItsAction) {
    EXPECT_TRUE(control(QStringLiteral("Новый проект"))->isEnabled());
    openRequest(QStringLiteral("Users"), QStringLiteral("User posts"));
    for (const char* name :
         {"Основное", "Проект", "Auth проекта", "Auth запроса", "Удалить запрос", "Добавить: Headers",
          "Добавить: Path params", "Добавить: Query params", "Добавить: Тело запроса",
          "Добавить: Статусы ответов", "Редактировать: Accept", "Удалить: X-Trace", "Редактировать: id",
          "Удалить: page", "Редактировать: title", "Использовать auth проекта"}) {
        QAbstractButton* b = control(QString::fromUtf8(name), workspace());
        ASSERT_TRUE(b) << name;
        EXPECT_TRUE(b->isEnabled()) << name;
    }
}

TEST_F(EntityActionsTest, CreatesAProjectFromEachEntry) {
    // The empty state's button is there only while no project is selected, so it goes first.
    const struct {
        const char* entry;
        bool inWorkspace;
        const char* name;
    } cases[] = {
        {"Новый проект", true, "Billing"}, {"Новый проект", false, "Search"}, {"Проект", false, "Mail"}};
    int count = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QAbstractButton* entry = control(QString::fromUtf8(c.entry), c.inWorkspace ? workspace() : nullptr);
        ASSERT_TRUE(entry);
        if (c.entry == std::string_view("Проект")) {
            entry->setFocus(); // from the keyboard
            QTest::keyClick(entry, Qt::Key_Space);
        } else {
            entry->click();
        }
        AppFormDialog* dialog = form();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(textField(dialog, QStringLiteral("Название проекта"))->text(),
                  QStringLiteral("Новый проект"));
        type(textField(dialog, QStringLiteral("Название проекта")), QString::fromUtf8(c.name));
        submit(*window);
        ASSERT_TRUE(waitUntil([&] { return controller()->projects().size() == count + 1; }));
        ++count;
        EXPECT_EQ(project(count - 1).name(), QString::fromUtf8(c.name));
        EXPECT_FALSE(project(count - 1).id().isEmpty());
        EXPECT_EQ(controller()->selectedProjectIndex(), count - 1);
        EXPECT_FALSE(controller()->selectedGroup());
        settle();
        EXPECT_TRUE(tile("apiDocsProjectTile", QString::fromUtf8(c.name))->isSelected());
        EXPECT_TRUE(workspace()->findChild<QWidget*>(QStringLiteral("apiDocsNoCollection")));
    }
}

TEST_F(EntityActionsTest, CancelledDialogsAndConfirmationsChangeNothing) {
    tap(tile("apiDocsProjectTile", QStringLiteral("Users API")));
    tap(tile("apiDocsCollectionTile", QStringLiteral("Users")));
    const struct {
        const char* what;
        std::function<void(EntityActionsTest&)> start;
        std::function<void(EntityActionsTest&)> cancel;
    } cases[] = {
        {"new project, Escape", [](auto& t) { t.press(t.control(QStringLiteral("Проект"))); },
         [](auto& t) { velmora::test::cancel(*t.window, Cancel::escape); }},
        {"new collection, Отмена", [](auto& t) { t.press(t.control(QStringLiteral("Коллекция"))); },
         [](auto& t) { velmora::test::cancel(*t.window, Cancel::button); }},
        {"new request, click outside", [](auto& t) { t.press(t.control(QStringLiteral("Запрос"))); },
         [](auto& t) { velmora::test::cancel(*t.window, Cancel::outside); }},
        {"edit request from its menu",
         [](auto& t) {
             t.choose(t.tile("apiDocsRequestTile", QStringLiteral("List users")), QStringLiteral("Изменить"));
         },
         [](auto& t) {
             velmora::test::cancel(*t.window, Cancel::button);
             t.controller()->backToRequests();
         }},
        {"delete request, Отмена",
         [](auto& t) {
             t.choose(t.tile("apiDocsRequestTile", QStringLiteral("List users")), QStringLiteral("Удалить"));
         },
         [](auto& t) { t.answerConfirmation(false); }},
        {"delete collection, Escape",
         [](auto& t) {
             t.choose(t.tile("apiDocsCollectionTile", QStringLiteral("Users")),
                      QStringLiteral("Удалить коллекцию"));
         },
         [](auto& t) {
             ASSERT_TRUE(waitUntil([&] { return t.confirmation() != nullptr; }));
             QTest::keyClick(t.confirmation()->focusWidget() ? t.confirmation()->focusWidget()
                                                             : t.confirmation(),
                             Qt::Key_Escape);
         }},
        {"delete project, click outside",
         [](auto& t) {
             t.choose(t.tile("apiDocsProjectTile", QStringLiteral("Users API")), QStringLiteral("Удалить"));
         },
         [](auto& t) {
             ASSERT_TRUE(waitUntil([&] { return t.confirmation() != nullptr; }));
             QTest::mouseClick(t.window->host.topLayer(), Qt::LeftButton, {}, QPoint(4, 4));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tap(tile("apiDocsCollectionTile", QStringLiteral("Users")));
        const QString before = snapshot();
        c.start(*this);
        ASSERT_FALSE(window->host.openLayers().isEmpty());
        c.cancel(*this);
        EXPECT_TRUE(noDialog());
        settle();
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(controller()->selectedProjectIndex(), 0);
        EXPECT_TRUE(lastToast().isEmpty());
    }
}

TEST_F(EntityActionsTest, AProjectsMenuSelectsItFirst) {
    tap(tile("apiDocsProjectTile", QStringLiteral("Users API")));
    choose(tile("apiDocsProjectTile", QStringLiteral("Other")), QStringLiteral("Редактировать"));
    EXPECT_EQ(controller()->selectedProjectIndex(), 1);
    AppFormDialog* dialog = form();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textField(dialog, QStringLiteral("Название проекта"))->text(), QStringLiteral("Other"));
    type(textField(dialog, QStringLiteral("Base URL")), QStringLiteral("https://other.test"));
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return project(1).baseUrl() == QStringLiteral("https://other.test"); }));
    EXPECT_EQ(project(1).id(), QStringLiteral("other"));
    settle();
    EXPECT_EQ(tile("apiDocsProjectTile", QStringLiteral("Other"))->subtitleLabel()->text(),
              QStringLiteral("https://other.test"));

    // Deleting asks, naming the project; the next project is then selected.
    tap(tile("apiDocsProjectTile", QStringLiteral("Other")));
    choose(tile("apiDocsProjectTile", QStringLiteral("Users API")), QStringLiteral("Удалить"));
    EXPECT_EQ(controller()->selectedProjectIndex(), 0);
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    EXPECT_EQ(confirmationText(), QStringLiteral("Проект \"Users API\" будет удалён безвозвратно."));
    answerConfirmation(true);
    ASSERT_TRUE(waitUntil([&] { return controller()->projects().size() == 1; }));
    EXPECT_EQ(project(0).id(), QStringLiteral("other"));
    settle();
    EXPECT_FALSE(tile("apiDocsProjectTile", QStringLiteral("Users API")));
}

TEST_F(EntityActionsTest, ACollectionNamedLikeAnExistingOneIsRefused) {
    tap(tile("apiDocsProjectTile", QStringLiteral("Users API")));
    const QStringList before = project().collections();
    for (const QString& entered : {QStringLiteral("  Users \t"), QStringLiteral("Users")}) {
        press(control(QStringLiteral("Коллекция")));
        type(textField(form(), QStringLiteral("Название коллекции")), entered);
        submit(*window);
        ASSERT_TRUE(noDialog());
        settle();
        EXPECT_EQ(lastToast(), QStringLiteral("Коллекция \"Users\" уже существует"));
        EXPECT_EQ(project().collections(), before);
        window->host.toasts().dismiss(window->host.toasts().toasts().first().id);
    }

    press(control(QStringLiteral("Создать коллекцию")));
    type(textField(form(), QStringLiteral("Название коллекции")), QStringLiteral(" Archive "));
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return project().collections().contains(QStringLiteral("Archive")); }));
    EXPECT_EQ(controller()->selectedGroup(), QStringLiteral("Archive"));
    settle();
    EXPECT_TRUE(workspace()->findChild<QWidget*>(QStringLiteral("apiDocsEmptyCollection")));
    EXPECT_TRUE(tile("apiDocsCollectionTile", QStringLiteral("Archive"))->isSelected());
    EXPECT_TRUE(lastToast().isEmpty());
}

TEST_F(EntityActionsTest, DeletingACollectionMovesItsRequestsToNone) {
    tap(tile("apiDocsProjectTile", QStringLiteral("Users API")));
    choose(tile("apiDocsCollectionTile", QStringLiteral("Users")), QStringLiteral("Удалить коллекцию"));
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    EXPECT_EQ(confirmationText(),
              QStringLiteral("Коллекция \"Users\" будет удалена. Запросы из неё останутся и "
                             "перейдут в \"Без коллекции\"."));
    answerConfirmation(true);
    ASSERT_TRUE(waitUntil([&] { return !project().collections().contains(QStringLiteral("Users")); }));
    EXPECT_EQ(request(QStringLiteral("list")).group(), QString());
    EXPECT_EQ(request(QStringLiteral("posts")).group(), QString());
    EXPECT_EQ(controller()->selectedGroup(), QString());
    settle();
    AppItemTile* none = tile("apiDocsCollectionTile", QStringLiteral("Без коллекции"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isSelected());
    EXPECT_EQ(none->subtitleLabel()->text(), QStringLiteral("3 запросов"));
    for (const AppAction& a : none->menu()->actions()) {
        EXPECT_NE(a.label, QStringLiteral("Удалить коллекцию")) << "the empty collection is never deleted";
    }
    EXPECT_TRUE(tile("apiDocsRequestTile", QStringLiteral("List users")));
}

TEST_F(EntityActionsTest, ANewRequestIsNumberedAfterAllRequestsOfTheProject) {
    tap(tile("apiDocsProjectTile", QStringLiteral("Users API")));
    // On the project level: no collection chosen yet.
    press(control(QStringLiteral("Запрос")));
    AppFormDialog* dialog = form();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textField(dialog, QStringLiteral("Название запроса"))->text(),
              QStringLiteral("Новый запрос 5"));
    EXPECT_EQ(choice(dialog, QStringLiteral("Коллекция"))->comboBox()->currentData().toString(), QString());
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return project().requests().size() == 5; }));
    const ApiRequestDefinition made = project().requests().last();
    EXPECT_EQ(made.name(), QStringLiteral("Новый запрос 5"));
    EXPECT_EQ(made.group(), QString());
    EXPECT_EQ(controller()->selectedGroup(), QString());
    EXPECT_EQ(controller()->selectedRequest()->id(), made.id());
    settle();
    EXPECT_TRUE(workspaceShows(QStringLiteral("Новый запрос 5")));

    // From a collection's menu: that collection is chosen in the dialog.
    choose(tile("apiDocsCollectionTile", QStringLiteral("Posts")), QStringLiteral("Добавить запрос"));
    EXPECT_EQ(controller()->selectedGroup(), QStringLiteral("Posts"));
    dialog = form();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textField(dialog, QStringLiteral("Название запроса"))->text(),
              QStringLiteral("Новый запрос 6"));
    EXPECT_EQ(choice(dialog, QStringLiteral("Коллекция"))->comboBox()->currentData().toString(),
              QStringLiteral("Posts"));
    type(textField(dialog, QStringLiteral("Path")), QStringLiteral("/posts/{id}"));
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return project().requests().size() == 6; }));
    EXPECT_EQ(project().requests().last().group(), QStringLiteral("Posts"));
    EXPECT_EQ(controller()->selectedRequest()->path(), QStringLiteral("/posts/{id}"));
}

TEST_F(EntityActionsTest, EditingARequestIntoAnotherCollectionShowsItOpenThere) {
    tap(tile("apiDocsProjectTile", QStringLiteral("Users API")));
    tap(tile("apiDocsCollectionTile", QStringLiteral("Users")));
    choose(tile("apiDocsRequestTile", QStringLiteral("List users")), QStringLiteral("Изменить"));
    AppFormDialog* dialog = form();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textField(dialog, QStringLiteral("Название запроса"))->text(), QStringLiteral("List users"));
    type(textField(dialog, QStringLiteral("Название запроса")), QStringLiteral("All users"));
    pick(choice(dialog, QStringLiteral("Коллекция")), QStringLiteral("Posts"));
    submit(*window);
    ASSERT_TRUE(
        waitUntil([&] { return request(QStringLiteral("list")).group() == QStringLiteral("Posts"); }));
    EXPECT_EQ(request(QStringLiteral("list")).name(), QStringLiteral("All users"));
    EXPECT_EQ(controller()->selectedGroup(), QStringLiteral("Posts"));
    EXPECT_EQ(controller()->selectedRequest()->id(), QStringLiteral("list"));
    settle();
    EXPECT_TRUE(tile("apiDocsCollectionTile", QStringLiteral("Posts"))->isSelected());
    EXPECT_TRUE(workspaceShows(QStringLiteral("All users")));

    // The summary card's "Основное" edits the open request as well.
    press(control(QStringLiteral("Основное"), workspace()));
    type(textField(form(), QStringLiteral("Path")), QStringLiteral("/people"));
    submit(*window);
    ASSERT_TRUE(
        waitUntil([&] { return request(QStringLiteral("list")).path() == QStringLiteral("/people"); }));
}

TEST_F(EntityActionsTest, DeletingARequestAsksFirst) {
    const struct {
        const char* from;
        const char* id;
        const char* question;
    } cases[] = {{"view", "posts", "Запрос \"User posts\" будет удалён безвозвратно."},
                 {"menu", "list", "Запрос \"List users\" будет удалён безвозвратно."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const QString id = QString::fromUtf8(c.id);
        const QString name = request(id).name();
        tap(tile("apiDocsProjectTile", QStringLiteral("Users API")));
        tap(tile("apiDocsCollectionTile", QStringLiteral("Users")));
        if (c.from == std::string_view("view")) {
            tap(tile("apiDocsRequestTile", name));
            press(control(QStringLiteral("Удалить запрос"), workspace()));
        } else {
            choose(tile("apiDocsRequestTile", name), QStringLiteral("Удалить"));
        }
        ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
        EXPECT_EQ(confirmationText(), QString::fromUtf8(c.question));
        answerConfirmation(true);
        ASSERT_TRUE(waitUntil([&] { return request(id).id().isEmpty(); }));
        settle();
        EXPECT_TRUE(workspace()->findChild<QWidget*>(QStringLiteral("apiDocsRequestList")) ||
                    workspace()->findChild<QWidget*>(QStringLiteral("apiDocsEmptyCollection")));
        EXPECT_FALSE(tile("apiDocsRequestTile", name));
    }
}

TEST_F(EntityActionsTest, PathParametersKeepThePathInStep) {
    // Removing drops the placeholder's segments and asks nothing.
    const struct {
        const char* collection;
        const char* name;
        const char* id;
        const char* after;
    } removals[] = {{"Users", "User posts", "posts", "/users/posts"},
                    {"Без коллекции", "Health", "health", "/"}};
    for (const auto& c : removals) {
        SCOPED_TRACE(c.name);
        openRequest(QString::fromUtf8(c.collection), QString::fromUtf8(c.name));
        press(control(QStringLiteral("Удалить: id"), workspace()));
        EXPECT_TRUE(window->host.openLayers().isEmpty());
        const QString id = QString::fromUtf8(c.id);
        ASSERT_TRUE(waitUntil([&] { return request(id).pathParams().isEmpty(); }));
        EXPECT_EQ(request(id).path(), QString::fromUtf8(c.after));
    }

    // Adding through the dialog, once the path holds the placeholder.
    openRequest(QStringLiteral("Users"), QStringLiteral("User posts"));
    press(control(QStringLiteral("Основное"), workspace()));
    type(textField(form(), QStringLiteral("Path")), QStringLiteral("/users/{userId}/posts"));
    submit(*window);
    ASSERT_TRUE(waitUntil(
        [&] { return request(QStringLiteral("posts")).path() == QStringLiteral("/users/{userId}/posts"); }));
    settle();
    press(control(QStringLiteral("Добавить: Path params"), workspace()));
    AppFormDialog* dialog = form();
    ASSERT_TRUE(dialog);
    type(textField(dialog, QStringLiteral("Имя параметра")), QStringLiteral("userId"));
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return request(QStringLiteral("posts")).pathParams().size() == 1; }));
    EXPECT_EQ(request(QStringLiteral("posts")).path(), QStringLiteral("/users/{userId}/posts"));
    EXPECT_EQ(request(QStringLiteral("posts")).pathParams()[0].name(), QStringLiteral("userId"));

    // Editing: the other names are taken, the parameter stays required whatever the answer says.
    ApiParameterDefinition renamed = request(QStringLiteral("posts")).pathParams()[0].copyWith([](auto& f) {
        f.name = QStringLiteral("uid");
        f.required = false;
    });
    window->host.testHook().answerNext(
        ApiDocsPathParamDialogResult{renamed, QStringLiteral("/users/{uid}/posts")});
    settle();
    press(control(QStringLiteral("Редактировать: userId"), workspace()));
    ASSERT_TRUE(waitUntil(
        [&] { return request(QStringLiteral("posts")).path() == QStringLiteral("/users/{uid}/posts"); }));
    EXPECT_EQ(request(QStringLiteral("posts")).pathParams()[0].name(), QStringLiteral("uid"));
    EXPECT_TRUE(request(QStringLiteral("posts")).pathParams()[0].required());
}

// The four lists whose entries are added, edited and removed alike: the dialog's answer goes to
// the end or to the edited entry's place, a removal asks nothing.
TEST_F(EntityActionsTest, ListEntriesAreAddedEditedAndRemoved) {
    openRequest(QStringLiteral("Users"), QStringLiteral("User posts"));
    OverlayHost& host = window->host;
    const auto names = [&](const auto& list, auto name) {
        QStringList out;
        for (const auto& item : list) {
            out << name(item);
        }
        return out;
    };
    const auto headers = [&] {
        return names(request(QStringLiteral("posts")).headers(),
                     [](const ApiKeyValueEntry& e) { return e.key(); });
    };
    const auto params = [&] {
        return names(request(QStringLiteral("posts")).queryParams(),
                     [](const ApiParameterDefinition& p) { return p.name(); });
    };
    const auto fields = [&] {
        return names(request(QStringLiteral("posts")).bodyFields(),
                     [](const ApiBodyFieldDefinition& f) { return f.name(); });
    };
    const auto responses = [&] {
        return names(request(QStringLiteral("posts")).responses(),
                     [](const ApiResponseDefinition& r) { return QString::number(r.statusCode()); });
    };
    const auto param = [](const char* id, const char* name) {
        return ApiParameterDefinition(
            ApiParameterDefinition::Fields{.id = QString::fromUtf8(id), .name = QString::fromUtf8(name)});
    };
    const auto field = [](const char* id, const char* name) {
        return ApiBodyFieldDefinition(
            ApiBodyFieldDefinition::Fields{.id = QString::fromUtf8(id), .name = QString::fromUtf8(name)});
    };
    const auto response = [](const char* id, int status) {
        return ApiResponseDefinition(
            ApiResponseDefinition::Fields{.id = QString::fromUtf8(id), .statusCode = status});
    };
    const struct {
        const char* list;
        std::function<QStringList()> read;
        std::function<void()> answerAdd;
        std::function<void()> answerEdit;
        const char* firstName;
        QStringList afterAdd;
        QStringList afterEdit;
    } cases[] = {
        {"Headers",
         headers,
         [&] { host.testHook().answerNext(ApiKeyValueEntry({.key = QStringLiteral("X-Id")})); },
         [&] { host.testHook().answerNext(ApiKeyValueEntry({.key = QStringLiteral("Accept-Language")})); },
         "Accept",
         {"Accept", "X-Trace", "X-Id"},
         {"Accept-Language", "X-Trace", "X-Id"}},
        {"Query params",
         params,
         [&] { host.testHook().answerNext(param("q2", "size")); },
         [&] { host.testHook().answerNext(param("q1", "offset")); },
         "page",
         {"page", "size"},
         {"offset", "size"}},
        {"Тело запроса",
         fields,
         [&] { host.testHook().answerNext(field("b2", "text")); },
         [&] { host.testHook().answerNext(field("b1", "subject")); },
         "title",
         {"title", "text"},
         {"subject", "text"}},
        {"Статусы ответов",
         responses,
         [&] { host.testHook().answerNext(response("r2", 404)); },
         [&] { host.testHook().answerNext(response("r1", 201)); },
         "200",
         {"200", "404"},
         {"201", "404"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        c.answerAdd();
        press(control(QStringLiteral("Добавить: ") + QString::fromUtf8(c.list), workspace()));
        ASSERT_TRUE(waitUntil([&] { return c.read() == c.afterAdd; })) << c.read().join(u',').toStdString();
        settle();
        c.answerEdit();
        press(control(QStringLiteral("Редактировать: ") + QString::fromUtf8(c.firstName), workspace()));
        ASSERT_TRUE(waitUntil([&] { return c.read() == c.afterEdit; })) << c.read().join(u',').toStdString();
        settle();
        const QString first = c.afterEdit.first();
        press(control(QStringLiteral("Удалить: ") + first, workspace()));
        EXPECT_TRUE(host.openLayers().isEmpty()) << "a removal asks nothing";
        ASSERT_TRUE(waitUntil([&] { return c.read() == c.afterEdit.mid(1); }))
            << c.read().join(u',').toStdString();
        settle();
        EXPECT_TRUE(host.testHook().isEmpty());
    }
    EXPECT_EQ(host.testHook().answered(),
              (QStringList{QStringLiteral("Header"), QStringLiteral("Header"),
                           QStringLiteral("Параметр запроса"), QStringLiteral("Параметр запроса"),
                           QStringLiteral("Поле тела запроса"), QStringLiteral("Поле тела запроса"),
                           QStringLiteral("Статус ответа"), QStringLiteral("Статус ответа")}));
}

TEST_F(EntityActionsTest, TypedEntriesReachTheRequest) {
    openRequest(QStringLiteral("Без коллекции"), QStringLiteral("Health"));
    // A header typed into its dialog.
    press(control(QStringLiteral("Добавить: Headers"), workspace()));
    type(textField(form(), QStringLiteral("Ключ")), QStringLiteral("Authorization"));
    type(textField(form(), QStringLiteral("Значение")), QStringLiteral("{{token}}"));
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return request(QStringLiteral("health")).headers().size() == 1; }));
    EXPECT_EQ(request(QStringLiteral("health")).headers()[0].value(), QStringLiteral("{{token}}"));
    // A response saved as the dialog opened: the default one.
    settle();
    const qsizetype responses = request(QStringLiteral("health")).responses().size();
    press(control(QStringLiteral("Добавить: Статусы ответов"), workspace()));
    ASSERT_TRUE(form());
    EXPECT_EQ(textField(form(), QStringLiteral("HTTP статус"))->text(), QStringLiteral("200"));
    submit(*window);
    ASSERT_TRUE(
        waitUntil([&] { return request(QStringLiteral("health")).responses().size() == responses + 1; }));
    const ApiResponseDefinition added = request(QStringLiteral("health")).responses().last();
    EXPECT_EQ(added.statusCode(), 200);
    EXPECT_EQ(added.description(), QStringLiteral("Успешный ответ"));
    EXPECT_EQ(added.bodyExample(), QStringLiteral("{\n  \"success\": true\n}"));
    settle();
    EXPECT_TRUE(workspaceShows(QStringLiteral("Успешный ответ")));
}

TEST_F(EntityActionsTest, AuthSettingsOfTheProjectAndOfTheRequest) {
    openRequest(QStringLiteral("Users"), QStringLiteral("User posts"));
    OverlayHost& host = window->host;
    const ApiAuthConfig bearer = ApiAuthConfig::defaults().copyWith(
        QStringLiteral("bearer"), [](auto& f) { f.token = QStringLiteral("{{token}}"); });
    host.testHook().answerNext(bearer);
    press(control(QStringLiteral("Auth проекта"), workspace()));
    ASSERT_TRUE(waitUntil([&] { return project().authConfig().type() == QStringLiteral("bearer"); }));
    EXPECT_EQ(request(QStringLiteral("posts")).authConfig().type(), QStringLiteral("none"));

    settle();
    host.testHook().answerNext(ApiAuthConfig::defaults().copyWith(QStringLiteral("basic")));
    press(control(QStringLiteral("Auth запроса"), workspace()));
    ASSERT_TRUE(waitUntil(
        [&] { return request(QStringLiteral("posts")).authConfig().type() == QStringLiteral("basic"); }));
    EXPECT_EQ(project().authConfig().type(), QStringLiteral("bearer"));

    settle();
    EXPECT_TRUE(request(QStringLiteral("posts")).useProjectAuth());
    press(control(QStringLiteral("Использовать auth проекта"), workspace()));
    ASSERT_TRUE(waitUntil([&] { return !request(QStringLiteral("posts")).useProjectAuth(); }));
    settle();
    EXPECT_TRUE(workspaceShows(QStringLiteral("Запрос использует собственную авторизацию")));
    EXPECT_EQ(host.testHook().answered(),
              (QStringList{QStringLiteral("Настройки auth"), QStringLiteral("Настройки auth")}));

    // A dismissed auth dialog keeps the settings.
    host.testHook().dismissNext();
    press(control(QStringLiteral("Auth проекта"), workspace()));
    settle();
    EXPECT_EQ(project().authConfig().type(), QStringLiteral("bearer"));
}

TEST_F(EntityActionsTest, AnActionWhoseScreenWentAwayEndsQuietly) {
    tap(tile("apiDocsProjectTile", QStringLiteral("Users API")));
    press(control(QStringLiteral("Коллекция")));
    ASSERT_TRUE(form());
    type(textField(form(), QStringLiteral("Название коллекции")), QStringLiteral("Users"));
    // The section is left while the dialog is open; the dialog's answer then reaches nothing.
    window->host.setPage(new QWidget);
    settle();
    if (topForm(*window)) {
        submit(*window);
    }
    window->host.closeAllLayers();
    settle();
    EXPECT_TRUE(lastToast().isEmpty()) << lastToast().toStdString();
}

} // namespace
