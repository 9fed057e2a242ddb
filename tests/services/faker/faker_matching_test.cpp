/*
 * Checks which route answers a method and path, and which parameters the path yields. matchPath is
 * tried alone on single pairs, then match and handle run against whole projects held by
 * EngineHolder. The tests edit h.project directly between lookups, and the engine must see each
 * edit at the next one. Among the enabled routes that match, the earliest wins, and ungrouped
 * routes come before grouped ones.
 */
#include "services/faker/faker_engine.h"

#include "faker_test_support.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Paths are split into segments before decoding, so a%2Fb fills one parameter with a/b. A plus
// sign stays a plus, since only percent escapes are decoded. The query and a trailing slash are
// ignored, but an empty segment can't fill a parameter, so /users// doesn't match. Literal
// segments are compared as received, case included, and a name used twice keeps the later value.
TEST(FakerMatching, PathsAgainstRoutes) {
    const struct {
        const char* route;
        const char* request;
        const char* params; // "name=value;..." or "none"
    } cases[] = {
        {"/users/{id}", "/users/42", "id=42"},
        {"/users/{id}", "/users/42/", "id=42"},
        {"/users/{id}", "/users", "none"},
        {"/users/{id}", "/users//", "none"},
        {"/users/{id}", "/users/a%20b", "id=a b"},
        {"/users/{id}", "/users/a+b", "id=a+b"},
        {"/users/{id}", "/users/a%2Fb", "id=a/b"},
        {"/users/{id}", "/users/%D0%B6", "id=ж"},
        {"/users/{id}", "/Users/42", "none"},
        {"/users/{id}", "/users/42?x=1", "id=42"},
        {"users/{id}/", "/users/7", "id=7"},
        {"/", "/", ""},
        {"/", "", ""},
        {"/", "/?a=1", ""},
        {"/", "//", ""},
        {"/", "/a", "none"},
        {"/a//b", "/a//b", ""},
        {"/a/{}", "/a/x", "=x"},
        {"/file-{id}.json", "/file-{id}.json", ""},
        {"/file-{id}.json", "/file-1.json", "none"},
        {"/a/{x}/{x}", "/a/1/2", "x=2"},
        {"/caf%C3%A9", "/caf%C3%A9", ""},
        {"/café", "/caf%C3%A9", "none"},
        {"/a/{x}/b/{y}", "/a/1/b/2", "x=1;y=2"},
    };
    for (const auto& c : cases) {
        const auto params = FakerEngine::matchPath(QString::fromUtf8(c.route), QString::fromUtf8(c.request));
        QString got = QStringLiteral("none");
        // A match without parameters gives an empty text, while no match leaves "none", so the two
        // outcomes stay distinct.
        if (params) {
            QStringList parts;
            for (const auto& [k, v] : *params) {
                parts.append(k + u'=' + v);
            }
            got = parts.join(u';');
        }
        EXPECT_EQ(got, QString::fromUtf8(c.params)) << c.route << " <- " << c.request;
    }
}

// A parameter must decode to valid UTF-8, and failure is an error rather than a mismatch. The byte
// FF never occurs in UTF-8, and C0 AF is an overlong form of the slash, which the encoding
// forbids.
TEST(FakerMatching, SegmentsThatAreNotUtf8Fail) {
    EXPECT_THROW(FakerEngine::matchPath(QStringLiteral("/users/{id}"), QStringLiteral("/users/%FF")),
                 FakerEngineError);
    EXPECT_THROW(FakerEngine::matchPath(QStringLiteral("/users/{id}"), QStringLiteral("/users/%C0%AF")),
                 FakerEngineError);
    // A literal segment is compared as received, so it never needs decoding.
    EXPECT_FALSE(FakerEngine::matchPath(QStringLiteral("/users/me"), QStringLiteral("/users/%FF")));
}

// Methods compare without regard to case on both sides, and ALL accepts even an unknown one such
// as purge. A GET route doesn't answer HEAD.
TEST(FakerMatching, RouteOrderMethodsAndDisabledRoutes) {
    EngineHolder h;
    FakerRoute grouped = route("GET", "/a/{id}");
    grouped.name = QStringLiteral("grouped");
    FakerRoute ungrouped = route("get", "/a/{x}");
    ungrouped.name = QStringLiteral("ungrouped");
    FakerRoute off = route("POST", "/a/1");
    off.enabled = false;
    FakerRoute all = route("ALL", "/any");
    h.project.groups = {FakerGroup(QStringLiteral("g"), {}, {grouped})};
    h.project.routes = {off, ungrouped, all};

    // Both routes match /a/1, and the ungrouped one wins although the project's groups were filled
    // first.
    EXPECT_EQ(h.engine.match(QStringLiteral("GET"), QStringLiteral("/a/1"))->route.name,
              QStringLiteral("ungrouped"));
    EXPECT_FALSE(h.engine.match(QStringLiteral("POST"), QStringLiteral("/a/1")));
    EXPECT_FALSE(h.engine.match(QStringLiteral("HEAD"), QStringLiteral("/a/1")));
    for (const char* m : {"GET", "OPTIONS", "HEAD", "PATCH", "purge"}) {
        EXPECT_TRUE(h.engine.match(QString::fromUtf8(m), QStringLiteral("/any"))) << m;
    }
    // Index 1 is the ungrouped route; with it gone, the same path falls to the grouped one.
    h.project.routes.removeAt(1);
    EXPECT_EQ(h.engine.match(QStringLiteral("get"), QStringLiteral("/a/1"))->route.name,
              QStringLiteral("grouped"));
}

// The first route tries to decode %FF for its parameter and throws before the second is reached,
// though that one matches the raw text exactly.
TEST(FakerMatching, AnInvalidSegmentFailsEvenWhenALaterRouteMatches) {
    EngineHolder h;
    h.project.routes = {route("GET", "/users/{id}"), route("GET", "/users/%FF")};
    EXPECT_THROW(h.engine.handle(request("GET", "/users/%FF")), FakerEngineError);
}

// Routes are looked up by method, length and first segment; the earliest route that matches still
// answers, whichever of those lists it sits in.
TEST(FakerMatching, TheRouteIndexKeepsRouteOrder) {
    EngineHolder h;
    const auto named = [](const char* method, const char* path, const char* name) {
        FakerRoute r = route(method, path);
        r.name = QString::fromUtf8(name);
        return r;
    };
    // Order beats precision: GET /users/7 goes to kind-id, which stands before user, even though
    // user names the first segment literally. POST /users/me goes to any-me for the same reason,
    // ahead of post-user.
    h.project.routes = {named("GET", "/users/me", "me"),
                        named("ALL", "/{any}/me", "any-me"),
                        named("GET", "/{kind}/{id}", "kind-id"),
                        named("GET", "/users/{id}", "user"),
                        named("ALL", "/", "root"),
                        named("POST", "/users/{id}", "post-user")};
    h.project.groups = {FakerGroup(QStringLiteral("g"), {}, {named("GET", "/users/{id}/posts", "posts")})};
    const struct {
        const char* method;
        const char* path;
        const char* name; // nullptr: no route
    } cases[] = {
        {"GET", "/users/me", "me"},
        {"POST", "/users/me", "any-me"},
        {"GET", "/things/me", "any-me"},
        {"GET", "/users/7", "kind-id"},
        {"POST", "/users/7", "post-user"},
        {"DELETE", "/users/7", nullptr},
        {"GET", "/", "root"},
        {"PUT", "", "root"},
        {"get", "/users/7/posts/", "posts"},
        {"GET", "/users/7/posts/x", nullptr},
    };
    for (const auto& c : cases) {
        const auto found = h.engine.match(QString::fromUtf8(c.method), QString::fromUtf8(c.path));
        EXPECT_EQ(found ? found->route.name.toStdString() : std::string("none"),
                  c.name != nullptr ? std::string(c.name) : std::string("none"))
            << c.method << ' ' << c.path;
    }
    // Edits in place reach the index at the next lookup.
    h.project.routes[0].enabled = false;
    // With the first route disabled, the next match in order takes over.
    EXPECT_EQ(h.engine.match(QStringLiteral("GET"), QStringLiteral("/users/me"))->route.name,
              QStringLiteral("any-me"));
    // Only the path text changes here and the number of routes stays the same, so an index that
    // watched the count alone would go stale.
    h.project.groups[0].routes[0].path = QStringLiteral("/u/{id}/posts");
    EXPECT_EQ(h.engine.match(QStringLiteral("GET"), QStringLiteral("/u/7/posts"))->route.name,
              QStringLiteral("posts"));
}

TEST(FakerMatching, ManyRoutesAndOverlongPaths) {
    EngineHolder h;
    for (int i = 0; i < 10000; ++i) {
        // Each route has its own first segment, so a lookup for /r9999 has exactly one candidate
        // among the ten thousand.
        h.project.routes.append(route("GET", QByteArray("/r" + QByteArray::number(i) + "/{id}").constData()));
    }
    FakerRoute huge = route("GET", "/x");
    // Over four million characters, well past the limit, and placed first so that it precedes
    // every other route.
    huge.path = QStringLiteral("/x/") + QString(4 * 1024 * 1024, u'a');
    h.project.routes.prepend(huge);
    FakerRoute longest = route("GET", "/y");
    // The prefix /y/ takes three characters, so the whole path is exactly kMaxRoutePathLength
    // long, the largest that still matches.
    longest.path = QStringLiteral("/y/") + QString(FakerEngine::kMaxRoutePathLength - 3, u'b');
    h.project.routes.append(longest);
    // How fast a lookup is among many routes is the mock server bench's to say; here only what
    // it finds.
    for (int i = 0; i < 1000; ++i) {
        const auto found =
            h.engine.match(QStringLiteral("GET"), QStringLiteral("/r9999/") + QString::number(i));
        // ASSERT rather than EXPECT, because the next line reads through the result.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->route.path, QStringLiteral("/r9999/{id}"));
    }
    EXPECT_FALSE(h.engine.match(QStringLiteral("GET"), huge.path)) << "past the cap a path never matches";
    EXPECT_TRUE(h.engine.match(QStringLiteral("GET"), longest.path)) << "the cap itself matches";
}

} // namespace
