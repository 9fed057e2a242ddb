// Microsecond date-times with their local/UTC kind, and the id maker.

#include "models/api_docs/api_date_time.h"
#include "models/api_docs/api_docs_clock.h"
#include "platform/time/manual_clock.h"

#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// One row of the parse table: the text given to the parser and the form it is written back in.
struct DateCase {
    const char* input;
    const char* written; // nullptr: does not parse
};

TEST(ApiDateTime, ParseAndWriteTable) {
    // The fraction is written with three digits when the microseconds are whole milliseconds and
    // with six otherwise; a seventh input digit is cut, not rounded. An offset is folded into UTC:
    // 01:05:09.5+0330 less 3 h 30 min is 21:35:09.500Z on the day before, and 23:30-01 plus one
    // hour lands in the next year. Text without a zone stays local and is written without Z.
    const DateCase cases[] = {
        {"2025-03-01T14:05:09.123456", "2025-03-01T14:05:09.123456"},
        {"2025-03-01T14:05:09.123", "2025-03-01T14:05:09.123"},
        {"2025-03-01T14:05:09.123000", "2025-03-01T14:05:09.123"},
        {"2025-03-01T14:05:09.000001", "2025-03-01T14:05:09.000001"},
        {"2025-03-01T14:05:09.1234567", "2025-03-01T14:05:09.123456"},
        {"2025-03-01T14:05:09,5", "2025-03-01T14:05:09.500"},
        {"2025-03-01T14:05:09", "2025-03-01T14:05:09.000"},
        {"2025-03-01T14:05", "2025-03-01T14:05:00.000"},
        {"2025-03-01 14", "2025-03-01T14:00:00.000"},
        {"2025-03-01", "2025-03-01T00:00:00.000"},
        {"20250301T140509", "2025-03-01T14:05:09.000"},
        {"2025-03-01T14:05:09.123Z", "2025-03-01T14:05:09.123Z"},
        {"2025-03-01T14:05:09.123456z", "2025-03-01T14:05:09.123456Z"},
        {"2025-03-01T14:05:09+03:00", "2025-03-01T11:05:09.000Z"},
        {"2025-03-01T01:05:09.5+0330", "2025-02-28T21:35:09.500Z"},
        {"2025-12-31T23:30:00-01", "2026-01-01T00:30:00.000Z"},
        {"0001-01-01T00:00:00.000", "0001-01-01T00:00:00.000"},
        {"+012025-03-01T00:00:00", "+012025-03-01T00:00:00.000"},
        {"", nullptr},
        {"garbage", nullptr},
        {"2025-02-30T00:00:00", nullptr},
        {"2025-13-01", nullptr},
        {"2025-03-01T24:00:00", nullptr},
        {"2025-03-01T14:60", nullptr},
        {"2025-03-01T14:05:09.", nullptr},
        {"2025-03-01Z", nullptr},
        {" 2025-03-01", nullptr},
        {"2025-03-01T14:05:09+3", nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = ApiDateTime::parse(QString::fromUtf8(c.input));
        // Rows that must be refused end here, because the checks below dereference the parsed
        // value.
        if (c.written == nullptr) {
            EXPECT_FALSE(parsed.has_value()) << c.input;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.input;
        EXPECT_EQ(parsed->toIsoString(), QString::fromUtf8(c.written)) << c.input;
        // The expected kind is read off the written form: a final Z means UTC, and an offset in
        // the input counts as UTC too.
        EXPECT_EQ(parsed->isUtc(), QString::fromUtf8(c.written).endsWith(QLatin1Char('Z'))) << c.input;
        // What we write reads back to the same value.
        EXPECT_EQ(ApiDateTime::parse(parsed->toIsoString()), parsed) << c.input;
    }
}

TEST(ApiDateTime, EpochConversionsKeepMicroseconds) {
    const qint64 micros = 1'740'837'909'123'456; // 2025-03-01T14:05:09.123456Z
    const ApiDateTime utc = ApiDateTime::fromEpochMicros(micros, true);
    EXPECT_EQ(utc.toIsoString(), QStringLiteral("2025-03-01T14:05:09.123456Z"));
    EXPECT_EQ(utc.toEpochMicros(), micros);
    // QDateTime holds milliseconds, so the last 456 microseconds are lost in this conversion.
    EXPECT_EQ(utc.toQDateTime(), QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 123), QTimeZone::utc()));

    // The local date and hour depend on the time zone of the machine, so just the parts that hold
    // in any zone are checked: the kind, the fraction and the way back to the epoch.
    const ApiDateTime local = ApiDateTime::fromEpochMicros(micros, false);
    EXPECT_FALSE(local.isUtc());
    EXPECT_EQ(local.microsecond(), 123456);
    EXPECT_EQ(local.toEpochMicros(), micros);
    EXPECT_EQ(local.toQDateTime().toMSecsSinceEpoch(), micros / 1000);

    // Negative counts must round down to the earlier second: -1 is the last microsecond of 1969,
    // not a negative fraction of 1970.
    const ApiDateTime beforeEpoch = ApiDateTime::fromEpochMicros(-1, true);
    EXPECT_EQ(beforeEpoch.toIsoString(), QStringLiteral("1969-12-31T23:59:59.999999Z"));
}

// Ten thousand ids can be asked for faster than a microsecond clock ticks, so the maker has to
// move past its last value itself.
TEST(ApiDocsIds, TightLoopGivesDistinctIncreasingIds) {
    QSet<QString> seen;
    qint64 last = 0;
    for (int i = 0; i < 10'000; ++i) {
        const QString id = nextApiDocsId(QStringLiteral("request"));
        ASSERT_TRUE(id.endsWith(QStringLiteral("_request"))) << id.toStdString();
        // The number stands before the first underscore. A prefix that is no number reads as 0 and
        // fails the comparison below, since last starts at 0.
        const qint64 micros = id.section(QLatin1Char('_'), 0, 0).toLongLong();
        ASSERT_GT(micros, last);
        last = micros;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 10'000);
}

TEST(ApiDocsIds, StoppedOrBackwardClockStillMovesOn) {
    ManualClock clock{5'000'000'000'000'000}; // past anything handed out before in this run
    // Declared after the clock, so it is destroyed first and the clock outlives its use here.
    const ScopedApiDocsClock useClock(clock);
    EXPECT_EQ(nextApiDocsId(QStringLiteral("param")), QStringLiteral("5000000000000000_param"));
    EXPECT_EQ(nextApiDocsId(QStringLiteral("field")), QStringLiteral("5000000000000001_field"));
    // The clock now reads less than the last id, so the next id is the last one plus one, ending
    // in 2, rather than a repeat.
    clock.setWallMicros(clock.wallMicros() - 1'000'000); // the system clock was set back
    EXPECT_EQ(nextApiDocsBareId(), QStringLiteral("5000000000000002"));
    clock.advance(std::chrono::seconds(10));
    // Once the clock is ahead again the ids follow it: 1 second back and 10 forward leave it
    // 9,000,000 microseconds past the start.
    EXPECT_EQ(nextApiDocsId(QStringLiteral("project")), QStringLiteral("5000000009000000_project"));
}

} // namespace
