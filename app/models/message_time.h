#pragma once
// Time rules of log messages: how a "timestamp" member becomes milliseconds since the epoch and
// the short time label of the console. Both take the clock and the zone, so tests are exact.

#include "platform/json/json.h"

#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace velmora {

struct WallClock {
    qint64 nowMs = 0;
    // None: the system's zone, looked up only when a rule needs it (the look-up is slow).
    std::optional<QTimeZone> zone;

    // The system clock at the moment of the call.
    static WallClock system();
    QTimeZone zoneOrSystem() const;
};

// Integers as they are, reals cut toward zero, texts holding an integer or an ISO 8601 date or
// date-time; anything else (and anything unreadable) is the clock's current time.
qint64 readTimestamp(const Json& value, const WallClock& clock);

// A date ("2024-01-02") or a date and a time joined by "T" or a blank, with optional fractions
// and an optional "Z" or numeric offset; without a zone the time is in the given zone.
std::optional<qint64> parseIsoDateTime(QStringView text, const QTimeZone& zone);

// "HH:MM:SS" for a moment of the clock's current local day, else "d.M.yyyy HH:MM".
QString formatTimeLabel(qint64 timestampMs, const WallClock& clock);

} // namespace velmora
