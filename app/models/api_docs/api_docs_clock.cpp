#include "models/api_docs/api_docs_clock.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <vector>

namespace velmora {

namespace {

// None: the system clock.
std::atomic<const Clock*> installedClock{nullptr};

std::atomic<qint64> lastHandedOut{0};

// Where the ids stood when each installed clock came, the innermost last: the ids a test makes
// count from its own clock's reading, whatever the tests before it made, and those made after it
// are past every one made before.
std::mutex clocksLock;
std::vector<qint64>& idsBeforeEachClock() {
    static std::vector<qint64> before;
    return before;
}

} // namespace

qint64 apiDocsNowMicros() {
    const Clock* clock = installedClock.load();
    return (clock ? *clock : Clock::system()).wallMicros();
}

ScopedApiDocsClock::ScopedApiDocsClock(const Clock& clock) : m_previous(installedClock.exchange(&clock)) {
    const std::lock_guard locked(clocksLock);
    idsBeforeEachClock().push_back(lastHandedOut.exchange(0));
}

ScopedApiDocsClock::~ScopedApiDocsClock() {
    installedClock = m_previous;
    const std::lock_guard locked(clocksLock);
    const qint64 before = idsBeforeEachClock().back();
    idsBeforeEachClock().pop_back();
    lastHandedOut = std::max(lastHandedOut.load(), before);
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
    // Made in one piece: an import makes one for every parameter, field and response.
    char digits[24];
    const char* const end = std::to_chars(digits, digits + sizeof digits, nextApiDocsMicros()).ptr;
    const auto length = static_cast<qsizetype>(end - digits);
    QString id(length + 1 + prefix.size(), Qt::Uninitialized);
    QChar* out = id.data();
    for (const char* p = digits; p < end; ++p) {
        *out++ = QLatin1Char(*p);
    }
    *out++ = QLatin1Char('_');
    std::copy(prefix.cbegin(), prefix.cend(), out);
    return id;
}

QString nextApiDocsBareId() {
    return QString::number(nextApiDocsMicros());
}

} // namespace velmora
