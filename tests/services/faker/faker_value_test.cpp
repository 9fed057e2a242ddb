#include "services/faker/faker_json_body.h"
#include "services/faker/faker_request_decoding.h"
#include "services/faker/faker_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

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

// Values in a document are 16 bytes: short texts inline, the rest pointing into the document.
// Each JSON reads back as it was, through the value made of the JSON and through both body
// readers, at the edges of that form: texts around the inline length, names with NUL and a byte
// order mark, empty lists and maps, numbers at the ends of their kinds.
TEST(FakerValues, ValuesAtTheEdgesOfTheirFormReadBackAsTheyWere) {
    const std::string texts[] = {
        R"(["","a","1234567890123","12345678901234","123456789012345","1234567890123456"])",
        R"(["\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000"])",
        R"(["жжжжжжж","жжжжжжжж","😀😀😀😀"])",
        R"({"a\u0000b":1,"\ufeff":"\ufeff","":[],"\u0000":{},"x":")" + std::string(300, 'x') + R"("})",
        R"([[],{},[[]],[{}],{"a":{}},{"a":[]}])",
        "[9223372036854775807,-9223372036854775808,9223372036854775808,18446744073709551615,0,-0]",
        "[1.7976931348623157e308,-1.7976931348623157e308,5e-324,2.2250738585072014e-308,-0.0,0.5,1e21]",
        "[true,false,null]",
        "[]",
        "{}",
    };
    for (const std::string& text : texts) {
        const Json json = parseJson(std::string_view(text));
        const std::string expected = writeJson(json);
        const auto fast = readFastJsonBody(text, kFakerBodyJsonDepth);
        ASSERT_TRUE(fast) << text;
        const FakerValue values[] = {
            FakerValue(json),
            *fast,
            decodeRequestBody(QByteArray::fromStdString(text), QByteArrayLiteral("application/json"),
                              FakerJsonReader::tree),
        };
        for (const FakerValue& v : values) {
            EXPECT_EQ(writeJson(v.toJson()), expected) << text;
            EXPECT_EQ(v.size(), json.size()) << text;
            // Each part, copied out, is the part's JSON.
            size_t i = 0;
            v.forEachElement([&](const FakerValue& e) {
                const FakerValue copy = e;
                EXPECT_EQ(writeJson(copy.toJson()), writeJson(json[i])) << text << " [" << i << "]";
                // An integer is signed up to the signed range's end, and unsigned past it.
                const bool signedInt =
                    json[i].is_number_integer() &&
                    (!json[i].is_number_unsigned() ||
                     json[i].get<quint64>() <= quint64{std::numeric_limits<qint64>::max()});
                EXPECT_EQ(copy.isInt(), signedInt) << text << " [" << i << "]";
                ++i;
            });
            v.forEachMember([&](std::string_view name, const FakerValue& e) {
                const std::string key(name);
                ASSERT_TRUE(json.contains(key)) << text;
                EXPECT_EQ(&v.member(name), &e) << text;
                EXPECT_EQ(writeJson(FakerValue(e).toJson()), writeJson(json.at(key))) << text << " ." << key;
            });
        }
    }
}

// Copies share a whole value's document and own the parts copied out of it; they outlive the
// value they came from, and copies made and dropped on several threads at once leave it whole.
TEST(FakerValues, CopiesOutliveTheValueTheyCameFrom) {
    const std::string body = R"({"name":"a name longer than fourteen bytes","list":[1,"x",{"k":[2.5]}]})";
    auto whole = std::make_unique<FakerValue>(*readFastJsonBody(body, kFakerBodyJsonDepth));
    FakerValue shared = *whole;
    FakerValue name = whole->member("name");
    FakerValue inner = whole->member("list").element(2);
    FakerValue assigned;
    assigned = whole->member("list");
    assigned = assigned; // NOLINT(misc-redundant-expression)
    FakerValue moved = std::move(shared);
    EXPECT_TRUE(shared.isNone()); // NOLINT(bugprone-use-after-move)
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&moved] {
            for (int i = 0; i < 2000; ++i) {
                const FakerValue copy = moved;
                ASSERT_EQ(copy.size(), 2U);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    whole.reset();
    EXPECT_EQ(writeJson(moved.toJson()), body);
    EXPECT_EQ(name.utf8(), "a name longer than fourteen bytes");
    EXPECT_EQ(writeJson(inner.toJson()), R"({"k":[2.5]})");
    EXPECT_EQ(writeJson(assigned.toJson()), R"([1,"x",{"k":[2.5]}])");
    moved = FakerValue(); // the last of the document
    EXPECT_EQ(writeJson(assigned.toJson()), R"([1,"x",{"k":[2.5]}])");
}

// A text copied out of a document, by construction or by assignment, owns its bytes: read after
// the last owner of the document is gone, it is what it was, however deep it sat.
TEST(FakerValues, ATextCopiedOutOfADocumentOutlivesItsLastOwner) {
    const std::string body =
        R"({"long":"a text longer than fourteen bytes","short":"short",)"
        R"("list":["a long text that is a list's element",{"deep":"a long text in a map in a list"}]})";
    auto whole = std::make_unique<FakerValue>(*readFastJsonBody(body, kFakerBodyJsonDepth));
    const struct {
        const char* name;
        const FakerValue& part;
        std::string_view text;
    } cases[] = {
        {"a member", whole->member("long"), "a text longer than fourteen bytes"},
        {"a short member", whole->member("short"), "short"},
        {"an element", whole->member("list").element(0), "a long text that is a list's element"},
        {"a member of an element", whole->member("list").element(1).member("deep"),
         "a long text in a map in a list"},
    };
    std::vector<FakerValue> constructed;
    std::vector<FakerValue> assigned(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        constructed.push_back(cases[i].part);
        assigned[i] = cases[i].part;
    }
    whole.reset(); // the document's one owner
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(constructed[i].utf8(), cases[i].text);
        EXPECT_EQ(assigned[i].text(),
                  QString::fromUtf8(cases[i].text.data(), static_cast<qsizetype>(cases[i].text.size())));
    }
}

// A list, map or text of a document counts its parts and bytes in 32 bits; request bodies stay
// far below (1 MiB), and a larger one is refused rather than cut.
TEST(FakerValues, ADocumentRefusesWhatItCannotCount) {
    const size_t tooMany = size_t{std::numeric_limits<quint32>::max()} + 1;
    EXPECT_THROW(FakerDocumentBuilder::list(nullptr, tooMany), std::length_error);
    EXPECT_THROW(FakerDocumentBuilder::map(nullptr, tooMany), std::length_error);
    EXPECT_EQ(FakerDocumentBuilder::list(nullptr, tooMany - 1).size(), tooMany - 1);
}

} // namespace
