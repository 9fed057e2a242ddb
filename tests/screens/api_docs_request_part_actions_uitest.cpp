// The actions on the parts of the open request (headers, path and query parameters, body
// fields, responses, auth), driven from the request view's controls.
#include "screens/api_docs_entity_actions_fixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The steps build on each other: the loop leaves "User posts" at /users/posts with no parameters,
// the adding step starts from there, and the editing step renames what was added. Reordering them
// breaks the counts and indexes used further down.
TEST_F(EntityActionsTest, PathParametersKeepThePathInStep) {
    // Removing drops the placeholder's segments and asks nothing.
    const struct {
        const char* collection;
        const char* name;
        const char* id;
        // The whole path expected after the removal. In the second case no segment is left, and
        // the path has to be "/" and not an empty string.
        const char* after;
    } removals[] = {{"Users", "User posts", "posts", "/users/posts"},
                    {"Без коллекции", "Health", "health", "/"}};
    for (const auto& c : removals) {
        SCOPED_TRACE(c.name);
        openRequest(QString::fromUtf8(c.collection), QString::fromUtf8(c.name));
        press(control(QStringLiteral("Удалить: id"), workspace()));
        // A confirmation would be an open layer right after the press, so this is checked before
        // waiting for the change.
        EXPECT_TRUE(window->host.openLayers().isEmpty());
        const QString id = QString::fromUtf8(c.id);
        ASSERT_TRUE(waitUntil([&] { return request(id).pathParams().isEmpty(); }));
        // Read without a further wait: once the parameter is gone, the path must already have lost
        // its placeholder.
        EXPECT_EQ(request(id).path(), QString::fromUtf8(c.after));
    }

    // Adding through the dialog, once the path holds the placeholder.
    openRequest(QStringLiteral("Users"), QStringLiteral("User posts"));
    press(control(QStringLiteral("Основное"), workspace()));
    // The removal above took the placeholder out, so it is typed back under a new name before a
    // parameter is added for it.
    type(textField(form(), QStringLiteral("Path")), QStringLiteral("/users/{userId}/posts"));
    submit(*window);
    ASSERT_TRUE(waitUntil(
        [&] { return request(QStringLiteral("posts")).path() == QStringLiteral("/users/{userId}/posts"); }));
    settle();
    press(control(QStringLiteral("Добавить: Path params"), workspace()));
    AppFormDialog* dialog = form();
    // The dialog is used as a parent for the field lookup below, so the test stops here if none
    // opened.
    ASSERT_TRUE(dialog);
    type(textField(dialog, QStringLiteral("Имя параметра")), QStringLiteral("userId"));
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return request(QStringLiteral("posts")).pathParams().size() == 1; }));
    // The path already names {userId}, so adding the parameter must not put in a second
    // placeholder.
    EXPECT_EQ(request(QStringLiteral("posts")).path(), QStringLiteral("/users/{userId}/posts"));
    EXPECT_EQ(request(QStringLiteral("posts")).pathParams()[0].name(), QStringLiteral("userId"));

    // Editing: the other names are taken, the parameter stays required whatever the answer says.
    ApiParameterDefinition renamed = request(QStringLiteral("posts")).pathParams()[0].copyWith([](auto& f) {
        f.name = QStringLiteral("uid");
        // Set to false on purpose: the check at the end expects true, which shows that the
        // answer's value is not taken over.
        f.required = false;
    });
    // The answer is queued before the press, because the next dialog to open takes it. It carries
    // the parameter and the new path together, here {userId} turned into {uid}.
    window->host.testHook().answerNext(
        ApiDocsPathParamDialogResult{renamed, QStringLiteral("/users/{uid}/posts")});
    settle();
    press(control(QStringLiteral("Редактировать: userId"), workspace()));
    ASSERT_TRUE(waitUntil(
        [&] { return request(QStringLiteral("posts")).path() == QStringLiteral("/users/{uid}/posts"); }));
    // The wait was on the path alone. Name and path must change together, so the name is read at
    // once.
    EXPECT_EQ(request(QStringLiteral("posts")).pathParams()[0].name(), QStringLiteral("uid"));
    EXPECT_TRUE(request(QStringLiteral("posts")).pathParams()[0].required());
}

// The four lists whose entries are added, edited and removed alike: the dialog's answer goes to
// the end or to the edited entry's place, a removal asks nothing.
TEST_F(EntityActionsTest, ListEntriesAreAddedEditedAndRemoved) {
    openRequest(QStringLiteral("Users"), QStringLiteral("User posts"));
    OverlayHost& host = window->host;
    // Turns a list of any entry type into plain strings, using the given function to read each
    // entry, so that the four lists can be compared in the same way.
    const auto names = [&](const auto& list, auto name) {
        QStringList out;
        for (const auto& item : list) {
            out << name(item);
        }
        return out;
    };
    // Like the three readers after it, this asks for the request anew on each call, so a wait that
    // polls it sees the current list and not an old copy.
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
    // A response is told apart by its status code, so the number is compared as text: 404 becomes
    // "404".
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
    // One row for each list. The answers are functions and not values because each must be queued
    // just before its own press; queued all at once, they would depend on the order of the
    // dialogs.
    const struct {
        const char* list;
        std::function<QStringList()> read;
        std::function<void()> answerAdd;
        std::function<void()> answerEdit;
        // The text that ends the edit button's accessible name. It has to match the first entry as
        // it stands before the edit.
        const char* firstName;
        QStringList afterAdd;
        // The edited entry stays first and the added one last, so an edit that moved its entry to
        // the end would fail the comparison.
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
    // Each round adds, edits and removes in one list. For the query parameters it goes from page
    // to page, size, then offset, size, and ends with size alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        c.answerAdd();
        press(control(QStringLiteral("Добавить: ") + QString::fromUtf8(c.list), workspace()));
        // On a timeout the message prints the list as it is then, which tells a missing entry from
        // a misplaced one.
        ASSERT_TRUE(waitUntil([&] { return c.read() == c.afterAdd; })) << c.read().join(u',').toStdString();
        settle();
        c.answerEdit();
        press(control(QStringLiteral("Редактировать: ") + QString::fromUtf8(c.firstName), workspace()));
        ASSERT_TRUE(waitUntil([&] { return c.read() == c.afterEdit; })) << c.read().join(u',').toStdString();
        settle();
        // The edit has renamed the first entry, so its remove button is looked up by the new name:
        // "offset", no longer "page".
        const QString first = c.afterEdit.first();
        press(control(QStringLiteral("Удалить: ") + first, workspace()));
        EXPECT_TRUE(host.openLayers().isEmpty()) << "a removal asks nothing";
        // mid(1) is the list without its first entry, so removing the wrong one of the two fails
        // here, even though the count would be right.
        ASSERT_TRUE(waitUntil([&] { return c.read() == c.afterEdit.mid(1); }))
            << c.read().join(u',').toStdString();
        settle();
        // Both answers of this round must be used up; one left over would be given to the first
        // dialog of the next round.
        EXPECT_TRUE(host.testHook().isEmpty());
    }
    // Two dialogs for each list, in the order of the rows: one for the add and one for the edit.
    // The removals leave no trace here.
    EXPECT_EQ(host.testHook().answered(),
              (QStringList{QStringLiteral("Header"), QStringLiteral("Header"),
                           QStringLiteral("Параметр запроса"), QStringLiteral("Параметр запроса"),
                           QStringLiteral("Поле тела запроса"), QStringLiteral("Поле тела запроса"),
                           QStringLiteral("Статус ответа"), QStringLiteral("Статус ответа")}));
}

// Unlike the test above, nothing is queued in the hook, so the real dialogs open and their own
// fields and defaults are what gets saved.
TEST_F(EntityActionsTest, TypedEntriesReachTheRequest) {
    openRequest(QStringLiteral("Без коллекции"), QStringLiteral("Health"));
    // A header typed into its dialog.
    press(control(QStringLiteral("Добавить: Headers"), workspace()));
    type(textField(form(), QStringLiteral("Ключ")), QStringLiteral("Authorization"));
    type(textField(form(), QStringLiteral("Значение")), QStringLiteral("{{token}}"));
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return request(QStringLiteral("health")).headers().size() == 1; }));
    // The braces are kept as typed: the request stores the text of the variable and not a value
    // put in its place.
    EXPECT_EQ(request(QStringLiteral("health")).headers()[0].value(), QStringLiteral("{{token}}"));
    // A response saved as the dialog opened: the default one.
    settle();
    // Counted first, so the test does not depend on how many responses the request starts with.
    const qsizetype responses = request(QStringLiteral("health")).responses().size();
    press(control(QStringLiteral("Добавить: Статусы ответов"), workspace()));
    ASSERT_TRUE(form());
    EXPECT_EQ(textField(form(), QStringLiteral("HTTP статус"))->text(), QStringLiteral("200"));
    submit(*window);
    ASSERT_TRUE(
        waitUntil([&] { return request(QStringLiteral("health")).responses().size() == responses + 1; }));
    // New entries go to the end of the list, so the last one is the response just saved.
    const ApiResponseDefinition added = request(QStringLiteral("health")).responses().last();
    EXPECT_EQ(added.statusCode(), 200);
    EXPECT_EQ(added.description(), QStringLiteral("Успешный ответ"));
    // Neither the description nor the body was typed; both come from what the dialog opened with.
    EXPECT_EQ(added.bodyExample(), QStringLiteral("{\n  \"success\": true\n}"));
    settle();
    // The request holding the response is not enough; the view must also have been redrawn with
    // it.
    EXPECT_TRUE(workspaceShows(QStringLiteral("Успешный ответ")));
}

// The project and the request each hold their own auth settings. Each is changed in turn, and the
// other is then checked to have kept its type.
TEST_F(EntityActionsTest, AuthSettingsOfTheProjectAndOfTheRequest) {
    openRequest(QStringLiteral("Users"), QStringLiteral("User posts"));
    OverlayHost& host = window->host;
    const ApiAuthConfig bearer = ApiAuthConfig::defaults().copyWith(
        QStringLiteral("bearer"), [](auto& f) { f.token = QStringLiteral("{{token}}"); });
    host.testHook().answerNext(bearer);
    press(control(QStringLiteral("Auth проекта"), workspace()));
    ASSERT_TRUE(waitUntil([&] { return project().authConfig().type() == QStringLiteral("bearer"); }));
    // The project's new type must not be copied into the request, which still has its own "none".
    EXPECT_EQ(request(QStringLiteral("posts")).authConfig().type(), QStringLiteral("none"));

    settle();
    host.testHook().answerNext(ApiAuthConfig::defaults().copyWith(QStringLiteral("basic")));
    press(control(QStringLiteral("Auth запроса"), workspace()));
    ASSERT_TRUE(waitUntil(
        [&] { return request(QStringLiteral("posts")).authConfig().type() == QStringLiteral("basic"); }));
    EXPECT_EQ(project().authConfig().type(), QStringLiteral("bearer"));

    settle();
    // Giving the request its own "basic" settings did not switch it over to them; only the press
    // below does that.
    EXPECT_TRUE(request(QStringLiteral("posts")).useProjectAuth());
    press(control(QStringLiteral("Использовать auth проекта"), workspace()));
    ASSERT_TRUE(waitUntil([&] { return !request(QStringLiteral("posts")).useProjectAuth(); }));
    settle();
    EXPECT_TRUE(workspaceShows(QStringLiteral("Запрос использует собственную авторизацию")));
    // Two titles for the two dialogs answered so far; the switch in between opened none that took
    // an answer.
    EXPECT_EQ(host.testHook().answered(),
              (QStringList{QStringLiteral("Настройки auth"), QStringLiteral("Настройки auth")}));

    // A dismissed auth dialog keeps the settings.
    host.testHook().dismissNext();
    press(control(QStringLiteral("Auth проекта"), workspace()));
    // No change is expected, so there is no condition to wait for: pending work is let through and
    // the old type must still be there.
    settle();
    EXPECT_EQ(project().authConfig().type(), QStringLiteral("bearer"));
}

} // namespace
