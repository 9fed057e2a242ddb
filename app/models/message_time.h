#pragma once
// Time rules of log messages: how a "timestamp" member becomes milliseconds since the epoch and
// the short time label of the console. Both take a reading of the clock and the zone, so tests
// are exact.

#include "platform/json/json.h"
#include "platform/time/clock.h"

#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace velmora {

// The current time, read once for a batch of rules, and the zone they work in.
struct TimeReading {
    qint64 nowMs = 0;
    // None: the system's zone, looked up only when a rule needs it (the look-up is slow).
    std::optional<QTimeZone> zone;

    // The clock at the moment of the call, in the system's zone.
    static TimeReading of(const Clock& clock = Clock::system());
    QTimeZone zoneOrSystem() const;
};

// Integers as they are, reals cut toward zero, texts holding an integer or an ISO 8601 date or
// date-time; anything else (and anything unreadable) is the clock's current time.
qint64 readTimestamp(const Json& value, const TimeReading& clock);

// A date ("2024-01-02") or a date and a time joined by "T" or a blank, with optional fractions
// and an optional "Z" or numeric offset; without a zone the time is in the given zone.
std::optional<qint64> parseIsoDateTime(QStringView text, const QTimeZone& zone);

// "HH:MM:SS" for a moment of the clock's current local day, else "d.M.yyyy HH:MM".
QString formatTimeLabel(qint64 timestampMs, const TimeReading& clock);

} // namespace velmora
