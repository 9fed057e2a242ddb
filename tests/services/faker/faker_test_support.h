#pragma once
// Small builders for the mock engine's tests: requests, rules and seeded contexts.

#include "platform/time/manual_clock.h"
#include "services/faker/faker_context.h"

#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace velmora::test {

// 2024-03-10T12:00:00.123456Z: a clock with microseconds, like the real one.
inline constexpr qint64 kTestNow = 1710072000123456LL;
inline const ManualClock kTestClock{kTestNow};

inline FakerFieldRule rule(const char* name, const char* type) {
    return FakerFieldRule(QString::fromUtf8(name), QString::fromUtf8(type));
}

// An array of rows arrays of columns values of the type.
inline FakerFieldRule grid(const char* name, int rows, int columns, const char* type) {
    FakerFieldRule row = rule("row", "array");
    row.count = QString::number(columns);
    row.items = rule("cell", type);
    FakerFieldRule outer = rule(name, "array");
    outer.count = QString::number(rows);
    outer.items = row;
    return outer;
}

struct ContextHolder {
    FakerRequestData request;
    std::unique_ptr<FakerEvalContext> ctx;

    explicit ContextHolder(FakerRequestData r = {}, OrderedStringMap params = {}, quint64 seed = 1)
        : request(std::move(r)),
          ctx(std::make_unique<FakerEvalContext>(std::move(params), request, RandomSource(seed),
                                                 FakeData(RandomSource(seed + 1)), kTestClock)) {}
    FakerEvalContext& operator*() { return *ctx; }
    FakerEvalContext* operator->() { return ctx.get(); }
};

} // namespace velmora::test

#include "services/faker/faker_engine.h"

#include <gtest/gtest.h>

namespace velmora::test {

inline FakerRoute route(const char* method, const char* path) {
    return FakerRoute(QString::fromUtf8(method), QStringLiteral("r"), QString::fromUtf8(path));
}

inline FakerRequestData request(const char* method, const char* target, FakerValue body = {}) {
    FakerRequestData r;
    r.method = QString::fromUtf8(method);
    r.url = QString::fromUtf8(target);
    const qsizetype q = r.url.indexOf(u'?');
    r.path = q < 0 ? r.url : r.url.left(q);
    if (q >= 0) {
        for (const auto& part : r.url.mid(q + 1).split(u'&')) {
            const qsizetype eq = part.indexOf(u'=');
            r.query.set(eq < 0 ? part : part.left(eq), eq < 0 ? QString() : part.mid(eq + 1));
        }
    }
    r.body = std::move(body);
    return r;
}

inline FakerValue jsonBody(const char* text) {
    return FakerValue(parseJson(std::string_view(text)));
}

// An engine over a fixed project with seeded randomness and the test clock.
struct EngineHolder {
    FakerProject project;
    quint64 nextSeed = 1;
    FakerEngine engine{[this] { return project; }, [this] { return nextSeed++; }, kTestClock};
};

// The issues validation finds for the request, as "location|field|message" lines in the order
// found.
inline QStringList issuesOf(EngineHolder& h, const FakerRequestData& req) {
    const auto m = h.engine.match(req.method, req.path);
    EXPECT_TRUE(m) << req.url.toStdString();
    if (!m) {
        return {};
    }
    ContextHolder ctx(req, m->pathParams);
    QStringList out;
    for (const auto& i : h.engine.validate(*m->plan, req, m->pathParams, *ctx)) {
        out.append(i.location + u'|' + i.field + u'|' + i.message);
    }
    return out;
}

} // namespace velmora::test
