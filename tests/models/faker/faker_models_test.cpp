/*
 * Checks that faker projects, routes and field rules survive the trip from JSON text to model and
 * back, and which defaults stand in for missing or mistyped members. The small read helpers join
 * parseJson and fromJson, so a test starts from a literal; the golden tests start from fixture
 * files and compare the written text exactly. The later tests leave JSON aside and cover
 * independent copies, the order of allRoutes, parameter names in paths and the form of new ids.
 */
#include "models/faker/faker_models.h"

#include "platform/time/manual_clock.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The directory macro has to be a string literal, since it is joined to "/faker/" at compile time.
// The file is opened without text mode, so line ends reach the comparison untranslated. A failed
// open marks the test as failed but does not stop it, because the fatal ASSERT macros cannot be
// used in a function that returns a value.
std::string readFixture(const char* name) {
    QFile f(QStringLiteral(VELMORA_FIXTURES_DIR "/faker/") + QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll().toStdString();
}

FakerProject read(const char* json) {
    return FakerProject::fromJson(parseJson(std::string_view(json)));
}
FakerRoute readRoute(const char* json) {
    return FakerRoute::fromJson(parseJson(std::string_view(json)));
}
FakerFieldRule readRule(const char* json) {
    return FakerFieldRule::fromJson(parseJson(std::string_view(json)));
}

// Member order, spacing and number forms all count here, so a fixture edited by hand must keep
// exactly the layout writeJson produces.
TEST(FakerModelJson, GoldenFilesRoundTripByteForByte) {
    for (const char* name : {"project_full.json"}) {
        const std::string text = readFixture(name);
        EXPECT_EQ(writeJson(FakerProject::fromJson(parseJson(text)).toJson()), text) << name;
    }
    const std::string route = readFixture("route_new.json");
    EXPECT_EQ(writeJson(FakerRoute::fromJson(parseJson(route)).toJson()), route);
}

// Ties the constructor to the same fixture the golden test reads. The id is passed in because a
// generated one contains the current time and could not match a fixed file.
TEST(FakerModelJson, NewRouteIsWrittenWithOnlyItsDefaults) {
    FakerRoute route(QStringLiteral("GET"), QStringLiteral("Новый роут"), QStringLiteral("/new"),
                     QStringLiteral("1700000000000001_0"));
    EXPECT_EQ(writeJson(route.toJson()), readFixture("route_new.json"));
}

// Defaults are written out, not left off: an empty input comes back with its schema version, name,
// port and both empty lists.
TEST(FakerModelJson, EmptyObjectReadsAsTheDefaultProject) {
    const FakerProject p = read("{}");
    EXPECT_EQ(p.name, QStringLiteral("Мой фейкер"));
    EXPECT_EQ(p.port, 3000);
    EXPECT_TRUE(p.groups.isEmpty());
    EXPECT_TRUE(p.routes.isEmpty());
    EXPECT_EQ(writeJson(p.toJson()),
              R"({"schemaVersion":1,"name":"Мой фейкер","port":3000,"routes":[],"groups":[]})");
}

// A number is cut toward zero, while a text must be a whole integer, with blanks around it, a sign
// and a 0x prefix allowed. " 0x1F90 " is 4096 + 3840 + 144 = 8080, but "12.5" falls back to 3000.
// The last text that fits is 9223372036854775807, the signed 64-bit maximum; one more gives the
// default.
TEST(FakerModelJson, PortIsReadLikeAnInteger) {
    const struct {
        const char* port;
        qint64 expected;
    } cases[] = {
        {R"("8080")", 8080},
        {"8080.9", 8080},
        {R"(" 0x1F90 ")", 8080},
        {R"("abc")", 3000},
        {"true", 3000},
        {"null", 3000},
        {R"("12.5")", 3000},
        {R"("+42")", 42},
        {R"("-0x10")", -16},
        {"-7.9", -7},
        {"1e30", 3000},
        {"18446744073709551615", 3000},
        {R"("9223372036854775807")", 9223372036854775807},
        {R"("9223372036854775808")", 3000},
        {R"("")", 3000},
        {R"("0x")", 3000},
        {"[1]", 3000},
    };
    for (const auto& c : cases) {
        // The port is spliced in as raw JSON, so the quotes inside a table entry decide whether
        // the reader sees a text or a number.
        const std::string json = std::string(R"({"port":)") + c.port + "}";
        EXPECT_EQ(read(json.c_str()).port, c.expected) << c.port;
    }
}

// One bad member does not spoil the route: each takes its own default. The 0 for enabled is not a
// boolean, so the route stays enabled, and a response that is no object leaves every response
// member at its default. In lists, entries that are not objects drop out, so three query arguments
// become one.
TEST(FakerModelJson, RouteMembersOfWrongTypesTakeTheirDefaults) {
    const FakerRoute r = readRoute(R"({"method":"post","enabled":0,"response":"x","validation":[1],
        "requestRequired":1,"pathParams":{"a":1},"queryArgs":[1,"x",{"name":"q"}]})");
    EXPECT_EQ(r.method, QStringLiteral("POST"));
    EXPECT_TRUE(r.enabled);
    EXPECT_FALSE(r.requestRequired);
    EXPECT_EQ(r.name, QStringLiteral("Роут"));
    EXPECT_EQ(r.path, QStringLiteral("/"));
    EXPECT_EQ(r.validationCode, 400);
    EXPECT_EQ(r.validationMessage, QStringLiteral("Validation failed"));
    EXPECT_EQ(r.responseType, QStringLiteral("json"));
    EXPECT_EQ(r.responseCode, 200);
    EXPECT_FALSE(r.responseDelayMs);
    EXPECT_TRUE(r.responseHeaders.isEmpty());
    EXPECT_FALSE(r.responseBody);
    EXPECT_FALSE(r.responseTemplate);
    EXPECT_TRUE(r.responseFields.isEmpty());
    EXPECT_TRUE(r.pathParams.isEmpty());
    // Fatal on purpose: the next line indexes the list and would read past its end if it were
    // empty.
    ASSERT_EQ(r.queryArgs.size(), 1);
    EXPECT_EQ(r.queryArgs[0].name, QStringLiteral("q"));
    // The double negative expects true: null counts as absent and gives the default, unlike the
    // real false below.
    EXPECT_FALSE(readRoute(R"({"enabled":null})").enabled == false);
    EXPECT_FALSE(readRoute(R"({"enabled":false})").enabled);
}

// Rule limits are kept as texts, so 5 and 5.0 stay distinct, and a limit given as a number is
// written back in quotes. Enum entries follow the same rule, with null becoming the text "null".
TEST(FakerModelJson, RuleTextsKeepTheTextFormOfNumbers) {
    EXPECT_EQ(readRule(R"({"min":5})").min, QStringLiteral("5"));
    EXPECT_EQ(readRule(R"({"min":5.0})").min, QStringLiteral("5.0"));
    EXPECT_EQ(writeJson(readRule(R"({"min":5})").toJson()), R"({"name":"","type":"string","min":"5"})");
    const FakerFieldRule e = readRule(R"({"enum":[1,true,null,2.5]})");
    EXPECT_EQ(e.enumValues, (QList<QString>{"1", "true", "null", "2.5"}));
    EXPECT_TRUE(readRule(R"({"enum":"a"})").enumValues.isEmpty());
    // An empty enum is left out of the written rule, so reading and writing this input does not
    // reproduce it.
    EXPECT_EQ(writeJson(readRule(R"({"name":"x","enum":[]})").toJson()), R"({"name":"x","type":"string"})");
    EXPECT_FALSE(readRule(R"({"items":"x"})").items);
    EXPECT_EQ(readRule(R"({"length":"0x10"})").length, 16);
}

TEST(FakerModelJson, HeaderValuesAreReadAsTexts) {
    const FakerRoute r = readRoute(R"({"response":{"headers":{"X-Count":3,"X-Real":2.0,"X-Null":null}}})");
    EXPECT_EQ(r.responseHeaders.value(QStringLiteral("X-Count")), QStringLiteral("3"));
    EXPECT_EQ(r.responseHeaders.value(QStringLiteral("X-Real")), QStringLiteral("2.0"));
    EXPECT_EQ(r.responseHeaders.value(QStringLiteral("X-Null")), QStringLiteral("null"));
}

// An empty object is still a route and gets every default, while the numbers 1 and 2 are dropped.
TEST(FakerModelJson, RoutesSkipNonObjectsAndMissingIdsAreMade) {
    const FakerProject p = read(R"({"routes":[1,{"path":"/only"}],"groups":[2,{"routes":[{}]}]})");
    ASSERT_EQ(p.routes.size(), 1);
    EXPECT_EQ(p.routes[0].path, QStringLiteral("/only"));
    EXPECT_EQ(p.routes[0].method, QStringLiteral("GET"));
    EXPECT_EQ(p.routes[0].name, QStringLiteral("Роут"));
    // The underscore separates the two parts that fakerNewId puts into an id, so its presence
    // shows that one was generated.
    EXPECT_TRUE(p.routes[0].id.contains(u'_'));
    ASSERT_EQ(p.groups.size(), 1);
    EXPECT_EQ(p.groups[0].name, QStringLiteral("Группа"));
    EXPECT_FALSE(p.groups[0].id.isEmpty());
    EXPECT_EQ(p.groups[0].routes.size(), 1);
}

// The nested rule has both children and items, the two places where a shallow copy would let an
// edit reach the source.
TEST(FakerModel, CopiesAreDeep) {
    FakerRoute source(QStringLiteral("GET"), QStringLiteral("a"), QStringLiteral("/a"));
    FakerFieldRule obj(QStringLiteral("user"), QStringLiteral("object"));
    obj.children.append(FakerFieldRule(QStringLiteral("email"), QStringLiteral("email")));
    obj.items = FakerFieldRule(QStringLiteral("item"));
    source.responseFields.append(obj);
    source.responseHeaders.set(QStringLiteral("X-A"), QStringLiteral("1"));

    // A copy keeps the id, so it stands for the same route and not for a new one.
    FakerRoute copy = source.copy();
    EXPECT_EQ(copy.id, source.id);
    copy.responseFields[0].children[0].name = QStringLiteral("changed");
    copy.responseFields[0].items->type = QStringLiteral("uuid");
    copy.responseHeaders.set(QStringLiteral("X-A"), QStringLiteral("2"));
    EXPECT_EQ(source.responseFields[0].children[0].name, QStringLiteral("email"));
    EXPECT_EQ(source.responseFields[0].items->type, QStringLiteral("string"));
    EXPECT_EQ(source.responseHeaders.value(QStringLiteral("X-A")), QStringLiteral("1"));

    // A project copy is a snapshot: edits of the live project do not reach it.
    FakerProject live;
    live.routes.append(source);
    // Plain copy construction, not copy(), so this relies on the members of a project being
    // independent values as well.
    const FakerProject snapshot = live;
    live.routes[0].path = QStringLiteral("/b");
    live.routes[0].responseFields[0].name = QStringLiteral("x");
    EXPECT_EQ(snapshot.routes[0].path, QStringLiteral("/a"));
    EXPECT_EQ(snapshot.routes[0].responseFields[0].name, QStringLiteral("user"));
}

// Ungrouped routes come first, then each group's routes in group order. One-letter names let a
// single string, "ABCDE", prove the whole order.
TEST(FakerModel, AllRoutesListsUngroupedFirst) {
    auto route = [](const char* name) {
        return FakerRoute(QStringLiteral("GET"), QString::fromUtf8(name), "/");
    };
    FakerProject p;
    p.routes = {route("A"), route("B")};
    p.groups = {FakerGroup(QStringLiteral("G1"), {}, {route("C")}),
                FakerGroup(QStringLiteral("G2"), {}, {route("D"), route("E")})};
    QString names;
    for (const auto& r : p.allRoutes()) {
        names += r.name;
    }
    EXPECT_EQ(names, QStringLiteral("ABCDE"));
}

// A name is what stands between braces with no slash or further brace inside. Repeats are kept in
// path order, "{}" yields nothing, and "{{id}}" yields the inner "id".
TEST(FakerModel, PathParamNames) {
    const struct {
        const char* path;
        QList<QString> names;
    } cases[] = {
        {"/user/{id}", {"id"}},
        {"/a/{x}/b/{y}", {"x", "y"}},
        {"/a/{id}/{id}", {"id", "id"}},
        {"/a/{}", {}},
        {"/a/{x/y}", {}},
        {"/file-{id}.json", {"id"}},
        {"/{{id}}", {"id"}},
    };
    for (const auto& c : cases) {
        const FakerRoute r(QStringLiteral("GET"), QStringLiteral("r"), QString::fromUtf8(c.path));
        EXPECT_EQ(r.pathParamNames(), c.names) << c.path;
    }
}

TEST(FakerModel, NewIdsAreMicrosAndASmallNumber) {
    const ManualClock clock(1710072000123456LL);
    const QString id = fakerNewId(clock);
    const auto parts = id.split(u'_');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], QStringLiteral("1710072000123456"));
    // Without a clock argument the system's time is used. The bound has sixteen digits, so a time
    // in milliseconds, which has thirteen, would fail here.
    EXPECT_GT(fakerNewId().split(u'_')[0].toLongLong(), 1600000000000000LL) << "the system's clock";
    const int n = parts[1].toInt();
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 9998);
}

} // namespace
