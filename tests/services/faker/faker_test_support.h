#pragma once
// Small builders for the mock engine's tests: requests, rules and seeded contexts.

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

inline FakerFieldRule rule(const char* name, const char* type) {
    return FakerFieldRule(QString::fromUtf8(name), QString::fromUtf8(type));
}

struct ContextHolder {
    FakerRequestData request;
    std::unique_ptr<FakerEvalContext> ctx;

    explicit ContextHolder(FakerRequestData r = {}, FakerStringMap params = {}, quint64 seed = 1)
        : request(std::move(r)),
          ctx(std::make_unique<FakerEvalContext>(std::move(params), request, RandomSource(seed),
                                                 FakeData(RandomSource(seed + 1)), [] { return kTestNow; })) {
    }
    FakerEvalContext& operator*() { return *ctx; }
    FakerEvalContext* operator->() { return ctx.get(); }
};

} // namespace velmora::test
