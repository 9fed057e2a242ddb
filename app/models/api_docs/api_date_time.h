#pragma once
// A date-time of the documentation model: wall-clock fields to the microsecond and whether they
// are local time or UTC. QDateTime keeps only milliseconds and would change the stored text on a
// read-write cycle (the cloud sync hashes that text), so the fields are kept as read.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

class ApiDateTime {
public:
    static constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

    ApiDateTime() = default;
    // microsOfDay in [0, kMicrosPerDay); a value outside is carried into the date.
    ApiDateTime(QDate date, qint64 microsOfDay, bool utc);

    static ApiDateTime fromEpochMicros(qint64 micros, bool utc);
    // The model clock's current time as local wall-clock time.
    static ApiDateTime nowLocal();
    // ISO 8601 date or date-time: "2025-03-01", "2025-03-01T14:05:09.123456", "20250301T140509",
    // "2025-03-01 14:05Z", "2025-03-01T14:05:09+03:00". A zone designator gives UTC; none, local.
    static std::optional<ApiDateTime> parse(QStringView text);

    // "2025-03-01T14:05:09.123" or ".123456" when the microseconds are not zero; "Z" after UTC.
    QString toIsoString() const;

    bool isValid() const { return m_date.isValid(); }
    bool isUtc() const { return m_utc; }
    QDate date() const { return m_date; }
    qint64 microsOfDay() const { return m_microsOfDay; }
    int hour() const { return static_cast<int>(m_microsOfDay / 3'600'000'000LL); }
    int minute() const { return static_cast<int>(m_microsOfDay / 60'000'000LL % 60); }
    int second() const { return static_cast<int>(m_microsOfDay / 1'000'000 % 60); }
    int microsecond() const { return static_cast<int>(m_microsOfDay % 1'000'000); }

    // Milliseconds precision, in the matching time spec.
    QDateTime toQDateTime() const;
    qint64 toEpochMicros() const;

    friend bool operator==(const ApiDateTime&, const ApiDateTime&) = default;

private:
    QDate m_date;
    qint64 m_microsOfDay = 0;
    bool m_utc = false;
};

} // namespace velmora
