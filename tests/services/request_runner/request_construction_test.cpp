// Building the URL, the headers, the body and the starting body text of a documented request.

#include "platform/time/manual_clock.h"
#include "request_runner_fixture.h"

#include <QProcess>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

using namespace velmora;
using namespace velmora::test;

namespace {

// Starts a definition with a fixed id, so a test sets just the fields it is about. The path is
// decoded as UTF-8, the method as Latin-1.
ApiRequestDefinition::Fields fields(const char* method, const char* path) {
    ApiRequestDefinition::Fields f;
    f.id = QStringLiteral("r");
    f.method = QString::fromLatin1(method);
    f.path = QString::fromUtf8(path);
    return f;
}

TEST(RequestConstruction, Uri) {
    const struct {
        const char* name;
        const char* base;
        const char* path;
        // A documented parameter carries a fallback value, and an entry of the same name in
        // pathValues wins: id documented as 1 but entered as "a b/c" gives a%20b%2Fc. The slash is
        // encoded so that the value stays one path segment.
        QList<ApiParameterDefinition> pathParams;
        // A filled-in value is not expanded again: with a = "{b}" and b = "2", /{a}/{b} becomes
        // /%7Bb%7D/2 and not /2/2. A placeholder without a parameter stays in the path, with its
        // braces encoded.
        OrderedStringMap pathValues;
        // With an empty list the query stays as the path wrote it, so %20, %7E and + survive,
        // while the fragment is gone. Once a parameter such as page is documented, the query is
        // decoded and encoded anew in form style: a%20b turns into a+b and %7E into ~.
        QList<ApiParameterDefinition> queryParams;
        // An entered value wins by being present, even when it is empty: q entered as "" gives q=
        // and not the documented x. A name already in the query keeps its first position and loses
        // its later duplicates, so a=1&q=old&b=2&q=older with q=new becomes a=1&q=new&b=2.
        OrderedStringMap queryValues;
        const char* url;
    } cases[] = {
        {"value with a blank and a slash",
         "http://h",
         "/users/{id}/x",
         {param("id", "1")},
         {{"id", "a b/c"}},
         {},
         {},
         "http://h/users/a%20b%2Fc/x"},
        {"a value holding a placeholder",
         "http://h",
         "/{a}/{b}",
         {param("a", "{b}"), param("b", "2")},
         {},
         {},
         {},
         "http://h/%7Bb%7D/2"},
        {"every occurrence", "http://h", "/{id}/{id}", {param("id", "7")}, {}, {}, {}, "http://h/7/7"},
        {"an unfilled placeholder", "http://h", "/{id}", {}, {}, {}, {}, "http://h/%7Bid%7D"},
        {"unicode and reserved values",
         "http://h",
         "/{v}",
         {param("v", "é!*'()~?#&")},
         {},
         {},
         {},
         "http://h/%C3%A9!*'()~%3F%23%26"},
        {"both slashes", "http://h/api/", "/x", {}, {}, {}, {}, "http://h/api/x"},
        {"base slash only", "http://h/api/", "x", {}, {}, {}, {}, "http://h/api/x"},
        {"path slash only", "http://h/api", "/x", {}, {}, {}, {}, "http://h/api/x"},
        {"neither slash", "http://h/api", "x", {}, {}, {}, {}, "http://h/api/x"},
        {"empty path", "http://h", "  ", {}, {}, {}, {}, "http://h/"},
        {"empty path, base with slash", "http://h/", "", {}, {}, {}, {}, "http://h/"},
        {"trimmed base", "  http://h/v1  ", "/x", {}, {}, {}, {}, "http://h/v1/x"},
        {"absolute path ignores the base", "http://h", "https://other/x", {}, {}, {}, {}, "https://other/x"},
        {"absolute path is case-sensitive",
         "http://h",
         "HTTP://other/x",
         {},
         {},
         {},
         {},
         "http://h/HTTP://other/x"},
        {"no documented query: as written",
         "http://h",
         "/s?q=a%20b&t=%7E&u=a+b#frag",
         {},
         {},
         {},
         {},
         "http://h/s?q=a%20b&t=%7E&u=a+b"},
        {"a documented query rewrites it",
         "http://h",
         "/s?q=a%20b&u=a+b&t=%7E",
         {},
         {},
         {param("page", "2")},
         {},
         "http://h/s?q=a+b&u=a+b&t=~&page=2"},
        {"entered values win",
         "http://h",
         "/s",
         {},
         {},
         {param("q", "doc"), param("n", "1")},
         {{"q", "x y&z"}},
         "http://h/s?q=x+y%26z&n=1"},
        {"an empty value keeps its =",
         "http://h",
         "/s",
         {},
         {},
         {param("q", "x")},
         {{"q", ""}},
         "http://h/s?q="},
        {"replaces a written parameter in place",
         "http://h",
         "/s?a=1&q=old&b=2&q=older",
         {},
         {},
         {param("q", "new")},
         {},
         "http://h/s?a=1&q=new&b=2"},
        {"a later documented name replaces the value",
         "http://h",
         "/s",
         {},
         {},
         {param("q", "1"), param("q", "2")},
         {},
         "http://h/s?q=2"},
        {"unnamed parameters are skipped",
         "http://h",
         "/{}",
         {param("", "x")},
         {},
         {param("", "y")},
         {},
         "http://h/%7B%7D"},
    };
    // The rows share one loop, so the name is streamed into the assertion to tell which row
    // failed.
    for (const auto& c : cases) {
        ApiRequestDefinition::Fields f = fields("GET", c.path);
        f.pathParams = c.pathParams;
        f.queryParams = c.queryParams;
        const HttpUrl url = RequestRunnerService::buildUri(
            ApiRequestDefinition(f), projectWith(QString::fromUtf8(c.base)), c.pathValues, c.queryValues);
        EXPECT_EQ(url.toString(), QString::fromUtf8(c.url)) << c.name;
    }
}

// An address that cannot be used ends in a RequestBuildError instead of an invalid URL. The rows
// cover no scheme and host from either base or path, a scheme that is not supported, and port
// 70000, which is above the limit of 65535.
TEST(RequestConstruction, UriThatCannotBeBuilt) {
    const struct {
        const char* base;
        const char* path;
        const char* text;
    } cases[] = {
        {"", "/users", "В адресе запроса нет схемы и хоста: /users"},
        {"ftp://files", "/x", "Неподдерживаемая схема адреса: ftp"},
        {"http://h:70000", "/x?key=secret", "Некорректный адрес запроса: http://h:70000/x"},
    };
    for (const auto& c : cases) {
        try {
            RequestRunnerService::buildUri(ApiRequestDefinition(fields("GET", c.path)),
                                           projectWith(QString::fromUtf8(c.base)), {}, {});
            // Reached when buildUri returns normally. Without this line a missing exception would
            // let the row pass unnoticed.
            ADD_FAILURE() << c.path;
        } catch (const RequestBuildError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.text));
        }
    }
}

TEST(RequestConstruction, HeadersAndAuthentication) {
    // copyWith sets the type and hands the remaining fields to the callback, so each row can state
    // its credentials in one expression.
    const auto basic = [](const char* user, const char* password) {
        return ApiAuthConfig().copyWith(QStringLiteral("basic"), [&](auto& f) {
            f.username = QString::fromUtf8(user);
            f.password = QString::fromUtf8(password);
        });
    };
    const auto apiKey = [](const char* key, const char* location, const char* name) {
        return ApiAuthConfig().copyWith(QStringLiteral("apiKey"), [&](auto& f) {
            f.apiKey = QString::fromUtf8(key);
            f.apiKeyLocation = QString::fromUtf8(location);
            f.apiKeyName = QString::fromUtf8(name);
        });
    };
    const struct {
        const char* name;
        QList<ApiKeyValueEntry> headers;
        // Authentication is applied after the user's headers. It replaces a header whose name
        // matches exactly, at that header's position, while "authorization" in lower case stays
        // beside the new "Authorization". Empty names fall back to Authorization, Bearer and
        // X-API-Key. Without a token, or with an unknown type, nothing is added.
        ApiAuthConfig auth;
        // Basic credentials are the Base64 form of user:password in UTF-8, so an empty user with
        // password pw encodes ":pw" as OnB3. The header is left out when both parts are empty, not
        // when just one of them is.
        OrderedStringMap expected;
    } cases[] = {
        {"none: Accept only", {}, {}, {{"Accept", "*/*"}}},
        {"disabled and unnamed headers are left out",
         {header("X-A", "1"), header("X-B", "2", false), header("", "3"), header("X-A", "4")},
         {},
         {{"X-A", "4"}, {"Accept", "*/*"}}},
        {"a user accept in lower case", {header("accept", "text/html")}, {}, {{"accept", "text/html"}}},
        {"bearer replaces the same name",
         {header("Authorization", "mine"), header("X", "1")},
         bearer("t"),
         {{"Authorization", "Bearer t"}, {"X", "1"}, {"Accept", "*/*"}}},
        {"bearer beside a name in other case",
         {header("authorization", "mine")},
         bearer("t"),
         {{"authorization", "mine"}, {"Authorization", "Bearer t"}, {"Accept", "*/*"}}},
        {"bearer with its own header and scheme",
         {},
         bearer("t", "X-Token", "Token"),
         {{"X-Token", "Token t"}, {"Accept", "*/*"}}},
        {"bearer defaults for empty names",
         {},
         bearer("t", "", ""),
         {{"Authorization", "Bearer t"}, {"Accept", "*/*"}}},
        {"bearer without a token", {}, bearer(""), {{"Accept", "*/*"}}},
        {"basic", {}, basic("user", "pass"), {{"Authorization", "Basic dXNlcjpwYXNz"}, {"Accept", "*/*"}}},
        {"basic with only a password",
         {},
         basic("", "pw"),
         {{"Authorization", "Basic OnB3"}, {"Accept", "*/*"}}},
        {"basic in UTF-8", {}, basic("й", ""), {{"Authorization", "Basic 0Lk6"}, {"Accept", "*/*"}}},
        {"basic empty", {}, basic("", ""), {{"Accept", "*/*"}}},
        {"api key header", {}, apiKey("k", "header", "X-Key"), {{"X-Key", "k"}, {"Accept", "*/*"}}},
        {"api key default name", {}, apiKey("k", "header", ""), {{"X-API-Key", "k"}, {"Accept", "*/*"}}},
        {"api key in the query adds no header", {}, apiKey("k", "query", ""), {{"Accept", "*/*"}}},
        {"unknown type", {}, ApiAuthConfig().copyWith(QStringLiteral("digest")), {{"Accept", "*/*"}}},
    };
    for (const auto& c : cases) {
        ApiRequestDefinition::Fields f = fields("GET", "/");
        f.headers = c.headers;
        const ApiRequestDefinition request(f);
        // useProjectAuth still has its default here, so the row's authentication has to come from
        // the project.
        EXPECT_EQ(RequestRunnerService::buildHeaders(projectWith({}, c.auth), request).entries(),
                  c.expected.entries())
            << c.name;
        // The request's own authentication counts only when it does not use the project's.
        f.useProjectAuth = false;
        f.authConfig = c.auth;
        // The project now carries a bearer token of its own. If it were still consulted, rows that
        // expect no authentication would gain an Authorization header and fail.
        EXPECT_EQ(
            RequestRunnerService::buildHeaders(projectWith({}, bearer("project")), ApiRequestDefinition(f))
                .entries(),
            c.expected.entries())
            << c.name;
    }
}

// Lines may end in CRLF, a lone CR or LF. Names and values are trimmed, and the split is at the
// first equals sign, so c=x=y gives c with the value x=y. Blank lines, # comments, lines without
// an equals sign and lines with an empty name are skipped, while "d=" is kept with an empty value.
TEST(RequestConstruction, NameValueLines) {
    const QList<std::pair<QString, QString>> pairs = RequestRunnerService::parsePairs(
        QStringLiteral("a=1\r\n# comment\r  b = two words \n\n=skipped\nno equals\nc=x=y\n  d=\nе=ё"));
    EXPECT_EQ(pairs, (QList<std::pair<QString, QString>>{{"a", "1"},
                                                         {"b", "two words"},
                                                         {"c", "x=y"},
                                                         {"d", ""},
                                                         {QStringLiteral("е"), QStringLiteral("ё")}}));
}

// The type follows from the part after the last dot, ignoring case. So archive.tar.gz is judged by
// gz and gets the generic type, as does "json", which has no dot and therefore no suffix.
TEST(RequestConstruction, MimeBySuffix) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.json", "application/json"},
        {"A.JSON", "application/json"},
        {"x.xml", "application/xml"},
        {"n.txt", "text/plain"},
        {"s.LOG", "text/plain"},
        {"t.csv", "text/csv"},
        {"i.png", "image/png"},
        {"p.Jpg", "image/jpeg"},
        {"p.jpeg", "image/jpeg"},
        {"g.gif", "image/gif"},
        {"w.webp", "image/webp"},
        {"d.pdf", "application/pdf"},
        {"archive.tar.gz", "application/octet-stream"},
        {"json", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(RequestRunnerService::mimeForPath(QString::fromLatin1(path)), QString::fromLatin1(type))
            << path;
    }
}

// Returns the text the body editor would start with for these fields, before anything has been
// typed.
QString text(const ApiRequestDefinition::Fields& f) {
    return RequestRunnerService::buildBodyText(ApiRequestDefinition(f));
}

TEST(RequestConstruction, StartingBodyText) {
    ApiRequestDefinition::Fields json = fields("POST", "/");
    json.bodyMode = ApiBodyModes::Json;
    // A body of nothing but white space counts as no body, so the text is generated from
    // bodyFields instead.
    json.requestBody = QStringLiteral("   \n");
    // Examples are converted by type, and one that does not fit falls back to zero: "12abc" gives
    // 0 for an integer, while NaN and the overflowing 1e999 give 0.0. An array holds its item
    // example or stays empty without one. The second "id" replaces the value of the first but
    // keeps its place at the top.
    json.bodyFields = {
        ApiBodyFieldDefinition({.name = "id", .type = "integer", .example = "7"}),
        ApiBodyFieldDefinition({.name = "tags", .isArray = true, .arrayItemExample = "a"}),
        ApiBodyFieldDefinition({.name = "active", .type = "boolean", .example = "TRUE"}),
        ApiBodyFieldDefinition({.name = "ratio", .type = "number", .example = "2"}),
        ApiBodyFieldDefinition({.name = "bad", .type = "integer", .example = "12abc"}),
        ApiBodyFieldDefinition({.name = "nan", .type = "float", .example = "NaN"}),
        ApiBodyFieldDefinition({.name = "huge", .type = "number", .example = "1e999"}),
        ApiBodyFieldDefinition({.name = "owner",
                                .type = "object",
                                .children = {ApiBodyFieldDefinition({.name = "name", .example = ""})}}),
        ApiBodyFieldDefinition({.name = "none", .isArray = true}),
        ApiBodyFieldDefinition({.name = "id", .type = "string", .example = "again"}),
    };
    // The comparison is by text, so it also fixes the key order, the indent of two blanks and the
    // decimal point that a number field keeps: "2" becomes 2.0.
    EXPECT_EQ(text(json),
              QStringLiteral("{\n  \"id\": \"again\",\n  \"tags\": [\n    \"a\"\n  ],\n  \"active\": true,\n"
                             "  \"ratio\": 2.0,\n  \"bad\": 0,\n  \"nan\": 0.0,\n  \"huge\": 0.0,\n"
                             "  \"owner\": {\n    \"name\": \"\"\n  },\n  \"none\": []\n}"));
    // A body with content is returned unchanged, including the blanks around it, and the fields
    // are then not consulted.
    json.requestBody = QStringLiteral(" {\"kept\": true} ");
    EXPECT_EQ(text(json), QStringLiteral(" {\"kept\": true} "));
    json.requestBody.clear();
    json.bodyFields.clear();
    // With neither a body nor fields the editor still starts from a valid, empty JSON object.
    EXPECT_EQ(text(json), QStringLiteral("{}"));

    ApiRequestDefinition::Fields graphql = fields("POST", "/");
    graphql.bodyMode = ApiBodyModes::GraphQl;
    graphql.graphqlQuery = QStringLiteral("query { me }");
    EXPECT_EQ(text(graphql), QStringLiteral("{\n  \"query\": \"query { me }\"\n}"));
    // Variables that parse as JSON are nested as an object. While they were unset above, the key
    // was left out altogether.
    graphql.graphqlVariables = QStringLiteral(" {\"first\": 10} ");
    EXPECT_EQ(
        text(graphql),
        QStringLiteral("{\n  \"query\": \"query { me }\",\n  \"variables\": {\n    \"first\": 10\n  }\n}"));
    // Text that does not parse is kept as a trimmed JSON string, so the surrounding object stays
    // valid and the input is not lost.
    graphql.graphqlVariables = QStringLiteral(" {broken ");
    EXPECT_EQ(text(graphql),
              QStringLiteral("{\n  \"query\": \"query { me }\",\n  \"variables\": \"{broken\"\n}"));

    ApiRequestDefinition::Fields form = fields("POST", "/");
    form.bodyMode = ApiBodyModes::FormData;
    // The form modes write one name=example line per text field. File fields and unnamed fields
    // get no line, and a field without an example still gets "empty=". An array contributes its
    // item example.
    form.bodyFields = {ApiBodyFieldDefinition({.name = "a", .example = "1"}),
                       ApiBodyFieldDefinition({.name = "list", .isArray = true, .arrayItemExample = "x"}),
                       ApiBodyFieldDefinition({.name = "upload", .type = "file", .example = "f"}),
                       ApiBodyFieldDefinition({.name = "", .example = "skipped"}),
                       ApiBodyFieldDefinition({.name = "empty"})};
    EXPECT_EQ(text(form), QStringLiteral("a=1\nlist=x\nempty="));
    form.bodyMode = ApiBodyModes::UrlEncoded;
    EXPECT_EQ(text(form), QStringLiteral("a=1\nlist=x\nempty="));
    // Modes without an editable text, and unknown ones, give an empty string even though
    // bodyFields is still filled.
    for (const QString& mode : {ApiBodyModes::None, ApiBodyModes::File, QStringLiteral("odd")}) {
        form.bodyMode = mode;
        EXPECT_EQ(text(form), QString()) << mode.toStdString();
    }
}

// Runs the building coroutine to its end and returns the payload. A RequestBuildError thrown
// inside it comes out of this call, which the try blocks below rely on.
RequestBodyPayload body(const ApiRequestDefinition::Fields& f, const QString& edited) {
    return runTask(RequestRunnerService::buildBodyBytes(ApiRequestDefinition(f), edited));
}

// Fixes the time for the body tests, because the multipart boundary is made from the clock and
// would otherwise differ on each run.
class FixedClock : public ::testing::Test {
protected:
    // Has to be declared before m_useClock, which is constructed from it. Members are destroyed in
    // reverse order, so the override ends while the clock still exists.
    const ManualClock m_clock{1700000000000001};
    const ScopedApiDocsClock m_useClock{m_clock};
};

using RequestBody = FixedClock;

TEST_F(RequestBody, TextModes) {
    const struct {
        QString mode;
        const char* edited;
        // JSON is passed on as typed, even with a trailing comma that makes it invalid. The form
        // mode parses name=value lines and keeps one value per name: b=1, a=x y, b=2 gives
        // b=2&a=x+y, with the last value at the first position.
        QByteArray bytes;
        // No type at all differs from an empty body: JSON and form modes name their type even for
        // zero bytes, while a mode that sends nothing leaves this unset.
        std::optional<QString> type;
    } cases[] = {
        {ApiBodyModes::Json, "{\"a\": 1,}", "{\"a\": 1,}", QStringLiteral("application/json")},
        {ApiBodyModes::Json, "", "", QStringLiteral("application/json")},
        {ApiBodyModes::GraphQl, "{\"query\": \"é\"}", "{\"query\": \"\xc3\xa9\"}",
         QStringLiteral("application/json")},
        {ApiBodyModes::UrlEncoded, "b=1\na=x y\nb=2\n# c=3\nd=\n=skipped",
         "b=2&a=x+y&d=", QStringLiteral("application/x-www-form-urlencoded")},
        {ApiBodyModes::UrlEncoded, "", "", QStringLiteral("application/x-www-form-urlencoded")},
        {ApiBodyModes::None, "ignored", "", std::nullopt},
        {ApiBodyModes::File, "ignored", "", std::nullopt}, // no file chosen
        {QStringLiteral("odd"), "ignored", "", std::nullopt},
    };
    for (const auto& c : cases) {
        ApiRequestDefinition::Fields f = fields("POST", "/");
        f.bodyMode = c.mode;
        const RequestBodyPayload p = body(f, QString::fromUtf8(c.edited));
        EXPECT_EQ(p.bytes, c.bytes) << c.mode.toStdString() << " " << c.edited;
        EXPECT_EQ(p.contentType, c.type) << c.mode.toStdString();
    }
}

TEST_F(RequestBody, MultipartByteForByte) {
    QTemporaryDir dir;
    const QString json = writeFile(dir, QStringLiteral("data.JSON"), "{\"x\":1}");
    // The length is passed explicitly because the data starts with a zero byte, at which a plain
    // literal would end. The trailing CRLF checks that file content is not trimmed before the
    // delimiter.
    const QString raw = writeFile(dir, QStringLiteral("blob"), QByteArray("\x00\xff\r\n", 4));
    ApiRequestDefinition::Fields f = fields("POST", "/");
    f.bodyMode = ApiBodyModes::FormData;
    // A file field gives a part if its file exists, so "missing" and "unset" are skipped without
    // an error. The text field "a" gives none either, since text parts come from the edited text
    // and not from the documented examples.
    f.bodyFields = {fileField("doc", json), fileField("missing", dir.filePath(QStringLiteral("nope.txt"))),
                    fileField("unset", {}), ApiBodyFieldDefinition({.name = "a", .example = "ignored"}),
                    fileField("bin", raw)};
    // Unlike the URL-encoded mode, multipart keeps repeated names: both values of "a" become
    // parts.
    const RequestBodyPayload p = body(f, QStringLiteral("a=1\na=2\nname=Имя\n"));
    // The digits are the fixed clock value. In the body each delimiter puts two more dashes in
    // front of this string, and the closing one also has two behind it.
    const QByteArray b = "----VelmoraBoundary1700000000000001";
    EXPECT_EQ(p.contentType, "multipart/form-data; boundary=" + b);
    // Text parts come first in the order of the lines, then the files in the order of bodyFields.
    // Text parts carry no Content-Type, and the name is written as raw UTF-8.
    EXPECT_EQ(p.bytes,
              "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + "--" + b +
                  "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n2\r\n" + "--" + b +
                  "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n\xd0\x98\xd0\xbc\xd1\x8f\r\n" +
                  "--" + b + "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"data.JSON\"\r\n" +
                  "Content-Type: application/json\r\n\r\n{\"x\":1}\r\n" + "--" + b +
                  "\r\nContent-Disposition: form-data; name=\"bin\"; filename=\"blob\"\r\n" +
                  "Content-Type: application/octet-stream\r\n\r\n" + QByteArray("\x00\xff\r\n", 4) + "\r\n" +
                  "--" + b + "--\r\n");

    f.bodyFields.clear();
    // Without any parts the body is just the closing delimiter.
    EXPECT_EQ(body(f, {}).bytes, "--" + b + "--\r\n");
}

TEST_F(RequestBody, FileNameIsTheLastSegment) {
    // A path written on Windows: the name after the last back-slash.
    QTemporaryDir dir;
    // Here the back-slashes are ordinary characters, so this creates a single file whose whole
    // name looks like a Windows path.
    const QString odd = writeFile(dir, QStringLiteral("C:\\Users\\me\\report.pdf"), "%PDF");
    ApiRequestDefinition::Fields f = fields("POST", "/");
    f.bodyMode = ApiBodyModes::FormData;
    f.bodyFields = {fileField("f", odd)};
    const QByteArray bytes = body(f, {}).bytes;
    EXPECT_TRUE(bytes.contains("name=\"f\"; filename=\"report.pdf\"\r\nContent-Type: application/pdf\r\n"))
        << bytes.toStdString();
}

// Names are placed between quotes in the Content-Disposition line. A quote would end the name
// early and a line break would start a new header line, so such names stop the build instead of
// being written.
TEST_F(RequestBody, NamesThatWouldForgeAPartEndTheBuild) {
    QTemporaryDir dir;
    const QString quoted = writeFile(dir, QStringLiteral("a\"b.txt"), "x");
    // The type is spelled text-html because a slash cannot be part of a file name.
    const QString broken = writeFile(dir, QStringLiteral("a\nContent-Type: text-html.txt"), "x");
    const struct {
        const char* edited;
        // In the second row both the field name and the file name hold a quote, and the error is
        // about the field name, so that one is checked first.
        QList<ApiBodyFieldDefinition> files;
        // Line breaks in a rejected name appear as the visible characters \r\n, which keeps the
        // message on one line.
        const char* text;
    } cases[] = {
        {"na\"me=1", {}, "Недопустимый символ в имени поля form-data «na\"me»"},
        {"ok=1",
         {fileField("fi\"le", dir.filePath(QStringLiteral("a\"b.txt")))},
         "Недопустимый символ в имени поля form-data «fi\"le»"},
        {"ok=1", {fileField("doc", quoted)}, "Недопустимый символ в имени файла поля form-data «doc»"},
        {"ok=1", {fileField("doc", broken)}, "Недопустимый символ в имени файла поля form-data «doc»"},
        {"ok=1",
         {fileField("a\r\nX-Evil: 1", quoted)},
         "Недопустимый символ в имени поля form-data «a\\r\\nX-Evil: 1»"},
    };
    for (const auto& c : cases) {
        ApiRequestDefinition::Fields f = fields("POST", "/");
        f.bodyMode = ApiBodyModes::FormData;
        f.bodyFields = c.files;
        try {
            body(f, QString::fromUtf8(c.edited));
            ADD_FAILURE() << c.text;
        } catch (const RequestBuildError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.text));
        }
    }
}

TEST_F(RequestBody, FileMode) {
    QTemporaryDir dir;
    const QString png = writeFile(dir, QStringLiteral("pic.PNG"), "\x89PNG");
    ApiRequestDefinition::Fields f = fields("PUT", "/");
    f.bodyMode = ApiBodyModes::File;
    f.filePath = png;
    // The edited text is passed to show that it has no effect in this mode. The content type comes
    // from the suffix, whose case does not matter.
    const RequestBodyPayload p = body(f, QStringLiteral("not used"));
    EXPECT_EQ(p.bytes, "\x89PNG");
    EXPECT_EQ(p.contentType, QStringLiteral("image/png"));

    // A missing file is an error here, whereas a form-data field pointing to a missing file is
    // skipped.
    f.filePath = dir.filePath(QStringLiteral("gone.bin"));
    EXPECT_THROW(body(f, {}), RequestBuildError);
    f.filePath = dir.path(); // a directory is no file
    EXPECT_THROW(body(f, {}), RequestBuildError);
}

TEST_F(RequestBody, UnreadableFilesEndTheBuild) {
    // A regular file whose first read fails, whoever reads it (the tests may run as root).
    const QString locked = QStringLiteral("/proc/self/mem");
    // Both file sources are set on every pass, and the mode decides which one is read. In
    // form-data, too, a file that exists but cannot be read ends the build, unlike one that is
    // missing.
    for (const QString& mode : {ApiBodyModes::File, ApiBodyModes::FormData}) {
        ApiRequestDefinition::Fields f = fields("POST", "/");
        f.bodyMode = mode;
        f.filePath = locked;
        f.bodyFields = {fileField("f", locked)};
        try {
            body(f, {});
            ADD_FAILURE() << mode.toStdString();
        } catch (const RequestBuildError& e) {
            // Just the start is compared, which leaves open whatever text follows the path.
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Не удалось прочитать файл ") + locked))
                << e.text().toStdString();
        }
    }
}

TEST_F(RequestBody, FilesAreReadOffTheUiThread) {
    QTemporaryDir dir;
    ApiRequestDefinition::Fields f = fields("PUT", "/");
    f.bodyMode = ApiBodyModes::File;
    f.filePath = writeFile(dir, QStringLiteral("a.txt"), "content");
    // Every worker is busy: the read has to wait for one while the event loop goes on.
    QThreadPool* pool = QThreadPool::globalInstance();
    // Shared ownership, because the blocked workers use the semaphore from their own threads and
    // each job keeps it alive through its own copy.
    auto gate = std::make_shared<QSemaphore>();
    const int workers = pool->maxThreadCount();
    // One blocking job per thread leaves no worker free, so a read handed to the pool has to
    // queue.
    for (int i = 0; i < workers; ++i) {
        pool->start([gate] { gate->acquire(); });
    }
    std::optional<RequestBodyPayload> result;
    // The lambda is a coroutine and its closure is a temporary, so captures would be gone after
    // the first suspension. Parameters live in the coroutine frame, which is why the request and
    // the output pointer are passed as arguments.
    auto task = [](ApiRequestDefinition r, std::optional<RequestBodyPayload>* out) -> QCoro::Task<> {
        QCoro::Task<RequestBodyPayload> building =
            RequestRunnerService::buildBodyBytes(std::move(r), QString());
        *out = co_await std::move(building);
    }(ApiRequestDefinition(f), &result);
    // Counts timer events as proof that the event loop keeps turning while the read is waiting.
    int turns = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&turns] { ++turns; });
    tick.start(5);
    waitUntil([&] { return turns >= 5; });
    // Still empty after five ticks: the read is waiting for a worker and was not done on this
    // thread.
    EXPECT_FALSE(result);
    // One permit for each blocked job, after which the queued read gets its turn.
    gate->release(workers);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->bytes, "content");
    // Lets the jobs finish so that the next test finds the global pool idle.
    pool->waitForDone();
}

TEST(RequestConstruction, LocalFilesASendReads) {
    QTemporaryDir dir;
    const QString a = writeFile(dir, QStringLiteral("a.bin"), "12345");
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    ApiRequestDefinition::Fields f = fields("POST", "/");
    f.bodyMode = ApiBodyModes::FormData;
    f.filePath = a; // not used in this mode
    // File fields with a path are listed whether or not the file exists. "three" has no path, and
    // "text" has one but is not a file field, so two entries remain.
    f.bodyFields = {fileField("one", a), fileField("two", missing), fileField("three", {}),
                    ApiBodyFieldDefinition({.name = "text", .filePath = a})};
    const QList<RequestLocalFile> formFiles = RequestRunnerService::localFilesToRead(ApiRequestDefinition(f));
    ASSERT_EQ(formFiles.size(), 2);
    EXPECT_EQ(formFiles[0].path, a);
    EXPECT_EQ(formFiles[0].fieldName, QStringLiteral("one"));
    EXPECT_EQ(formFiles[0].size, 5);
    EXPECT_EQ(formFiles[1].fieldName, QStringLiteral("two"));
    // The size is optional: 5 for the existing file and unset for the missing one, which therefore
    // differs from a file of zero bytes.
    EXPECT_FALSE(formFiles[1].size);

    f.bodyMode = ApiBodyModes::File;
    const QList<RequestLocalFile> bodyFile = RequestRunnerService::localFilesToRead(ApiRequestDefinition(f));
    ASSERT_EQ(bodyFile.size(), 1);
    EXPECT_EQ(bodyFile[0].path, a);
    // In file mode the file is the whole body, so there is no field to name. The file fields still
    // present in f are ignored.
    EXPECT_TRUE(bodyFile[0].fieldName.isEmpty());
    for (const QString& mode : {ApiBodyModes::Json, ApiBodyModes::None, ApiBodyModes::UrlEncoded}) {
        f.bodyMode = mode;
        EXPECT_TRUE(RequestRunnerService::localFilesToRead(ApiRequestDefinition(f)).isEmpty());
    }
}

// The multipart and form bodies as a real parser reads them (the fetch implementation of Node).
TEST_F(RequestBody, RealParsersReadTheBodies) {
    QTemporaryDir dir;
    ApiRequestDefinition::Fields f = fields("POST", "/");
    f.bodyMode = ApiBodyModes::FormData;
    f.bodyFields = {fileField("upload", writeFile(dir, QStringLiteral("notes.txt"), "line 1\r\nline 2"))};
    const RequestBodyPayload multipart = body(f, QStringLiteral("a=1\na=two words\nимя=значение"));
    f.bodyMode = ApiBodyModes::UrlEncoded;
    const RequestBodyPayload form = body(f, QStringLiteral("q=a b&c\nx=100%\nq=last"));
    // The payloads go through files so that the parser gets the exact bytes, including CRLF.
    writeFile(dir, QStringLiteral("multipart.bin"), multipart.bytes);
    writeFile(dir, QStringLiteral("form.bin"), form.bytes);
    // With -e there is no script path in process.argv, so slice(1) starts at the first argument:
    // the directory, then the content type. File parts are printed as name, file name, type and
    // text, plain values as name and value.
    const QString script = QStringLiteral(R"(
const fs = require('fs');
const [dir, type] = process.argv.slice(1);
(async () => {
  const data = await new Response(fs.readFileSync(dir + '/multipart.bin'), { headers: { 'content-type': type } }).formData();
  const parts = [];
  for (const [name, value] of data) parts.push(typeof value === 'string' ? [name, value] : [name, value.name, value.type, await value.text()]);
  const form = [...new URLSearchParams(fs.readFileSync(dir + '/form.bin', 'latin1'))];
  console.log(JSON.stringify({ parts, form }));
})().catch((e) => { console.error(e); process.exit(1); });
)");
    QProcess node;
    // The content type has to be passed along because it holds the boundary, without which the
    // multipart body cannot be split.
    node.start(QStringLiteral("node"), {QStringLiteral("-e"), script, dir.path(), *multipart.contentType});
    // Needs node on the search path: if it cannot be started, waitForFinished returns false and
    // the test fails here.
    ASSERT_TRUE(node.waitForFinished(30000));
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    // Both sides are parsed, so formatting does not matter. The value 100% returns intact because
    // its percent sign was encoded, and q has the last of its two values at the first position.
    EXPECT_EQ(parseJson(node.readAllStandardOutput().trimmed().toStdString()),
              parseJson(std::string_view(R"({"parts":[["a","1"],["a","two words"],["имя","значение"],)"
                                         R"(["upload","notes.txt","text/plain","line 1\r\nline 2"]],)"
                                         R"("form":[["q","last"],["x","100%"]]})")));
}

} // namespace
