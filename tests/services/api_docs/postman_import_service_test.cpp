// The Postman import: what real collections contain, the id and warning order, malformed input
// and the round trip through our own export.

#include "platform/json/json_utf8.h"
#include "services/api_docs/api_docs_export_service.h"
#include "services/api_docs/postman_import_service.h"
#include "services/api_docs/postman_url_reader.h"

#include "exchange_test_support.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

using namespace velmora;
using namespace velmora::test;

namespace {

// Ids "1_param", "2_field", ... so that the order of the calls shows.
struct CountingIds {
    // Counts up before use, so the first id starts with "1". One counter serves all prefixes,
    // which is what shows the order of calls across params, fields, responses and requests.
    int next = 0;
    // The prefixes asked for, in call order, so that a test can compare the whole sequence at
    // once.
    QStringList made;
    // The returned function holds a pointer to this object. The object must outlive each parse
    // that uses the function, and a copy of it would not see the calls.
    PostmanImportService::IdMaker maker() {
        return [this](const QString& prefix) -> QString {
            made << prefix;
            return QString::number(++next) + QLatin1Char('_') + prefix;
        };
    }
};

// Imports a JSON text with counting ids. A test passes `failure` only where it checks the reason
// of a refusal; otherwise the empty result is enough.
std::optional<PostmanImportResult> import(const std::string& text,
                                          PostmanImportService::Failure* failure = nullptr) {
    // Static, so the count runs on through the tests of one process and an id depends on what was
    // imported before. A test that checks ids needs a CountingIds of its own, as the one on
    // document order has.
    static CountingIds ids;
    return PostmanImportService::parse(std::string_view(text), ids.maker(), failure);
}

// Gives the first request of that name as a reference into the project, so the project must stay
// alive while the reference is used. With repeated names the later ones cannot be reached this
// way.
const ApiRequestDefinition& requestNamed(const ApiDocumentationProject& project, const char* name) {
    for (const auto& request : project.requests()) {
        if (request.name() == QString::fromUtf8(name)) {
            return request;
        }
    }
    // A function that returns a value cannot use a fatal assertion, so the miss is recorded and
    // the test goes on. The empty static request below gives the caller something valid to refer
    // to; its later checks may then fail as well.
    ADD_FAILURE() << "no request " << name;
    static const ApiRequestDefinition none;
    return none;
}

// Pins which reason is given at which stage: text that cannot be parsed, a root that is no object,
// an object whose "item" is absent or no list, and a list in which no request is found at any
// depth.
TEST(PostmanImportRejects, TextsThatAreNoCollection) {
    using F = PostmanImportService::Failure;
    // The last row combines the ways of holding no request: an empty folder inside a folder, a
    // number, a text, and an element whose "request" is 5. None of them is an error by itself;
    // only their sum gives NoRequests.
    const std::pair<const char*, F> cases[] = {
        {"", F::NotJson},
        {"{\"item\": [", F::NotJson},
        {"[]", F::NotAnObject},
        {"\"text\"", F::NotAnObject},
        {"{}", F::NoItemList},
        {R"({"item": {}})", F::NoItemList},
        {R"({"requests": [{"url": "x"}], "folders": []})", F::NoItemList},
        {R"({"item": []})", F::NoRequests},
        {R"({"item": [{"name": "f", "item": [{"name": "g", "item": []}]}, 1, "x", {"request": 5}]})",
         F::NoRequests},
    };
    for (const auto& [text, expected] : cases) {
        F failure{};
        // Not fatal, so one wrong row does not hide the others. The text is printed because the
        // rows have no names.
        EXPECT_FALSE(import(text, &failure).has_value()) << text;
        EXPECT_EQ(failure, expected) << text;
    }
}

// Checks a fixture field by field. The sizes are asserted fatally before an element is taken by
// index, because an index past the end of the list would end the test run instead of failing one
// check.
TEST(PostmanImportRealWorld, CollectionOfVersion21) {
    const auto result = import(readFixtureText(QStringLiteral("exchange/postman/shop_v21.json")));
    ASSERT_TRUE(result.has_value());
    const auto& project = result->project;
    EXPECT_EQ(project.name(), QStringLiteral("Shop API"));
    EXPECT_EQ(project.description(), QStringLiteral("Orders and **users**."));
    EXPECT_EQ(project.baseUrl(), QStringLiteral("https://shop.example.test/api"));
    EXPECT_EQ(project.authConfig().type(), QStringLiteral("none"));
    // Folders are flattened into one list: a nested folder is named by its path joined with " / ",
    // its parent stands before it, and a folder without requests is still listed.
    EXPECT_EQ(project.collections(), (QStringList{"Users", "Users / Admin", "Orders", "Empty folder"}));
    ASSERT_EQ(project.requests().size(), 9);
    // Compared as a whole list, so this fixes the wording, the order and the absence of repeats.
    // Warnings on addresses stand among those on authorisation and bodies, not in a group of their
    // own.
    EXPECT_EQ(
        result->warnings,
        (QStringList{"Схема авторизации «digest» не поддерживается — импортирована как «Без авторизации»",
                     "Адрес «https://cdn.example.test:8443» отличается от базового адреса проекта "
                     "«https://shop.example.test/api» — у запросов с ним сохранён только путь",
                     "Схема авторизации «hawk» не поддерживается — импортирована как «Без авторизации»",
                     "Тело запроса «binaryish» не поддерживается и пропущено",
                     "Адрес «https://other.example.test» отличается от базового адреса проекта "
                     "«https://shop.example.test/api» — у запросов с ним сохранён только путь"}));

    const auto& get = requestNamed(project, "Get user");
    EXPECT_EQ(get.group(), QStringLiteral("Users"));
    EXPECT_EQ(get.method(), QStringLiteral("GET"));
    EXPECT_EQ(get.path(), QStringLiteral("/v2/users/{id}")) << "variables filled in, :id as a placeholder";
    ASSERT_EQ(get.queryParams().size(), 2);
    EXPECT_TRUE(get.queryParams()[0].required());
    EXPECT_EQ(get.queryParams()[0].description(), QStringLiteral("Related data"));
    EXPECT_FALSE(get.queryParams()[1].required());
    ASSERT_EQ(get.pathParams().size(), 1);
    EXPECT_EQ(get.pathParams()[0].example(), QStringLiteral("42"));
    EXPECT_EQ(get.pathParams()[0].description(), QStringLiteral("User id"));
    ASSERT_EQ(get.headers().size(), 2);
    // A header that is switched off is kept with its flag, not dropped, so the size of 2 above
    // counts it too.
    EXPECT_FALSE(get.headers()[1].enabled());
    ASSERT_EQ(get.responses().size(), 3);
    // The body example is the text as it stands in the collection, without the spacing that a JSON
    // writer would add.
    EXPECT_EQ(get.responses()[0].bodyExample(), QStringLiteral("{\"id\":42}"));
    EXPECT_EQ(get.responses()[1].statusCode(), 200) << "a code given as text";
    EXPECT_EQ(get.responses()[2].statusCode(), 200) << "a code beyond any integer";
    EXPECT_FALSE(get.useProjectAuth()) << "the folder's authorisation";
    EXPECT_EQ(get.authConfig().token(), QStringLiteral("folder-token"));

    const auto& upload = requestNamed(project, "Upload avatar");
    EXPECT_EQ(upload.group(), QStringLiteral("Users / Admin"));
    EXPECT_FALSE(upload.useProjectAuth());
    EXPECT_EQ(upload.authConfig().type(), QStringLiteral("none"));
    EXPECT_EQ(upload.path(), QStringLiteral("/upload"));
    EXPECT_EQ(upload.bodyMode(), QStringLiteral("form-data"));
    ASSERT_EQ(upload.bodyFields().size(), 4);
    EXPECT_EQ(upload.bodyFields()[0].type(), QStringLiteral("file"));
    EXPECT_EQ(upload.bodyFields()[0].filePath(), QString()) << "several files give no path";
    EXPECT_EQ(upload.bodyFields()[1].filePath(), QStringLiteral("/home/u/c.png"));
    EXPECT_EQ(upload.bodyFields()[2].example(), QStringLiteral("hi"));
    EXPECT_FALSE(upload.bodyFields()[3].required());

    const auto& create = requestNamed(project, "Create order");
    // The mode says "json" although the body is XML. Code that reads a project must not take this
    // mode as proof that the text parses as JSON.
    EXPECT_EQ(create.bodyMode(), QStringLiteral("json"));
    EXPECT_EQ(create.requestBody(), QStringLiteral("<order id=\"1\"/>"));
    EXPECT_FALSE(create.useProjectAuth());
    EXPECT_EQ(create.authConfig().type(), QStringLiteral("none"));

    const auto& search = requestNamed(project, "Search");
    EXPECT_EQ(search.path(), QStringLiteral("/graphql")) << "a URL object without raw";
    EXPECT_EQ(search.bodyMode(), QStringLiteral("graphql"));
    // The variables come back as text indented by two spaces, so the check covers the layout as
    // well as the values.
    EXPECT_EQ(search.graphqlVariables(), QStringLiteral("{\n  \"first\": 10\n}"));
    EXPECT_EQ(search.authConfig().apiKeyName(), QStringLiteral("X-Key"));
    EXPECT_EQ(search.authConfig().apiKeyLocation(), QStringLiteral("query"));

    const auto& raw = requestNamed(project, "Search raw");
    EXPECT_EQ(raw.graphqlQuery(), QStringLiteral("{ a }"));
    // The same layout with a list: one element per line, and the numbers keep their kind, 1 as an
    // integer and 2.5 as a fraction.
    EXPECT_EQ(raw.graphqlVariables(), QStringLiteral("{\n  \"n\": [\n    1,\n    2.5\n  ]\n}"));

    EXPECT_EQ(requestNamed(project, "Form").path(),
              QStringLiteral("/localhost:3000/orders/{{missing}}/form"));
    EXPECT_EQ(requestNamed(project, "File").bodyMode(), QStringLiteral("file"));
    EXPECT_EQ(requestNamed(project, "Weird body").bodyMode(), QStringLiteral("none"));
    const auto& bare = requestNamed(project, "Bare string request");
    // A request given as a plain text has no method, and GET is assumed.
    EXPECT_EQ(bare.method(), QStringLiteral("GET"));
    EXPECT_EQ(bare.path(), QStringLiteral("/ping"));
}

// The older form of the format: here the credentials must arrive at the project and at the
// request, and headers and description are given as plain texts.
TEST(PostmanImportRealWorld, CollectionOfVersion20KeepsItsCredentials) {
    const auto result = import(readFixtureText(QStringLiteral("exchange/postman/legacy_v20.json")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->project.authConfig().token(), QStringLiteral("old-token"));
    const auto& ping = requestNamed(result->project, "Ping");
    EXPECT_EQ(ping.description(), QStringLiteral("Plain description"));
    ASSERT_EQ(ping.headers().size(), 2) << "a header block given as one text";
    EXPECT_EQ(ping.headers()[1].key(), QStringLiteral("X-A"));
    EXPECT_EQ(ping.headers()[1].value(), QStringLiteral("b"));
    ASSERT_EQ(ping.queryParams().size(), 2);
    EXPECT_EQ(ping.queryParams()[1].name(), QStringLiteral("y"));
    // "y" has no value. A null QString equals an empty one, so the check holds for either.
    EXPECT_EQ(ping.queryParams()[1].example(), QString());
    const auto& login = requestNamed(result->project, "Login");
    EXPECT_EQ(login.authConfig().username(), QStringLiteral("ann"));
    EXPECT_EQ(login.authConfig().password(), QStringLiteral("pw"));
    EXPECT_EQ(login.bodyMode(), QStringLiteral("json"));
}

// The order in which ids are asked for is part of the behaviour under test, so this test owns its
// counter and starts at 1.
TEST(PostmanImportOrder, IdsAndWarningsComeInDocumentOrder) {
    CountingIds ids;
    const auto result = PostmanImportService::parse(QStringLiteral(R"({"auth": {"type": "ntlm"}, "item": [
        {"name": "a", "request": {"url": {"raw": "/x?p=1&q=2", "variable": [{"key": "v"}]},
          "body": {"mode": "formdata", "formdata": [{"key": "f"}, {"key": " "}]}, "auth": {"type": "oauth2"}},
         "response": [{"code": 201}]},
        {"name": "b", "request": {"url": "/y", "body": {"mode": "nope"}, "auth": {"type": "oauth1"}}}]})"),
                                                    ids.maker());
    ASSERT_TRUE(result.has_value());
    // Traced: "p", "q" and the path variable "v" take 1 to 3, the field "f" takes 4, the response
    // 5, and only then request "a" gets 6. Request "b" has no parts and gets 7, the project comes
    // last with 8. The field whose key is a blank is dropped before it takes an id; otherwise the
    // later numbers would shift.
    EXPECT_EQ(ids.made,
              (QStringList{"param", "param", "param", "field", "response", "request", "request", "project"}));
    EXPECT_EQ(result->project.id(), QStringLiteral("8_project"));
    EXPECT_EQ(result->project.requests()[0].id(), QStringLiteral("6_request"));
    EXPECT_EQ(result->project.requests()[0].bodyFields()[0].id(), QStringLiteral("4_field"));
    QStringList schemes;
    for (const QString& warning : result->warnings) {
        // Cuts out the text between the first pair of quotation marks: everything from the first
        // "«" to the next one, then of that the part before "»". From the first warning this
        // leaves "ntlm", whatever the wording around it.
        schemes << warning.section(QStringLiteral("«"), 1, 1).section(QStringLiteral("»"), 0, 0);
    }
    // The collection's own scheme is told first, then the requests in order. Within "b" the body
    // mode "nope" is told before the scheme "oauth1".
    EXPECT_EQ(schemes, (QStringList{"ntlm", "oauth2", "nope", "oauth1"}));
    // Both moments must be equal, so a fresh import does not look like a project edited later.
    EXPECT_EQ(result->project.createdAt(), result->project.updatedAt());
}

// The sample covers each way a request can get its authorisation: its own, the nearest folder's,
// an outer folder's, or the project's.
TEST(PostmanImportFolders, TheNearestFolderAuthorisationWins) {
    const auto result = import(R"({"auth": {"type": "bearer", "bearer": [{"key": "token", "value": "c"}]},
        "item": [
        {"name": "top", "request": {"url": "/top"}},
        {"name": "A", "auth": {"type": "basic", "basic": [{"key": "username", "value": "ann"}]}, "item": [
            {"name": "in A", "request": {"url": "/a"}},
            {"name": "own", "request": {"url": "/own", "auth": {"type": "bearer"}}},
            {"name": "B", "auth": {"type": "apikey", "apikey": [{"key": "key", "value": "K"}]}, "item": [
                {"name": "in B", "request": {"url": "/b"}}]},
            {"name": "C", "auth": null, "item": [{"name": "in C", "request": {"url": "/c"}}]}]},
        {"name": "D", "auth": {"type": "noauth"}, "item": [{"name": "in D", "request": {"url": "/d"}}]},
        {"name": "E", "auth": {"type": "oauth2"}, "item": [{"name": "in E", "request": {"url": "/e"}}]}]})");
    ASSERT_TRUE(result.has_value());
    struct Expected {
        const char* request;
        bool useProjectAuth;
        const char* type;
        const char* detail; // token, username or key name
    };
    // "top" alone follows the project, and still carries a copy of its bearer token "c". "own"
    // names bearer without a token and gets an empty one, not the project's. "in C" passes over a
    // null "auth" and takes basic from A, two levels up. "in D" and "in E" stop at their folder:
    // "noauth" and an unsupported scheme both end as "none" and do not fall back to the project's
    // token.
    const Expected cases[] = {
        {"top", true, "bearer", "c"},   {"in A", false, "basic", "ann"}, {"own", false, "bearer", ""},
        {"in B", false, "apiKey", "K"}, {"in C", false, "basic", "ann"}, {"in D", false, "none", ""},
        {"in E", false, "none", ""},
    };
    for (const auto& c : cases) {
        const auto& request = requestNamed(result->project, c.request);
        const ApiAuthConfig& auth = request.authConfig();
        EXPECT_EQ(request.useProjectAuth(), c.useProjectAuth) << c.request;
        EXPECT_EQ(auth.type(), QString::fromUtf8(c.type)) << c.request;
        // Picks the one field that identifies the credentials for the type at hand. For "none" it
        // falls to the token, which the table expects to be empty, so a token left behind would
        // show.
        const QString detail = auth.type() == u"basic"    ? auth.username()
                               : auth.type() == u"apiKey" ? auth.apiKeyName()
                                                          : auth.token();
        EXPECT_EQ(detail, QString::fromUtf8(c.detail)) << c.request;
    }
    // One warning for folder E, and none for the null or the "noauth" folder.
    EXPECT_EQ(
        result->warnings,
        QStringList{"Схема авторизации «oauth2» не поддерживается — импортирована как «Без авторизации»"});
}

// The JSON escapes in the raw string become real line breaks, so the block mixes "\r\n" and "\n"
// endings.
TEST(PostmanImportHeaders, AHeaderBlockGivenAsOneText) {
    const auto result = import(R"({"item": [{"name": "r", "request": {"url": "/",
        "header": "Accept: text/plain\r\n// X-Off: 1\n\n  : no name\nBare\nX-Time: 12:30 "}}]})");
    ASSERT_TRUE(result.has_value());
    const auto& headers = result->project.requests()[0].headers();
    ASSERT_EQ(headers.size(), 4);
    // Six lines give four headers. The "\r" after "text/plain" is trimmed, "//" switches a header
    // off, the empty line and the line without a name are skipped, and "Bare" gets an empty value.
    // "X-Time: 12:30 " is split at its first colon only, so the value keeps the second one and
    // loses the trailing blank.
    const std::tuple<const char*, const char*, bool> expected[] = {
        {"Accept", "text/plain", true}, {"X-Off", "1", false}, {"Bare", "", true}, {"X-Time", "12:30", true}};
    // The sizes were asserted equal above, so one index is valid for both lists.
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const auto& [key, value, enabled] = expected[i];
        EXPECT_EQ(headers[i].key(), QString::fromUtf8(key));
        EXPECT_EQ(headers[i].value(), QString::fromUtf8(value)) << key;
        EXPECT_EQ(headers[i].enabled(), enabled) << key;
    }
}

// The base address is taken from the requests, not from the variable named "baseUrl".
TEST(PostmanImportUrls, OtherHostsAreWarnedOnceEach) {
    const auto result = import(R"({"variable": [{"key": "baseUrl", "value": "https://c.test"}], "item": [
        {"name": "1", "request": {"url": "/relative"}},
        {"name": "2", "request": {"url": "https://a.test/x"}},
        {"name": "3", "request": {"url": "https://b.test/y"}},
        {"name": "4", "request": {"url": "https://a.test/z"}},
        {"name": "5", "request": {"url": "https://b.test/w"}},
        {"name": "6", "request": {"url": "{{baseUrl}}/v"}}]})");
    ASSERT_TRUE(result.has_value());
    // Request 1 has no address, so request 2 sets the base to a.test. The variable's c.test is met
    // only in request 6 and counts as a foreign address like b.test.
    EXPECT_EQ(result->project.baseUrl(), QStringLiteral("https://a.test"));
    EXPECT_EQ(requestNamed(result->project, "5").path(), QStringLiteral("/w"));
    // Four of the absolute URLs... differ
    EXPECT_EQ(
        result->warnings,
        (QStringList{"Адрес «https://b.test» отличается от базового адреса проекта «https://a.test» — у "
                     "запросов с ним сохранён только путь",
                     "Адрес «https://c.test» отличается от базового адреса проекта «https://a.test» — у "
                     "запросов с ним сохранён только путь"}));
}

// One row of the table: how parseUrl must split a URL. An empty baseUrl means that no address was
// found; the path starts with "/" in each row, also where the input has none.
struct UrlCase {
    const char* url; // JSON of the "url" member
    const char* baseUrl;
    const char* path;
    int queryCount;
};

TEST(PostmanImportUrls, Table) {
    // The odd name "{x" is defined on purpose. In "/a/{{{x}}/b" the leftmost "{{" starts the name
    // "{x", which is found and gives "/a/X/b". In "/a/{{{host}}/b" the name is "{host", which is
    // not defined, so the text stays although "{{host}}" can be seen inside it.
    const postman::Variables variables{{QStringLiteral("baseUrl"), QStringLiteral("https://api.test")},
                                       {QStringLiteral("host"), QStringLiteral("h.test")},
                                       {QStringLiteral("{x"), QStringLiteral("X")}};
    const UrlCase cases[] = {
        // A name runs to the first "}" and may hold "{"; the leftmost reference wins.
        {R"("/a/{{{x}}/b")", "", "/a/X/b", 0},
        {R"("/a/{{{host}}/b")", "", "/a/{{{host}}/b", 0},
        {R"("/{{a}b}}/{{host}}")", "", "/{{a}b}}/h.test", 0},
        {R"("/{{}}/{{host}}")", "", "/{{}}/h.test", 0},
        {R"("/{{host}")", "", "/{{host}", 0},
        {R"("{{baseUrl}}/users/:id?active=true")", "https://api.test", "/users/{id}", 1},
        {R"("http://h:8080")", "http://h:8080", "/", 0},
        {R"("users/x")", "", "/users/x", 0},
        {R"("https://{{host}}/a")", "https://{{host}}", "/a", 0},
        {R"("{{unknown}}/a/{{host}}/{{nope}}")", "", "/a/h.test/{{nope}}", 0},
        {R"("HTTP://upper/a")", "", "/HTTP://upper/a", 0},
        {R"("  {{baseUrl}}  ")", "https://api.test", "/", 0},
        {R"({"raw": "/q?a=1&&b", "query": []})", "", "/q", 2},
        {R"({"raw": "/q?a=1", "query": [{"key": "z"}, {"key": ""}, 3]})", "", "/q", 1},
        {R"({"protocol": "https", "host": ["api", "test"], "port": "8443", "path": ["v1", ":id"]})",
         "https://api.test:8443", "/v1/{id}", 0},
        {R"(17)", "", "/", 0},
        {R"(null)", "", "/", 0},
    };
    for (const auto& c : cases) {
        const Json url = parseJson(std::string_view(c.url));
        // New for each row, so no row can depend on texts kept from an earlier one.
        postman::SharedShortTexts texts;
        const auto parsed = postman::parseUrl(&url, variables, texts);
        EXPECT_EQ(parsed.baseUrl, QString::fromUtf8(c.baseUrl)) << c.url;
        EXPECT_EQ(parsed.path, QString::fromUtf8(c.path)) << c.url;
        EXPECT_EQ(parsed.query.size(), c.queryCount) << c.url;
    }
}

// A hostile URL of many "{" costs no more than a plain one of the same length.
TEST(PostmanImportUrls, ManyOpeningBracesReadInLinearTime) {
    // Gives the best time of three runs in seconds. The shortest run is the one least disturbed by
    // other work on the machine.
    const auto secondsFor = [](const std::string& path) {
        const Json url(path);
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            // Made anew inside the loop, so that a later run gains nothing from texts kept by an
            // earlier one.
            postman::SharedShortTexts texts;
            const auto parsed = postman::parseUrl(&url, {}, texts);
            best = std::min(best,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            // Both inputs are ASCII and hold no reference, so each of the 200003 bytes must come
            // back as one character. It also keeps a reader from being fast by dropping part of
            // the path.
            EXPECT_EQ(parsed.path.size(), static_cast<qsizetype>(path.size()));
        }
        return best;
    };
    // The only "}" stands near the end and no "}}" follows. A reader that searched onward from
    // each "{{" would take about 200000 × 200000 / 2, or 20 billion, steps.
    const std::string braces = "/" + std::string(200000, '{') + "}x";
    const std::string plain = "/" + std::string(200000, 'a') + "}x";
    // Measured one after the other in the same process, so only their ratio counts and a slow
    // machine slows both. The factor 5 leaves room for noise, yet is far below what a quadratic
    // reading would cost.
    const double hostile = secondsFor(braces);
    const double reference = secondsFor(plain);
    EXPECT_LE(hostile, 5 * reference) << hostile << " s against " << reference << " s";
}

// Exports a project and imports the result, so the two services are checked against each other.
// What the format does not carry is checked as such, not for equality.
TEST(PostmanImportRoundTrip, OwnExportReadsBack) {
    const auto original = projectFromFixture(QStringLiteral("api_docs/project_full.json"));
    const auto result = import(ApiDocsExportService::buildPostmanCollection(original).toStdString());
    ASSERT_TRUE(result.has_value());
    const auto& back = result->project;
    // The import must find nothing to complain of in our own export; a warning here would mean
    // that the export writes something the import does not support.
    EXPECT_TRUE(result->warnings.isEmpty());
    EXPECT_EQ(back.name(), original.name());
    EXPECT_EQ(back.description(), original.description());
    EXPECT_EQ(back.baseUrl(), original.baseUrl());
    EXPECT_EQ(back.authConfig().token(), original.authConfig().token());
    // "Без коллекции" comes back as an ordinary folder name. The import does not turn it into an
    // empty group, as the check on the avatar request below shows.
    EXPECT_EQ(back.collections(), (QStringList{"Пользователи", "Заказы", "Без коллекции", "Поиск"}));
    // Fatal, because requests of the original are taken by index below: index 1 must be "Создать
    // заказ" and index 5 "GraphQL", so their order in the fixture matters.
    ASSERT_EQ(back.requests().size(), original.requests().size());

    const auto& user = requestNamed(back, "Получить пользователя");
    EXPECT_EQ(user.path(), QStringLiteral("/users/{id}")) << "placeholders survive the round trip";
    EXPECT_EQ(user.pathParams()[0].name(), QStringLiteral("id"));
    EXPECT_FALSE(user.queryParams()[0].required());
    EXPECT_TRUE(user.queryParams()[1].required());
    EXPECT_EQ(user.headers().size(), 1) << "only enabled headers are exported";
    EXPECT_EQ(user.authConfig().username(), QStringLiteral("admin"));
    EXPECT_EQ(user.responses().size(), 2);

    const auto& order = requestNamed(back, "Создать заказ");
    EXPECT_EQ(order.requestBody(), original.requests()[1].requestBody());
    EXPECT_TRUE(order.bodyFields().isEmpty());
    EXPECT_EQ(order.authConfig().apiKey(), QStringLiteral("k-123"));
    EXPECT_EQ(requestNamed(back, "Загрузить аватар").group(), QStringLiteral("Без коллекции"));
    EXPECT_EQ(requestNamed(back, "Загрузить аватар").bodyFields()[0].filePath(),
              QStringLiteral("/tmp/avatar.png"));
    EXPECT_EQ(requestNamed(back, "Файлом").filePath(), QStringLiteral("C:\\data\\orders.csv"));
    const auto& gql = requestNamed(back, "GraphQL");
    EXPECT_EQ(gql.graphqlQuery(), original.requests()[5].graphqlQuery());
    EXPECT_EQ(gql.graphqlVariables(), original.requests()[5].graphqlVariables());
    EXPECT_EQ(gql.authConfig().headerName(), QStringLiteral("Authorization")) << "not carried by the format";
}

// The project has a token and the request opts out of it. The export has to write this out, since
// a request without any "auth" would be read back as one that follows the project.
TEST(PostmanImportRoundTrip, OwnNoAuthStaysNoAuth) {
    const auto original = projectFrom(R"({"authConfig": {"type": "bearer", "token": "t"},
        "requests": [{"name": "open", "useProjectAuth": false, "authConfig": {"type": "none"}}]})");
    const auto back = import(ApiDocsExportService::buildPostmanCollection(original).toStdString());
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->project.requests()[0].useProjectAuth());
    EXPECT_EQ(back->project.requests()[0].authConfig().type(), QStringLiteral("none"));
}

// Uses the real id maker, with requests that are alike in everything, so only the maker can tell
// the ids apart.
TEST(PostmanImportIds, RealIdMakerGivesDistinctIds) {
    std::string text = R"({"item": [)";
    for (int i = 0; i < 1000; ++i) {
        text += std::string(i ? "," : "") +
                R"({"name": "r", "request": {"url": "/a?x=1", "body": {"mode": "urlencoded",
            "urlencoded": [{"key": "k"}]}}, "response": [{"code": 200}]})";
    }
    text += "]}";
    const auto result = PostmanImportService::parse(std::string_view(text), &nextApiDocsId);
    ASSERT_TRUE(result.has_value());
    // A set drops repeats, so one id given twice lowers the count. Expected are 1000 requests × 4
    // ids: the request, its query parameter, its body field and its response. Taking them all in
    // one set also rules out clashes between the kinds.
    QSet<QString> ids;
    for (const auto& request : result->project.requests()) {
        ids << request.id() << request.queryParams()[0].id() << request.bodyFields()[0].id()
            << request.responses()[0].id();
    }
    EXPECT_EQ(ids.size(), 4000);
}

TEST(PostmanImportMalformed, DeepFoldersAreWalkedOrRefusedWithoutCrashing) {
    // Builds `depth` folders inside each other with one request in the innermost. Each folder adds
    // two containers, an object and its list.
    const auto nested = [](int depth) {
        std::string text = R"({"item": [)";
        for (int i = 0; i < depth; ++i) {
            text += R"({"name": "f", "item": [)";
        }
        text += R"({"name": "leaf", "request": {"url": "/leaf"}})";
        for (int i = 0; i < depth; ++i) {
            text += "]}";
        }
        return text + "]}";
    };
    // Kept to the bound of depth; the leaf's request goes to the deepest folder kept.
    const auto deep = import(nested(200));
    // At 200 folders the JSON is 404 containers deep: two at the root, 400 for the folders, the
    // leaf and its request object. The reader must accept that depth, or the folder bound would
    // never be reached.
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(deep->project.collections().size(), PostmanImportService::kMaxFolderDepth);
    // A group of n folder names holds n - 1 separators, so this counts the folders kept on the
    // request's path.
    EXPECT_EQ(deep->project.requests()[0].group().count(QStringLiteral(" / ")),
              PostmanImportService::kMaxFolderDepth - 1);
    EXPECT_EQ(deep->warnings.size(), 1);

    PostmanImportService::Failure failure{};
    // Here the nesting exceeds what the JSON reader takes, so the refusal comes from the reader,
    // as NotJson, before a folder is looked at.
    EXPECT_FALSE(import(nested(100'000), &failure).has_value());
    EXPECT_EQ(failure, PostmanImportService::Failure::NotJson);
}

// A hostile collection of long-named folders nested deep: what is kept per folder and per request
// is bounded, so the project grows with the collection, the cuts are told once each.
TEST(PostmanImportFolders, DeepLongNamedFoldersGiveAProjectOfLinearSize) {
    // Builds nested folders that share one long name and hold some requests each. The requests
    // stand before the nested folder in each list.
    const auto nested = [](int depth, int nameLength, int requestsPerFolder) {
        const std::string name(size_t(nameLength), 'n');
        std::string request;
        for (int i = 0; i < requestsPerFolder; ++i) {
            // Ends in a comma, which is valid because each list goes on with the next folder or,
            // in the innermost one, with the leaf.
            request += R"({"name": "r", "request": "/x"},)";
        }
        std::string text = R"({"item": [)";
        for (int i = 0; i < depth; ++i) {
            text += R"({"name": ")" + name + R"(", "item": [)" + request;
        }
        text += R"({"name": "leaf", "request": "/leaf"})";
        for (int i = 0; i < depth; ++i) {
            text += "]}";
        }
        return text + "]}";
    };
    struct Case {
        const char* what;
        int depth;
        int nameLength;
        int requestsPerFolder;
        // Counts the kinds of cut, not the cuts: one for shortened names, one for folders past the
        // depth bound. That is why the rows with both expect 2, however many folders are hit.
        int warnings;
    };
    // Without the bounds each request would hold the names of all folders above it. At depth 250
    // with 4000 characters per name, one request per folder would make 4000 × (1 + 2 + ... + 250),
    // about 125 million characters, from a text of about one million.
    const Case cases[] = {
        {"shallow, short names: as they are", 3, 10, 1, 0},
        {"names at the bound", 3, PostmanImportService::kMaxFolderNameLength, 1, 0},
        {"long names", 3, 4000, 1, 1},
        {"deep", 250, 10, 1, 1},
        {"deep and long-named", 250, 4000, 1, 2},
        {"deep, long-named, many requests per folder", 250, 4000, 20, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = nested(c.depth, c.nameLength, c.requestsPerFolder);
        const auto result = import(text);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->warnings.size(), c.warnings) << result->warnings.join(u'\n').toStdString();
        const auto& collections = result->project.collections();
        EXPECT_EQ(collections.size(), std::min(c.depth, PostmanImportService::kMaxFolderDepth));
        // Folders past the bound are dropped, their requests are not: the last row must give 250 ×
        // 20 + 1 = 5001 requests.
        EXPECT_EQ(result->project.requests().size(), c.depth * c.requestsPerFolder + 1);
        for (const QString& collection : collections) {
            // The sample names consist of "n" only, so splitting at the separator gives back the
            // folder names exactly.
            for (QStringView name : QStringView(collection).split(QStringLiteral(" / "))) {
                EXPECT_LE(name.size(), PostmanImportService::kMaxFolderNameLength);
            }
        }
        // The stored project against the collection: a small constant factor at any depth.
        const QByteArray stored = writeJsonUtf8(result->project.toJson());
        // The factor bounds growth with the text. The 4096 bytes cover the fixed part of a stored
        // project, which would outweigh the small texts of the first rows.
        EXPECT_LT(double(stored.size()), 40.0 * double(text.size()) + 4096)
            << stored.size() << " from " << text.size();
    }
    // A cut name ends in an ellipsis, never in half a surrogate pair.
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units
    std::string longName;
    // As many emoji as the bound allows units make a name of twice that length in UTF-16, so it
    // must be cut, and a cut at an odd position would fall inside a pair.
    for (int i = 0; i < PostmanImportService::kMaxFolderNameLength; ++i) {
        longName += emoji;
    }
    const auto cut = import(R"({"item": [{"name": ")" + longName + R"(", "item": [{"request": "/a"}]}]})");
    ASSERT_TRUE(cut.has_value());
    const QString folder = cut->project.collections().value(0);
    EXPECT_TRUE(folder.endsWith(QChar(0x2026)));
    EXPECT_LE(folder.size(), PostmanImportService::kMaxFolderNameLength);
    // The unit just before the ellipsis. A high surrogate here would mean that its low half was
    // cut away.
    EXPECT_FALSE(folder.at(folder.size() - 2).isHighSurrogate());
}

// JavaScript writes a lone surrogate as its escape: read as the replacement character, pairs and
// escaped backslashes as they are.
TEST(PostmanImportMalformed, LoneSurrogateEscapesReadAsTheReplacementCharacter) {
    struct Case {
        const char* escaped; // inside the request's name
        QString name;
    };
    const QString replacement(QChar(0xFFFD));
    const Case cases[] = {
        {R"(a\ud800b)", QStringLiteral("a") + replacement + QStringLiteral("b")},
        {R"(\uDC00)", replacement},
        {R"(\ud83d\ude00)", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {R"(\ud83d\ud83d\ude00)", replacement + QString::fromUtf8("\xF0\x9F\x98\x80")},
        {R"(\ude00\ud83d)", replacement + replacement},
        {R"(x\ud800)", QStringLiteral("x") + replacement},
        {R"(\\ud800)", QStringLiteral("\\ud800")},
        {R"(\\\ud800)", QStringLiteral("\\") + replacement},
        {R"(\u00e9)", QString::fromUtf8("\xC3\xA9")},
    };
    // Read as items are taken, and whole where the taking gives up (the list given twice).
    for (const char* start : {R"({"item": [)", R"({"item": [], "item": [)"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(start) + c.escaped);
            const auto result =
                import(std::string(start) + R"({"name": ")" + c.escaped + R"(", "request": "/a"}]})");
            ASSERT_TRUE(result.has_value());
            // Both starts must give the same first request. In the second the empty list comes
            // first, and the later list is the one that counts.
            EXPECT_EQ(result->project.requests()[0].name(), c.name);
        }
    }
    PostmanImportService::Failure failure{};
    // Replacing a lone half must not make the reader lenient towards the next escape, which has no
    // hex digits.
    EXPECT_FALSE(import(R"({"item": [{"name": "\ud800\uZZZZ", "request": "/a"}]})", &failure).has_value());
    EXPECT_EQ(failure, PostmanImportService::Failure::NotJson) << "a broken escape after a lone half";
    // The list and the root object are left open.
    EXPECT_FALSE(import(R"({"item": [{"name": "\ud800", "request": "/a"})", &failure).has_value());
    EXPECT_EQ(failure, PostmanImportService::Failure::NotJson) << "still refused when not JSON otherwise";
}

// The short texts of an import are made once and shared by every request that reads them, up to
// a bound of how many are kept; past it each is made anew, and every text stays its own.
TEST(PostmanImportTexts, ShortTextsAreSharedAndStayRight) {
    std::string items;
    // Each request brings a header value of its own, so there are more different texts than the
    // store keeps, and the last values are made after it is full.
    const int count = int(postman::SharedShortTexts::kMost) + 1000; // past the bound of texts kept
    for (int i = 0; i < count; ++i) {
        items += (i > 0 ? "," : "") + std::string(R"({"name": "r", "request": {"url": "/r", "header": [)") +
                 R"({"key": "Accept", "value": "application/json"},)" + R"({"key": "X-N", "value": "v)" +
                 std::to_string(i) + R"("}]}})";
    }
    const auto result = import(R"({"item": [)" + items + "]}");
    ASSERT_TRUE(result.has_value());
    const auto& requests = result->project.requests();
    ASSERT_EQ(requests.size(), count);
    for (int i = 0; i < count; ++i) {
        const auto& headers = requests[i].headers();
        ASSERT_EQ(headers.size(), 2);
        EXPECT_EQ(headers[0].key(), QStringLiteral("Accept"));
        EXPECT_EQ(headers[0].value(), QStringLiteral("application/json"));
        // Would fail if a full store gave back a text kept for another request.
        EXPECT_EQ(headers[1].value(), QStringLiteral("v") + QString::number(i));
    }
    // Compares addresses, not contents: equal pointers mean that both strings use one buffer. The
    // first request brings these texts before the store fills up, so the last request, far past
    // the bound, must still find them.
    EXPECT_EQ(requests.first().headers()[0].value().constData(),
              requests.last().headers()[0].value().constData());
    EXPECT_EQ(requests.first().name().constData(), requests.last().name().constData());
    // Read again after the import, a text is made as before.
    const Json accept("Accept");
    EXPECT_EQ(postman::text(&accept), QStringLiteral("Accept"));
}

// Every prefix of a real collection, and the same collection with each value swapped for a value
// of another kind: nothing may crash, and what is read stays a well-formed project.
TEST(PostmanImportMalformed, TruncatedAndMistypedCollections) {
    const std::string text = readFixtureText(QStringLiteral("exchange/postman/shop_v21.json"));
    // Cuts after 0, 23, 46, ... bytes. This samples the cut points, since each cut costs an
    // import.
    for (size_t length = 0; length < text.size(); length += 23) {
        const auto result = import(text.substr(0, length));
        // A prefix may still import, for instance if only white space at the end was lost. It then
        // has at least one request, because a collection without any is a failure.
        if (result) {
            EXPECT_FALSE(result->project.requests().isEmpty());
        }
    }

    const Json root = parseJson(std::string_view(text));
    // One value without content, one number that is negative and a fraction, and one list whose
    // element is a number: kinds that are wrong for texts, flags, codes and objects alike.
    const Json replacements[] = {Json(nullptr), Json(-1.5), Json::array({1})};
    // Walk every value by its JSON pointer and replace it in a copy.
    std::vector<Json::json_pointer> pointers;
    // Walks the tree with its own stack. The entries point into `root`, which is not changed while
    // they are in use; the swaps below are made in copies.
    std::vector<std::pair<Json::json_pointer, const Json*>> stack{{Json::json_pointer(), &root}};
    while (!stack.empty()) {
        // Copied before the pop, since a reference to the top entry would dangle after it.
        auto [pointer, value] = stack.back();
        stack.pop_back();
        pointers.push_back(pointer);
        if (value->is_object()) {
            for (auto it = value->begin(); it != value->end(); ++it) {
                // The key is added as one step of the pointer, so a key that contains "/" still
                // leads to its own value.
                stack.emplace_back(pointer / it.key(), &it.value());
            }
        } else if (value->is_array()) {
            for (size_t i = 0; i < value->size(); ++i) {
                stack.emplace_back(pointer / i, &(*value)[i]);
            }
        }
    }
    int imported = 0;
    for (const auto& pointer : pointers) {
        for (const Json& replacement : replacements) {
            // A new copy for each swap, so exactly one value is wrong at a time. The list of
            // pointers starts with the root, so the whole document is swapped as well.
            Json changed = root;
            changed[pointer] = replacement;
            const auto result = import(writeJson(changed));
            if (!result) {
                continue;
            }
            // What was read can be exported; checked on a sample, an export costs more than an import.
            if (++imported % 8 == 1) {
                // Runs for imports 1, 9, 17 and so on. An odd value could be read without
                // complaint and only upset an export later.
                EXPECT_NO_THROW(ApiDocsExportService::buildPostmanCollection(result->project));
                EXPECT_NO_THROW(ApiDocsExportService::buildOpenApiDocument(result->project));
            }
        }
    }
    // Keeps the test from passing without having checked an export, should each swap be refused.
    EXPECT_GT(imported, 0);
}

// Takes nothing: the whole tree is read.
class NoParts : public JsonPartTaker {
public:
    // Declines each list offered, so nothing is handed over and the two methods below can stay
    // empty.
    bool takesItems(std::string_view, size_t, Members) override { return false; }
    void take(Json&&, size_t) override {}
    void taken() override {}
};

// Ids that are their prefixes, so that two imports of one text can be compared.
const PostmanImportService::IdMaker sameIds = [](const QString& prefix) { return prefix; };

// An import's project and warnings, without the moments it was made.
Json comparable(const std::optional<PostmanImportResult>& result) {
    // A failed import becomes null, so two failures compare equal here. Callers compare the
    // reasons separately.
    if (!result) {
        return Json();
    }
    Json project = result->project.toJson();
    // Two imports of one text run at different moments, and these two members would make them
    // differ.
    project.erase("createdAt");
    project.erase("updatedAt");
    // A list, so the order of the warnings is compared too.
    Json warnings = Json::array();
    for (const QString& warning : result->warnings) {
        warnings.push_back(warning.toStdString());
    }
    return Json{{"project", project}, {"warnings", warnings}};
}

// Folders of many requests, some of them warned about, on hosts of their own now and then, with
// the collection's variables after its items.
std::string manyFolders() {
    // 40 folders of 60 requests make 2400 requests in all.
    std::string items;
    for (int folder = 0; folder < 40; ++folder) {
        items += (folder > 0 ? "," : "") + std::string(R"({"name": "F)") + std::to_string(folder) +
                 R"(", "item": [)";
        for (int i = 0; i < 60; ++i) {
            // Folder × 100 + i stays unique because i is below 60: folder 3, request 17 gives
            // "317". Names, paths, bodies and hosts built from it can be told apart, so a mix-up
            // between requests shows.
            const std::string n = std::to_string(folder * 100 + i);
            // In each folder i = 0, 17, 34 and 51 get a host of their own, and i = 0, 13, 26, 39
            // and 52 a body mode that is not supported. Request 0 has both.
            items += (i > 0 ? "," : "") + std::string(R"({"name": "r)") + n + R"(", "request": {"url": ")" +
                     (i % 17 == 0 ? "https://h" + n + ".test" : std::string("{{baseUrl}}")) + "/r" + n +
                     R"(?q=1", "header": [{"key": "A", "value": ")" + n + R"("}], "body": {"mode": ")" +
                     (i % 13 == 0 ? "nope" : "raw") + R"(", "raw": "{\"n\": )" + n + R"(}"}}})";
        }
        items += "]}";
    }
    return R"({"info": {"name": "Many"}, "item": [)" + items +
           R"(], "variable": [{"key": "baseUrl", "value": "https://api.test"}]})";
}

// A collection's text is imported as it is read, each item dropped once read; read whole, its tree
// is walked. Both give the same project and warnings, whatever the order of the members: the
// collection's variables and authorisation after its items (where Postman writes them), folders
// whose name or authorisation come after their items, names given twice, empty and deep folders.
TEST(PostmanImportStreaming, TheTextReadAsItGoesImportsAsTheWholeTree) {
    // 20 folders in each other, each with a request before the next folder, so requests are read
    // at each level on the way down.
    const std::string deep = [] {
        std::string open;
        std::string close;
        for (int i = 0; i < 20; ++i) {
            open += R"({"name": "d)" + std::to_string(i) + R"(", "item": [{"name": "r", "request": "/d"},)";
            close += "]}";
        }
        return R"({"item": [)" + open + R"({"name": "last", "request": "/last"})" + close + "]}";
    }();
    // The cases aim at what cannot be known while reading. In the first, "{{baseUrl}}/v{{ver}}/a"
    // is met before either variable. Where "item" is a list and then 5, the tree holds only the 5,
    // so the request already read from the list must not survive. A folder named "F" before its
    // items and "G" after them has to end as "G" in the group of its request too.
    const std::string cases[] = {
        // Postman's own order: variables and authorisation at the end.
        R"({"info": {"name": "P"}, "item": [
            {"name": "A", "item": [{"name": "a", "request": {"url": {"raw": "{{baseUrl}}/v{{ver}}/a"}}}],
             "auth": {"type": "basic"}},
            {"name": "b", "request": {"url": "https://other.test/b", "auth": {"type": "oauth2"}}},
            {"name": "c", "request": {"url": "{{baseUrl}}/c", "body": {"mode": "nope"}}},
            {"name": "d", "request": {"url": "{{second}}/d"}}],
          "auth": {"type": "digest"}, "event": [{"item": [1]}],
          "variable": [{"key": "baseUrl", "value": "https://api.test"}, {"key": "ver", "value": "2"},
                       {"key": "second", "value": "https://other.test"}]})",
        // Our own order, folders in folders, one empty.
        R"({"info": {"name": "O"}, "variable": [{"key": "baseUrl", "value": "https://api.test"}],
          "auth": {"type": "bearer", "bearer": [{"key": "token", "value": "t"}]},
          "item": [{"name": "F", "item": [{"name": "G", "item": [{"name": "g", "request": "{{baseUrl}}/g"}]},
                                          {"name": "Empty", "item": []}, 7, "x"]},
                   {"name": "top", "request": {"url": "/top", "auth": null}}]})",
        // A folder's name and authorisation after its items.
        R"({"item": [{"item": [{"name": "r", "request": "/r"}], "name": "Late"}]})",
        R"({"item": [{"name": "F", "item": [{"name": "r", "request": "/r"}], "auth": {"type": "bearer"}}]})",
        // Names given twice: the last value counts.
        R"({"item": [{"name": "F", "item": [{"name": "r", "request": "/r"}], "item": [{"name": "s", "request": "/s"}]}]})",
        R"({"item": [{"name": "r", "request": "/r"}], "item": [{"name": "s", "request": "/s"}]})",
        R"({"item": [{"name": "r", "request": "/r"}], "item": 5})",
        R"({"item": [{"name": "F", "item": [{"name": "r", "request": "/r"}], "name": "G"}]})",
        R"({"auth": {"type": "ntlm"}, "item": [{"name": "r", "request": "/r"}], "auth": {"type": "basic"}})",
        R"({"variable": [{"key": "h", "value": "https://a.test"}], "item": [{"name": "r", "request": "{{h}}/r"},
           {"name": "s", "request": "https://b.test/s"}], "variable": [{"key": "h", "value": "https://c.test"}]})",
        // Items that are folders and requests at once, requests that are texts, odd elements.
        R"({"item": [{"name": "both", "request": "/x", "item": [{"name": "in", "request": "/in"}]},
                     {"name": "text", "request": "https://t.test/t"}, null, [], {"name": "none"}]})",
        deep,
        manyFolders(),
        // No request at all, no item list, no object.
        R"({"item": [{"name": "F", "item": []}], "variable": []})",
        R"({"info": {"item": [{"name": "r", "request": "/r"}]}})",
        R"([{"item": [{"name": "r", "request": "/r"}]}])",
    };
    // A text of a megabyte and more is read on a thread of its own beside the import.
    for (const std::string& text : cases) {
        // Blanks after the root change nothing in the content, so the same case can be pushed over
        // the size at which the reading moves to its own thread.
        for (const size_t padding : {size_t(0), size_t(1) << 20}) {
            SCOPED_TRACE(padding == 0 ? "read, then imported" : "read beside the import");
            using F = PostmanImportService::Failure;
            // Both start from the same value, and they are compared only when the whole tree is
            // refused, since a success gives no reason.
            F streamedFailure = F::NotJson;
            F wholeFailure = F::NotJson;
            const std::string padded = text + std::string(padding, ' ');
            const auto streamed =
                PostmanImportService::parse(std::string_view(padded), sameIds, &streamedFailure);
            const auto whole =
                PostmanImportService::parse(parseJson(std::string_view(text)), sameIds, &wholeFailure);
            EXPECT_EQ(comparable(streamed), comparable(whole)) << text.substr(0, 200);
            EXPECT_EQ(streamed.has_value(), whole.has_value()) << text.substr(0, 200);
            if (!whole) {
                EXPECT_EQ(streamedFailure, wholeFailure) << text.substr(0, 200);
            }
        }
    }
}

// A collection of a megabyte and more, read on a thread beside its import and handed over in runs:
// the same project and warnings as its whole tree, whatever stands at its root before and after
// the list and however its elements are made, and refused where the whole reading refuses.
TEST(PostmanImportStreaming, ElementsReadBesideTheImportImportAsTheWholeTree) {
    // The elements shared by the cases and refusals below. The text neither starts nor ends with a
    // comma, so the callers supply what follows.
    std::string elements;
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        // Short texts and long ones (made ahead of the import), with escapes and other scripts.
        elements += R"({"name": "r)" + n + R"(", "request": {"url": "{{baseUrl}}/v{{ver}}/r)" + n +
                    R"(/a/long/path/that/goes/on/and/on", "header": [{"key": " K ", "value": "\ud800v"},
                    {"key": "  A key of more than thirty-two bytes  ", "value": "Длинное значение заголовка \n"}],
                    "description": {"content": "# Запрос )" +
                    n + R"(\n\nОписание с подробностями, длиннее тридцати двух байт."}},
                    "response": [{"name": "A response named at length, #)" +
                    n + R"(", "body": "{\"ok\": true}"}]},)";
    }
    // Shapes that are hard to tell apart element by element: a folder whose name comes after its
    // items, values that are no objects, and an element that is both request and folder. The last
    // name holds a quote, a backslash and brackets, so a search for the end of an element must not
    // count brackets inside texts.
    elements += R"({"item": [{"name": "late", "request": "/late"}], "name": "Named after its items",
                    "auth": {"type": "bearer", "bearer": [{"key": "token", "value": "t"}]}},
                   7, "x", null, [], {"name": "none"}, {"name": "both", "request": "/b", "item": []},
                   {"name": "F", "item": [{"name": "G", "item": [{"name": "g", "request": "https://o.test/g"}]}]},
                   {"name": "a\"b\\c}]{[", "request": {"url": "/e", "body": {"mode": "nope"}}})";
    // Makes a single element of more than a megabyte.
    const std::string big(size_t(1) << 20, 'x');
    const std::string cases[] = {
        // Postman's order: variables and authorisation after the list, one given twice.
        R"({"info": {"name": "P"}, "item": [)" + elements +
            R"(], "auth": {"type": "digest"}, "variable": [{"key": "baseUrl", "value": "https://a.test"},
              {"key": "ver", "value": "2"}], "auth": {"type": "basic"}})",
        // Our own order, then the same variables again after the list, then other ones.
        R"({"variable": [{"key": "baseUrl", "value": "https://a.test"}], "info": {"name": "O\u00e9"},
            "auth": {"type": "ntlm"}, "event": [{"item": [1]}], "item": [)" +
            elements + R"(], "variable": [{"key": "baseUrl", "value": "https://a.test"}]})",
        R"({"variable": [{"key": "baseUrl", "value": "https://a.test"}], "item": [)" + elements +
            R"(], "variable": [{"key": "baseUrl", "value": "https://b.test"}], "auth": null})",
        // Other shapes: the list given twice, an element of more than a run, no list.
        R"({"item": [], "item": [)" + elements + "]}",
        R"({"item": [)" + elements + R"(, {"name": ")" + big + R"(", "request": "/big"}]})",
        R"({"info": {"name": "none"}})",
    };
    const std::string padding(size_t(1) << 20, ' ');
    for (const std::string& text : cases) {
        PostmanImportService::Failure besideFailure{};
        PostmanImportService::Failure wholeFailure{};
        // The joined text is a temporary that lives until the end of this statement. The reading
        // thread may use it only during the call, and the result must hold no views into it.
        const auto beside =
            PostmanImportService::parse(std::string_view(text + padding), sameIds, &besideFailure);
        NoParts none;
        const auto whole = PostmanImportService::parse(
            *tryParseJsonTaking(text, none, kDefaultJsonMaxDepth, JsonLoneSurrogates::Replaced), sameIds,
            &wholeFailure);
        EXPECT_EQ(comparable(beside), comparable(whole)) << text.substr(0, 300);
        EXPECT_EQ(beside.has_value(), whole.has_value()) << text.substr(0, 300);
        if (!whole) {
            EXPECT_EQ(besideFailure, wholeFailure) << text.substr(0, 300);
        }
    }

    // Refused as the whole text is: broken elements, broken separators, nesting past the bound
    // counted from the root (an element lies two containers deep).
    const auto nestedTo = [&](int depth) {
        return R"({"item": [)" + elements + "," + std::string(size_t(depth - 2), '[') +
               std::string(size_t(depth - 2), ']') + "]}" + padding;
    };
    // Each text is broken in one place and otherwise like the cases above. Mostly the break comes
    // after elements that may already be imported, and the import must still give no result rather
    // than a part of one.
    const std::string refusals[] = {
        R"({"item": [)" + elements + R"(, {"name": "r", "request": "/r",}]})" + padding,
        R"({"item": [)" + elements + R"(, {"name": "r" "request": "/r"}]})" + padding,
        R"({"item": [)" + elements + R"(]  "info": {}})" + padding,
        R"({"item": [)" + elements + R"(], "info": {"name": "\x"}})" + padding,
        R"({"info": {"name": "\x"}, "item": [)" + elements + "]}" + padding,
        R"({"item": [)" + elements + R"(, "\ud800\uZZZZ"]})" + padding,
        R"({"item": [)" + elements + "]}" + padding + "x",
        nestedTo(kDefaultJsonMaxDepth + 1),
    };
    for (const std::string& text : refusals) {
        PostmanImportService::Failure failure{};
        EXPECT_FALSE(PostmanImportService::parse(std::string_view(text), sameIds, &failure).has_value())
            << text.substr(0, 300);
        EXPECT_EQ(failure, PostmanImportService::Failure::NotJson) << text.substr(0, 300);
    }
    // The other side of the bound: nesting of exactly the allowed depth is accepted. Without this
    // check a bound set too low would go unnoticed.
    EXPECT_TRUE(PostmanImportService::parse(std::string_view(nestedTo(kDefaultJsonMaxDepth)), sameIds));
}

// An import that fails while its text is still being read on another thread ends that reading
// and hands the failure on, however far the reading has come.
TEST(PostmanImportStreaming, AFailingImportEndsTheReadingBesideIt) {
    // Many elements, and one folder of more than a run.
    const std::string padding(size_t(1) << 20, ' ');
    std::string folder = manyFolders();
    // Inserted before the closing brace of the root, which turns this collection into an object
    // with a long description. Wrapped in another "item" list below, it becomes one folder of more
    // than a megabyte.
    folder.insert(folder.size() - 1, R"(, "description": ")" + std::string(size_t(1) << 20, 'x') + "\"");
    for (const std::string& text : {manyFolders() + padding, R"({"item": [)" + folder + "]}"}) {
        // The first id, an early one and a late one. 2400 requests with a query parameter each
        // need at least 4800 ids, so the 2000th is sure to be asked for.
        for (const int failAt : {1, 50, 2000}) {
            int made = 0;
            const PostmanImportService::IdMaker failing = [&](const QString& prefix) {
                // Throws at this one call only. An import that swallowed the failure and started
                // over or went on would end normally and be caught by the check below.
                if (++made == failAt) {
                    throw std::runtime_error("no more ids");
                }
                return prefix;
            };
            EXPECT_THROW(PostmanImportService::parse(std::string_view(text), failing), std::runtime_error)
                << failAt;
        }
    }
}

// Requests with no folders, some warned about, some on hosts of their own: about 80 bytes each.
std::string flatRequests(int count) {
    // No comma at either end, so a caller can put the result in a list alone or with more elements
    // after it. With 14000 requests, 15 have a host of their own and 14 the unsupported scheme; 0
    // is in both groups.
    std::string flat;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        flat += (i > 0 ? "," : "") + std::string(R"({"name": "r)") + n +
                R"(", "request": {"method": "GET", "url": ")" +
                (i % 997 == 0 ? "https://h" + n + ".test" : std::string("{{baseUrl}}")) + "/items/" + n +
                R"(")" + (i % 1009 == 0 ? R"(, "auth": {"type": "hawk"})" : "") + "}}";
    }
    return flat;
}

// The shapes whose elements are many and small, read beside the import over many runs: a flat list
// of requests (the variables after the list) and a list of tiny elements that are no requests,
// with a few requests among them.
TEST(PostmanImportStreaming, FlatAndTinyElementsImportAsTheWholeTree) {
    std::string tiny;
    // The test for a request comes first, so it wins over the pattern of null, 7 and []. It holds
    // for i = 7, 50007 and so on up to 300007: seven requests among 330000 elements of about 3
    // bytes on average.
    for (int i = 0; i < 330000; ++i) {
        tiny += i % 50000 == 7 ? R"({"name": "t", "request": "/t"},)"
                : i % 3 == 0   ? "null,"
                : i % 3 == 1   ? "7,"
                               : "[],";
    }
    // Each element was written with a comma after it; the last one would make the list invalid.
    tiny.pop_back();
    // In the third text the first request opens with "[" instead of "{", which is not JSON. It
    // stands near the start of the list, with most of the text still to come.
    const std::string cases[] = {
        R"({"info": {"name": "Flat"}, "item": [)" + flatRequests(14000) +
            R"(], "variable": [{"key": "baseUrl", "value": "https://api.test"}]})",
        R"({"item": [)" + tiny + "]}",
        R"({"item": [)" + std::string(tiny).replace(tiny.find("{\"name"), 1, "[") + "]}",
    };
    for (const std::string& text : cases) {
        // Guards the samples: a text below a megabyte would not be read beside the import, and the
        // test would pass without covering that path.
        ASSERT_GE(text.size(), size_t(1) << 20);
        PostmanImportService::Failure besideFailure{};
        PostmanImportService::Failure wholeFailure{};
        const auto beside = PostmanImportService::parse(std::string_view(text), sameIds, &besideFailure);
        const std::optional<Json> tree = tryParseJsonOnce(text);
        // Text that is no JSON has no tree to import, so nothing is expected from either side, and
        // the reason is checked below against NotJson itself.
        const auto whole = tree ? PostmanImportService::parse(*tree, sameIds, &wholeFailure) : std::nullopt;
        EXPECT_EQ(comparable(beside), comparable(whole)) << text.substr(0, 100);
        EXPECT_EQ(beside.has_value(), tree.has_value()) << text.substr(0, 100);
        if (!tree) {
            EXPECT_EQ(besideFailure, PostmanImportService::Failure::NotJson);
        }
    }
}

// A collection cut right after a backslash inside a text, wherever the text lies (a value or a
// name of the root before or after the list, an element): refused as not JSON, reading nothing
// past the end (the copy ends where the cut does, for the sanitizer).
TEST(PostmanImportMalformed, TextsCutAfterABackslashAreRefused) {
    const std::string padding(size_t(1) << 20, ' ');
    const std::string wholes[] = {
        R"({"item": [{"name": "a\"b", "request": "/a"}], "info": {"name": ")" + padding + R"(\n"}})",
        R"({"info": {"name": ")" + padding + R"(\\x"}, "item": [{"name": "a", "request": "/a"}]})",
        R"({"item": [)" + flatRequests(14000) + R"(, {"name": "x\"y", "request": "/z\\"}]})",
        R"({"item": [)" + padding + R"({"name": "a", "request": "/a\u0041"}]})",
        R"({"item": [)" + padding + R"({"name": "a", "request": "/a"}], "na\\me": 1})",
    };
    // Counts the cuts made, so that the samples cannot lose their backslashes unnoticed.
    int cuts = 0;
    for (const std::string& whole : wholes) {
        for (size_t at = whole.find('\\'); at != std::string::npos; at = whole.find('\\', at + 1)) {
            // Keeps the backslash and drops what follows. After the second of two backslashes the
            // escape is complete, but the text is still open, so that cut is no JSON either.
            const size_t length = at + 1;
            // A block of exactly this length, with no terminating zero and nothing of the original
            // behind it. A read of even one byte past the end leaves the block, which a view into
            // `whole` would hide.
            const auto copy = std::make_unique<char[]>(length);
            std::copy_n(whole.data(), length, copy.get());
            PostmanImportService::Failure failure{};
            EXPECT_FALSE(PostmanImportService::parse(std::string_view(copy.get(), length), sameIds, &failure))
                << length;
            EXPECT_EQ(failure, PostmanImportService::Failure::NotJson) << length;
            ++cuts;
        }
    }
    EXPECT_GE(cuts, 8);
}

// A member name of the root with a raw control character or bytes that are no UTF-8 is not JSON,
// however large the collection and wherever the name stands.
TEST(PostmanImportMalformed, BadMemberNamesAreRefusedOnEveryPath) {
    // The name with a zero byte needs its length of 5, as the constructor would otherwise stop at
    // the zero. The literal with "\xff" is split because the "f" of "fo" would be read as a
    // further hex digit. In the last name "\xc3" starts a two-byte character, but "(" cannot
    // continue it.
    const std::string names[] = {std::string("in\nfo"), std::string("in\tfo"), std::string("in\0fo", 5),
                                 std::string("in\xff"
                                             "fo"),
                                 std::string("\xc3(")};
    const std::string padding(size_t(1) << 20, ' ');
    for (const std::string& name : names) {
        const std::string member = "\"" + name + R"(": {"name": "x"})";
        // The bad name before the list, after it, and inside a folder after the folder's items,
        // where the requests have already been read.
        const std::string texts[] = {
            "{" + member + R"(, "item": [{"name": "a", "request": "/a"}]})",
            R"({"item": [{"name": "a", "request": "/a"}], )" + member + "}",
            R"({"item": [{"name": "F", "item": [{"name": "a", "request": "/a"}], )" + member + "}]}",
        };
        for (const std::string& text : texts) {
            // Once as it is and once with a megabyte of blanks, so that both ways of reading must
            // refuse it.
            for (const std::string& padded : {text, text + padding}) {
                SCOPED_TRACE(testing::Message() << text.substr(0, 80) << ", " << padded.size() << " bytes");
                PostmanImportService::Failure failure{};
                EXPECT_FALSE(PostmanImportService::parse(std::string_view(padded), sameIds, &failure));
                EXPECT_EQ(failure, PostmanImportService::Failure::NotJson);
            }
        }
    }
}

} // namespace
