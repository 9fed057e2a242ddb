/*
 * Turns JSON values of many kinds into milliseconds since the epoch, and moments into short
 * labels. Both functions are handed a TimeReading, an instant with a time zone, so no result
 * depends on the clock or zone of the machine. When reading, the instant is the fallback and the
 * zone applies to texts that carry none. When labelling, the two together define which day is
 * today.
 */
#include "models/message_time.h"

#include <QDateTime>

#include <gtest/gtest.h>

using velmora::Json;
using velmora::TimeReading;

namespace {

// No readable case expects this value, so a result equal to it means that the input was refused.
constexpr qint64 kNow = 1'700'000'000'123; // 2023-11-14 22:13:20.123 UTC

// The zone is looked up by its IANA name, so the zone data on the machine must contain it.
TimeReading clockIn(const char* zone, qint64 now = kNow) {
    return {now, QTimeZone(zone)};
}

// The value is held as Json and not as a text to parse, so a case fixes its exact kind: -5 is an
// integer, 1234.9 a real and 18446744073709551615 an unsigned integer.
struct TimestampCase {
    const char* name;
    Json value;
    qint64 expected;
};

// Unreadable input is not an error: a wrong kind, a number beyond 64 bits or an impossible date
// gives the instant of the clock.
TEST(Timestamp, ReadingRules) {
    // Berlin is UTC+1 in January, UTC+2 in July.
    const TimeReading clock = clockIn("Europe/Berlin");
    // 05:04:05+02:00 and 00:04:05-0300 are both 03:04:05 UTC, and so is 04:04:05 in Berlin's
    // winter. The bare date is midnight in Berlin, 23:00 UTC on the day before. Half a millisecond
    // before the epoch floors from -0.5 to -1, whereas the real -1234.9 is cut toward zero to
    // -1234.
    const TimestampCase cases[] = {
        {"integer", Json(1'704'164'645'000LL), 1'704'164'645'000LL},
        {"negative integer", Json(-5), -5},
        {"real is cut toward zero", Json(1234.9), 1234},
        {"negative real is cut toward zero", Json(-1234.9), -1234},
        {"real beyond 64 bits", Json(1e30), kNow},
        {"unsigned beyond 64 bits", Json(18446744073709551615ULL), kNow},
        {"decimal text", Json("1704164645000"), 1'704'164'645'000LL},
        {"signed decimal text", Json("+12"), 12},
        {"negative decimal text", Json("-12"), -12},
        {"hexadecimal text", Json("0x1F"), 31},
        {"hexadecimal without digits", Json("0x"), kNow},
        {"decimal text beyond 64 bits", Json("99999999999999999999"), kNow},
        {"ISO with Z", Json("2024-01-02T03:04:05Z"), 1'704'164'645'000LL},
        {"ISO with blank and Z", Json("2024-01-02 03:04:05Z"), 1'704'164'645'000LL},
        {"ISO with offset", Json("2024-01-02T05:04:05+02:00"), 1'704'164'645'000LL},
        {"ISO with compact offset", Json("2024-01-02T00:04:05-0300"), 1'704'164'645'000LL},
        {"ISO with milliseconds", Json("2024-01-02T03:04:05.123Z"), 1'704'164'645'123LL},
        {"ISO microseconds are cut", Json("2024-01-02T03:04:05.123999Z"), 1'704'164'645'123LL},
        {"ISO before the epoch floors", Json("1969-12-31T23:59:59.9995Z"), -1},
        {"ISO without zone is local (winter)", Json("2024-01-02T04:04:05"), 1'704'164'645'000LL},
        {"ISO without zone is local (summer)", Json("2024-07-01T02:00:00"), 1'719'792'000'000LL},
        {"ISO without seconds", Json("2024-01-02T03:04Z"), 1'704'164'640'000LL},
        {"date alone is local midnight", Json("2024-01-02"), 1'704'150'000'000LL},
        {"impossible date", Json("2024-02-30"), kNow},
        {"hour out of range", Json("2024-01-02T25:00:00Z"), kNow},
        {"trailing garbage", Json("2024-01-02T03:04:05Zx"), kNow},
        {"word", Json("yesterday"), kNow},
        {"empty text", Json(""), kNow},
        {"boolean", Json(true), kNow},
        {"null", Json(), kNow},
        {"object", Json::object(), kNow},
        {"array", Json::array({1}), kNow},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velmora::readTimestamp(c.value, clock), c.expected) << c.name;
    }
}

TEST(TimeLabel, TodayShowsSecondsOtherDaysShowTheDate) {
    // Fixed zone UTC+3; "now" is 2025-03-05 12:00 local.
    const QTimeZone zone(3 * 3600);
    const qint64 noon = QDateTime(QDate(2025, 3, 5), QTime(12, 0), zone).toMSecsSinceEpoch();
    const qint64 lastSecond = QDateTime(QDate(2025, 3, 5), QTime(23, 59, 59), zone).toMSecsSinceEpoch();
    const qint64 morning = QDateTime(QDate(2025, 3, 5), QTime(9, 5, 7), zone).toMSecsSinceEpoch();
    // Only two seconds after lastSecond, yet on the next date: the calendar day decides the form
    // of the label, not the time elapsed.
    const qint64 nextDay = QDateTime(QDate(2025, 3, 6), QTime(0, 0, 1), zone).toMSecsSinceEpoch();

    // lastSecond is still ahead of noon here, so a later moment of the same day also counts as
    // today.
    EXPECT_EQ(velmora::formatTimeLabel(lastSecond, {noon, zone}), QStringLiteral("23:59:59"));
    EXPECT_EQ(velmora::formatTimeLabel(morning, {noon, zone}), QStringLiteral("09:05:07"));
    // Viewed past midnight, the same message keeps its date.
    EXPECT_EQ(velmora::formatTimeLabel(lastSecond, {nextDay, zone}), QStringLiteral("5.3.2025 23:59"));
    EXPECT_EQ(velmora::formatTimeLabel(morning, {nextDay, zone}), QStringLiteral("5.3.2025 09:05"));
    // The same instant is another day in another zone.
    EXPECT_EQ(velmora::formatTimeLabel(lastSecond, {noon, QTimeZone::utc()}), QStringLiteral("20:59:59"));
    // At UTC+5 noon becomes 14:00 on 5 March and lastSecond 01:59:59 on 6 March. The days differ,
    // so the date is shown and the seconds are dropped.
    EXPECT_EQ(velmora::formatTimeLabel(lastSecond, {noon, QTimeZone(5 * 3600)}),
              QStringLiteral("6.3.2025 01:59"));
}

// The limit is 8640000000000000 milliseconds, 100 million days, on either side of the epoch. One
// millisecond more gives an empty label instead of a wrong date.
TEST(TimeLabel, MomentsWithoutACalendarDateGiveNoLabel) {
    const TimeReading clock = clockIn("UTC");
    EXPECT_EQ(velmora::formatTimeLabel(8'640'000'000'000'001LL, clock), QString());
    EXPECT_EQ(velmora::formatTimeLabel(-8'640'000'000'000'001LL, clock), QString());
    // Zero is an ordinary moment and gets its date; it is not taken for a missing timestamp.
    EXPECT_EQ(velmora::formatTimeLabel(0, clock), QStringLiteral("1.1.1970 00:00"));
}

} // namespace
