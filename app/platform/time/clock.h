#pragma once
// The time the program reads: wall time for what a user sees or stores, and a steady reading for
// how long something took. Code takes a Clock& (the system one unless told otherwise), so tests
// can hand it a ManualClock and know every reading.

#include <QDateTime>

#include <chrono>

namespace velmora {

class Clock {
public:
    virtual ~Clock() = default;

    // Microseconds since the epoch.
    virtual qint64 wallMicros() const = 0;
    // Only the difference of two readings means anything; it never goes back.
    virtual std::chrono::microseconds steady() const = 0;

    // Milliseconds since the epoch (rounded down, also before 1970).
    qint64 wallMs() const;
    // The wall time in the system's zone.
    QDateTime wallTime() const;
    std::chrono::system_clock::time_point wallTimePoint() const;

    // The operating system's clocks; safe from any thread.
    static Clock& system();
};

} // namespace velmora
