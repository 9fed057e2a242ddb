/*
 * Derives the wall readings of a clock from its one virtual microsecond reading, and supplies the
 * clock that reads the operating system through std::chrono.
 */
#include "platform/time/clock.h"

namespace velmora {

namespace {

class SystemClock : public Clock {
public:
    qint64 wallMicros() const override {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    }
    std::chrono::microseconds steady() const override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

} // namespace

qint64 Clock::wallMs() const {
    const qint64 micros = wallMicros();
    // Division truncates toward zero, so a negative count is rounded up as a magnitude and then
    // negated: -1500 gives -((1500 + 999) / 1000) = -2, where -1500 / 1000 would give -1.
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

QDateTime Clock::wallTime() const {
    return QDateTime::fromMSecsSinceEpoch(wallMs());
}

std::chrono::system_clock::time_point Clock::wallTimePoint() const {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::microseconds(wallMicros())));
}

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

} // namespace velmora
