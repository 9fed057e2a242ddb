// The problems a validation lists: however many a request has, the answer stays small, and the
// quick attempt pays for every value it checks.

#include "services/faker/faker_engine.h"

#include "faker_test_support.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// {"items": ["x", ...]}: n texts where the rule wants integers.
FakerValue wrongItems(int n) {
    Json items = Json::array();
    for (int i = 0; i < n; ++i) {
        items.push_back("x");
    }
    Json body = Json::object();
    body["items"] = std::move(items);
    return FakerValue(std::move(body));
}

FakerRoute itemsRoute() {
    FakerRoute r = route("POST", "/items/{id}");
    r.pathParams = {rule("id", "integer")};
    FakerFieldRule items = rule("items", "array");
    items.items = rule("item", "integer");
    r.requestFields = {items};
    return r;
}

// However many problems a request has, the list holds the first ones and, in their place after
// them, how many there were in all.
TEST(FakerIssueList, TheListHoldsTheFirstProblemsAndACount) {
    const QString wrong = QStringLiteral("неверный тип значения");
    const struct {
        const char* path;
        int items;
        int listed;
        const char* first;
        const char* last;
    } cases[] = {
        {"/items/1", 100, 100, "request.body|request.body.items[0]|неверный тип значения",
         "request.body|request.body.items[99]|неверный тип значения"},
        {"/items/1", 101, 101, "request.body|request.body.items[0]|неверный тип значения",
         "request.body|request.body.items[100]|Показаны первые 100 ошибок из 101"},
        {"/items/1", 5000, 101, "request.body|request.body.items[0]|неверный тип значения",
         "request.body|request.body.items[100]|Показаны первые 100 ошибок из 5000"},
        {"/items/x", 150, 101, "pathParams|pathParams.id|неверный тип значения",
         "request.body|request.body.items[99]|Показаны первые 100 ошибок из 151"},
    };
    for (const auto& c : cases) {
        EngineHolder h;
        h.project.routes = {itemsRoute()};
        const QStringList issues = issuesOf(h, request("POST", c.path, wrongItems(c.items)));
        ASSERT_EQ(issues.size(), c.listed) << c.path << " " << c.items;
        EXPECT_EQ(issues.first(), QString::fromUtf8(c.first)) << c.items;
        EXPECT_EQ(issues.last(), QString::fromUtf8(c.last)) << c.items;
        EXPECT_EQ(issues[c.listed - 2].section(u'|', 2), wrong) << "only the last one counts " << c.items;
    }
}

// A body of many items, wrong or right, or a problem with a long name, gives the capped answer.
TEST(FakerIssueList, ManyItemsOrLongProblemsGiveACappedAnswer) {
    FakerRoute longName = route("POST", "/long");
    FakerFieldRule named = rule("n", "integer");
    named.name = QString(300 * 1024, u'n');
    longName.requestFields = {named};
    const std::string longBody = R"({")" + std::string(300 * 1024, 'n') + R"(": "x"})";
    Json right = Json::array();
    for (int i = 0; i < 3000; ++i) {
        right.push_back(i);
    }
    const struct {
        const char* name;
        const char* path;
        FakerValue body;
        qint64 status;
    } cases[] = {
        {"few wrong items", "/items/1", wrongItems(20), 400},
        {"many wrong items", "/items/1", wrongItems(21841), 400},
        {"many right items", "/items/1", FakerValue(Json{{"items", right}}), 200},
        {"a long field name", "/long", jsonBody(longBody.c_str()), 400},
    };
    for (const auto& c : cases) {
        EngineHolder h;
        h.project.routes = {itemsRoute(), longName};
        const FakerEngine::Dispatch d = h.engine.dispatch(QStringLiteral("POST"), QString::fromUtf8(c.path));
        const FakerRequestData req = request("POST", c.path, c.body);
        const FakerEngineResult whole = h.engine.answer(d, req);
        EXPECT_EQ(whole.status, c.status) << c.name;
        EXPECT_LT(whole.body.size(), 400 * 1024) << c.name;
    }
}

} // namespace
