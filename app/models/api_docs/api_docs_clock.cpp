#include "models/api_docs/api_docs_clock.h"

#include <atomic>

namespace velmora {

namespace {

// None: the system clock.
std::atomic<const Clock*> installedClock{nullptr};

std::atomic<qint64> lastHandedOut{0};

} // namespace

qint64 apiDocsNowMicros() {
    const Clock* clock = installedClock.load();
    return (clock ? *clock : Clock::system()).wallMicros();
}

ScopedApiDocsClock::ScopedApiDocsClock(const Clock& clock) : m_previous(installedClock.exchange(&clock)) {}

ScopedApiDocsClock::~ScopedApiDocsClock() {
    installedClock = m_previous;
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
