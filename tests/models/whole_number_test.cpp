/*
 * Reads signed 64-bit whole numbers from texts and from JSON values. parseWholeNumber ignores
 * white space around the digits, parseExactWholeNumber does not, and parseIntValue also takes JSON
 * numbers. Input that does not fit gives no value; it is neither clamped nor wrapped.
 */
#include "models/whole_number.h"

#include <gtest/gtest.h>

#include <limits>

using velmora::Json;
using velmora::parseExactWholeNumber;
using velmora::parseIntValue;
using velmora::parseJson;
using velmora::parseWholeNumber;

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

TEST(WholeNumber, TextsWithSignHexAndWhiteSpaceWithinTheRange) {
    // The sign stands before the hexadecimal prefix, so "-0x10" is -16. The range is uneven:
    // 9223372036854775808 fits only with a minus, and -0x8000000000000001 is one below the
    // minimum. White space at the ends includes U+00A0 and U+FEFF, while a blank between digits is
    // refused.
    const struct {
        const char16_t* text;
        std::optional<qint64> value;
    } cases[] = {
        {u"404", 404},
        {u" 404\t", 404},
        {u"\u00a07\ufeff", 7},
        {u"+12", 12},
        {u"-12", -12},
        {u"0x1F", 31},
        {u"0X1f", 31},
        {u"-0x10", -16},
        {u"9223372036854775807", kMax},
        {u"-9223372036854775808", kMin},
        {u"9223372036854775808", std::nullopt},
        {u"-0x8000000000000001", std::nullopt},
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u"-", std::nullopt},
        {u"0x", std::nullopt},
        {u"12.5", std::nullopt},
        {u"1e3", std::nullopt},
        {u"abc", std::nullopt},
        {u"1 2", std::nullopt},
        {u"0xG", std::nullopt},
        {u"\uff11", std::nullopt}, // a full-width digit is no digit here
    };
    for (const auto& c : cases) {
        // No length is given, so fromUtf16 reads up to the terminating zero of the literal.
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(parseWholeNumber(text), c.value) << text.toStdString();
    }
}

TEST(WholeNumber, TheExactReadingTakesNoWhiteSpace) {
    for (const char16_t* text : {u" 404", u"404\t", u"\u00a07"}) {
        EXPECT_EQ(parseExactWholeNumber(QString::fromUtf16(text)), std::nullopt);
    }
    // Sign and hexadecimal prefix are still accepted; white space is what the exact reading
    // refuses.
    EXPECT_EQ(parseExactWholeNumber(u"-0x10"), -16);
}

TEST(WholeNumber, JsonValuesTruncateNumbersAndReadTexts) {
    // Reals are cut toward zero, 201.9 to 201 and -2.7 to -2, but a text such as "12.5" is refused
    // by the text reading above. -9.3e18 lies below the minimum of about -9.22e18. A boolean is
    // not counted as 0 or 1.
    const struct {
        const char* json;
        std::optional<qint64> value;
    } cases[] = {
        {"201", 201},
        {"201.9", 201},
        {"-2.7", -2},
        {R"(" 404 ")", 404},
        {R"("0x10")", 16},
        {"9223372036854775807", kMax},
        {"9223372036854775808", std::nullopt},
        {"1e300", std::nullopt},
        {"-9.3e18", std::nullopt},
        {R"("abc")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[5]", std::nullopt},
        {R"({"a": 1})", std::nullopt},
    };
    for (const auto& c : cases) {
        // Kept in a named variable because parseIntValue takes a pointer, and the value has to
        // outlive the call.
        const Json value = parseJson(std::string_view(c.json));
        EXPECT_EQ(parseIntValue(&value), c.value) << c.json;
    }
    // A null pointer is allowed and gives the same result as a JSON null.
    EXPECT_EQ(parseIntValue(nullptr), std::nullopt);
}

} // namespace
