/*
 * Converts JSON values to display text in two notations and reads single members as optional
 * texts. textFormOf writes a loose notation without quotes, while textOrJson leaves a text bare
 * and writes objects and arrays as compact JSON. The optional readers differ in whether they
 * convert a value that is not a text or reject it.
 */
#include "models/text_form.h"

#include <gtest/gtest.h>

using velmora::Json;
using velmora::parseJson;
using velmora::textFormOf;

namespace {

struct TextCase {
    const char* json;
    const char* text;
};

TEST(JsonTextForm, WritesEveryKindAsTheConsoleShowsIt) {
    // A whole real keeps its ".0", so 1e2 gives 100.0 and stays distinct from the integer 100.
    // 18446744073709551615 is rounded to the nearest double, whose shortest digits are
    // 18446744073709552 with zeros filling the rest. Texts inside arrays and objects lose their
    // quotes too, so the result cannot in general be parsed back.
    const TextCase cases[] = {
        {R"("plain")", "plain"},
        {R"("")", ""},
        {"7", "7"},
        {"-42", "-42"},
        {"9223372036854775807", "9223372036854775807"},
        // Beyond a signed 64-bit integer the number is a real.
        {"18446744073709551615", "18446744073709552000.0"},
        {"2.0", "2.0"},
        {"0.5", "0.5"},
        {"1e21", "1e+21"},
        {"1e2", "100.0"},
        {"-0.0", "-0.0"},
        {"1e-7", "1e-7"},
        {"true", "true"},
        {"false", "false"},
        {R"([1, "a", null])", "[1, a, null]"},
        {"[]", "[]"},
        {"{}", "{}"},
        {R"({"a": "x", "b": [1, 2]})", "{a: x, b: [1, 2]}"},
        {R"({"level": "info", "n": 3})", "{level: info, n: 3}"},
        {R"({"z": {"y": [true, {"k": 1.5}]}, "a": "Привет"})", "{z: {y: [true, {k: 1.5}]}, a: Привет}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textFormOf(parseJson(std::string_view(c.json))), QString::fromUtf8(c.text)) << c.json;
    }
}

TEST(JsonTextOrJson, TextsBareNullEmptyAndEverythingElseAsCompactJson) {
    // Here a null on its own gives an empty text, but a null inside an array is still written. The
    // large unsigned number keeps all its digits, unlike in the text form.
    const TextCase cases[] = {
        {R"("plain")", "plain"},
        {"null", ""},
        {"5", "5"},
        {"5.0", "5.0"},
        {"2.5", "2.5"},
        {"1e21", "1e+21"},
        {"18446744073709551615", "18446744073709551615"},
        {"true", "true"},
        {R"([1, "a", null])", R"([1,"a",null])"},
        {R"({"a": "Привет", "b": {}})", R"({"a":"Привет","b":{}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velmora::textOrJson(parseJson(std::string_view(c.json))), QString::fromUtf8(c.text))
            << c.json;
    }
}

TEST(JsonTextForm, OptionalMembers) {
    // Null and missing members both give no value. For the number 5 the two readers part:
    // optionalTextForm returns "5" and optionalText throws.
    const Json o = parseJson(std::string_view(R"({"n": 5, "s": "x", "z": null, "o": {"a": 1}})"));
    EXPECT_EQ(velmora::optionalTextForm(o, "n"), QStringLiteral("5"));
    EXPECT_EQ(velmora::optionalTextForm(o, "o"), QStringLiteral("{a: 1}"));
    EXPECT_FALSE(velmora::optionalTextForm(o, "z"));
    EXPECT_FALSE(velmora::optionalTextForm(o, "missing"));

    EXPECT_EQ(velmora::optionalText(o, "s"), QStringLiteral("x"));
    EXPECT_FALSE(velmora::optionalText(o, "z"));
    EXPECT_FALSE(velmora::optionalText(o, "missing"));
    EXPECT_THROW(velmora::optionalText(o, "n"), velmora::JsonTypeError);
    EXPECT_THROW(velmora::optionalText(o, "o"), velmora::JsonTypeError);
}

TEST(JsonTextForm, DeepNestingIsWrittenWithoutRecursion) {
    // Deep enough that a writer calling itself once for each level would risk running out of
    // stack.
    constexpr int depth = 150000;
    const std::string text = std::string(depth, '[') + "{\"a\": 1}" + std::string(depth, ']');
    // The arrays and the innermost object make depth + 1 levels, and the number passed lies just
    // above that.
    const velmora::Json value = velmora::parseJson(text, depth + 2);
    const QString written = velmora::textFormOf(value);
    // "{a: 1}" has 6 characters and each array adds two brackets: 2 * 150000 + 6 = 300006.
    EXPECT_EQ(written.size(), 2 * depth + 6);
    EXPECT_TRUE(written.contains(QStringLiteral("[{a: 1}]")));
}

} // namespace
