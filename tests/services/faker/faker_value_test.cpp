#include "services/faker/faker_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace velmora;

namespace {

// Runs a test body under a given TZ and restores the previous one.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZoneScope() {
        if (m_old.empty()) {
            unsetenv("TZ");
        } else {
            setenv("TZ", m_old.c_str(), 1);
        }
        tzset();
    }

private:
    std::string m_old;
};

struct DateCase {
    const char* text;
    const char* iso; // nullptr: not a date
    bool utc;
};

TEST(FakerDates, GrammarInUtc) {
    TimeZoneScope tz("UTC");
    const DateCase cases[] = {
        {"2024-01-15", "2024-01-15T00:00:00.000Z", false},
        {"20240115", "2024-01-15T00:00:00.000Z", false},
        {"2024-01-15T10:30", "2024-01-15T10:30:00.000Z", false},
        {"2024-01-15 1030", "2024-01-15T10:30:00.000Z", false},
        {"2024-01-15T10:30:45Z", "2024-01-15T10:30:45.000Z", true},
        {"2024-01-15T10:30:45.5z", "2024-01-15T10:30:45.500Z", true},
        {"2024-01-15T10:30:45,123456Z", "2024-01-15T10:30:45.123456Z", true},
        {"2024-01-15T10:30:45.1234567Z", "2024-01-15T10:30:45.123456Z", true},
        {"2024-01-15T10:30:45+03:00", "2024-01-15T07:30:45.000Z", true},
        {"2024-01-15T10:30:45 -0130", "2024-01-15T12:00:45.000Z", true},
        {"2024-01-15T10+05", "2024-01-15T05:00:00.000Z", true},
        {"+012024-01-15", "+012024-01-15T00:00:00.000Z", false},
        {"-0001-01-01", "-000001-01-01T00:00:00.000Z", false},
        {"2024-13-01", "2025-01-01T00:00:00.000Z", false},
        {"2023-02-30", "2023-03-02T00:00:00.000Z", false},
        {"2024-01-15T24:00", "2024-01-16T00:00:00.000Z", false},
        {"2024-01-15Z", nullptr, false},
        {"2024-1-15", nullptr, false},
        {"24-01-15", nullptr, false},
        {" 2024-01-15", nullptr, false},
        {"2024-01-15T10:3", nullptr, false},
        {"2024-01-15T", nullptr, false},
        {"", nullptr, false},
        {"tomorrow", nullptr, false},
    };
    for (const auto& c : cases) {
        const auto d = parseFakerDate(QString::fromUtf8(c.text));
        if (c.iso == nullptr) {
            EXPECT_FALSE(d) << c.text;
            continue;
        }
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->isoText(), QString::fromUtf8(c.iso)) << c.text;
        EXPECT_EQ(d->utc, c.utc) << c.text;
    }
}

TEST(FakerDates, LocalTimesUseTheSystemZone) {
    TimeZoneScope tz("Europe/Moscow");
    const auto local = parseFakerDate(u"2024-01-15T10:30:00");
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->utc);
    EXPECT_EQ(local->isoText(), QStringLiteral("2024-01-15T07:30:00.000Z"));
    EXPECT_EQ(local->messageText(), QStringLiteral("2024-01-15 10:30:00.000"));
    const auto utc = parseFakerDate(u"2024-01-15T10:30:00.000001Z");
    EXPECT_EQ(utc->messageText(), QStringLiteral("2024-01-15 10:30:00.000001Z"));
}

TEST(FakerDates, FarYearsKeepTheirDigits) {
    EXPECT_EQ((FakerDateTime{-62198755200000000LL, true}.messageText()),
              QStringLiteral("-0001-01-01 00:00:00.000Z"));
    EXPECT_EQ((FakerDateTime{kFakerDateLimitMicros, true}.isoText()),
              QStringLiteral("+275760-09-13T00:00:00.000Z"));
}

TEST(FakerValues, TextFormsAndJson) {
    EXPECT_EQ(FakerValue(parseJson(std::string_view("[1,2.0,\"a\",null,{\"k\":false}]"))).textForm(),
              QStringLiteral("[1, 2.0, a, null, {k: false}]"));
    EXPECT_EQ(FakerValue().textForm(), QStringLiteral("null"));
    EXPECT_EQ(FakerValue(FakerDateTime{0, true}).toJson(), Json("1970-01-01T00:00:00.000Z"));
    EXPECT_TRUE(FakerValue(Json(18446744073709551615ULL)).isNumber());
    EXPECT_FALSE(FakerValue(Json(18446744073709551615ULL)).isInt());
    EXPECT_FALSE(FakerValue(Json(5.0)).isInt());
    EXPECT_EQ(utf16Length("a\xD0\xB6\xF0\x9F\x98\x80"), 4); // a, zhe, and a surrogate pair
}

// Texts are measured eight ASCII bytes at a time; other bytes, wherever they fall, count as one by one.
TEST(FakerValues, Utf16LengthsOfTextsLongAndShort) {
    const QString zhe = QStringLiteral("\u0436");
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString cases[] = {
        {},
        QStringLiteral("abcdefg"),
        QStringLiteral("abcdefgh"),
        QStringLiteral("abcdefghijklmnopq"),
        zhe + QStringLiteral("bcdefghijklmnop"),
        QStringLiteral("abcdefg") + zhe + QStringLiteral("ijklmnop"),
        QStringLiteral("abcdef") + smile + QStringLiteral("ijklmnopqrstu") + smile,
        QStringLiteral("abcdefghijklmnop") + zhe,
        zhe.repeated(9) + smile.repeated(5),
    };
    for (const QString& text : cases) {
        const QByteArray utf8 = text.toUtf8();
        EXPECT_EQ(utf16Length(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))),
                  text.size())
            << utf8.constData();
    }
}

} // namespace
