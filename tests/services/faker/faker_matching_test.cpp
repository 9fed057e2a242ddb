#include "services/faker/faker_engine.h"

#include "faker_test_support.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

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

TEST(FakerMatching, SegmentsThatAreNotUtf8Fail) {
    EXPECT_THROW(FakerEngine::matchPath(QStringLiteral("/users/{id}"), QStringLiteral("/users/%FF")),
                 FakerEngineError);
    EXPECT_THROW(FakerEngine::matchPath(QStringLiteral("/users/{id}"), QStringLiteral("/users/%C0%AF")),
                 FakerEngineError);
    // A literal segment is compared as received, so it never needs decoding.
    EXPECT_FALSE(FakerEngine::matchPath(QStringLiteral("/users/me"), QStringLiteral("/users/%FF")));
}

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

    EXPECT_EQ(h.engine.match(QStringLiteral("GET"), QStringLiteral("/a/1"))->route.name,
              QStringLiteral("ungrouped"));
    EXPECT_FALSE(h.engine.match(QStringLiteral("POST"), QStringLiteral("/a/1")));
    EXPECT_FALSE(h.engine.match(QStringLiteral("HEAD"), QStringLiteral("/a/1")));
    for (const char* m : {"GET", "OPTIONS", "HEAD", "PATCH", "purge"}) {
        EXPECT_TRUE(h.engine.match(QString::fromUtf8(m), QStringLiteral("/any"))) << m;
    }
    h.project.routes.removeAt(1);
    EXPECT_EQ(h.engine.match(QStringLiteral("get"), QStringLiteral("/a/1"))->route.name,
              QStringLiteral("grouped"));
}

TEST(FakerMatching, AnInvalidSegmentFailsEvenWhenALaterRouteMatches) {
    EngineHolder h;
    h.project.routes = {route("GET", "/users/{id}"), route("GET", "/users/%FF")};
    EXPECT_THROW(h.engine.handle(request("GET", "/users/%FF")), FakerEngineError);
}

} // namespace
