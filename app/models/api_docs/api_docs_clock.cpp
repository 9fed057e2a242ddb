#include "models/api_docs/api_docs_clock.h"

#include <atomic>
#include <chrono>

namespace velmora {

namespace {

std::function<qint64()>& testClock() {
    static std::function<qint64()> clock;
    return clock;
}

std::atomic<qint64> lastHandedOut{0};

} // namespace

qint64 apiDocsNowMicros() {
    if (const auto& clock = testClock()) {
        return clock();
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

void setApiDocsClockForTesting(std::function<qint64()> clock) {
    testClock() = std::move(clock);
}

qint64 nextApiDocsMicros() {
    const qint64 now = apiDocsNowMicros();
    qint64 last = lastHandedOut.load(std::memory_order_relaxed);
    qint64 next = 0;
    do {
        next = now > last ? now : last + 1;
    } while (!lastHandedOut.compare_exchange_weak(last, next, std::memory_order_relaxed));
    return next;
}

QString nextApiDocsId(const QString& prefix) {
    return QString::number(nextApiDocsMicros()) + QLatin1Char('_') + prefix;
}

QString nextApiDocsBareId() {
    return QString::number(nextApiDocsMicros());
}

} // namespace velmora
