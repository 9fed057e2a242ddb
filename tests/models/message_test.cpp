/*
 * Drives a message record through its three uses: reading from JSON, writing back to JSON and
 * giving the text to display. The cases parse a literal, build the message with fromJson and
 * compare its accessors, the exact output of writeJson or displayContent. They share one fixed
 * clock, so a record without a timestamp still has a predictable one. The pin test builds its
 * message in code with create and follows state that can change after creation.
 */
#include "models/message.h"

#include "models/text_form.h"

#include <gtest/gtest.h>

#include <cmath>

using velmora::Json;
using velmora::Message;
using velmora::TimeReading;

namespace {

// A missing or null timestamp takes this instant, which is why the expected JSON further down can
// spell out 1700000000000.
const TimeReading kClock{1'700'000'000'000, QTimeZone::utc()};

// The braces fill Fields by position, so this list must keep the order in which Fields declares
// its members. An exception from parsing or reading passes straight through to the test.
Message::Fields fieldsOf(const char* json) {
    const auto m = Message::fromJson(velmora::parseJson(std::string_view(json)), kClock);
    return {m->id(), m->mess(), m->msg(), m->module(), m->mode(), m->key(), m->timestamp()};
}

TEST(MessageJson, ReadsMembersByTheirRules) {
    struct Case {
        const char* json;
        std::optional<QString> id, module, mode, key;
        qint64 timestamp;
    };
    // id and key accept values of other kinds and keep their text form: 42 becomes "42" and {"a":
    // 1} becomes "{a: 1}". A null member counts as missing. The timestamp may be a hexadecimal
    // text, "0x10" giving 16, or a real that is cut, 12.9 giving 12.
    const Case cases[] = {
        {R"({})", {}, {}, {}, {}, kClock.nowMs},
        {R"({"id": 42, "key": 7, "timestamp": 5})", QStringLiteral("42"), {}, {}, QStringLiteral("7"), 5},
        {R"({"id": "a1", "key": "CK", "module": "auth", "mode": "dark", "timestamp": "0x10"})",
         QStringLiteral("a1"), QStringLiteral("auth"), QStringLiteral("dark"), QStringLiteral("CK"), 16},
        {R"({"id": null, "key": null, "module": null, "mode": null, "timestamp": null})",
         {},
         {},
         {},
         {},
         kClock.nowMs},
        {R"({"id": {"a": 1}, "key": [1, 2], "timestamp": 12.9})",
         QStringLiteral("{a: 1}"),
         {},
         {},
         QStringLiteral("[1, 2]"),
         12},
    };
    for (const auto& c : cases) {
        const auto f = fieldsOf(c.json);
        EXPECT_EQ(f.id, c.id) << c.json;
        EXPECT_EQ(f.module, c.module) << c.json;
        EXPECT_EQ(f.mode, c.mode) << c.json;
        EXPECT_EQ(f.key, c.key) << c.json;
        EXPECT_EQ(f.timestamp, c.timestamp) << c.json;
    }
}

// Where id and key would turn a number into text, module and mode throw, even for an empty object.
// The last case is a record that is an array and so has no members to read.
TEST(MessageJson, NonTextModuleOrModeFailsTheRecord) {
    for (const char* json : {R"({"module": 5})", R"({"mode": true})", R"({"module": {}})", R"([1])"}) {
        EXPECT_THROW(Message::fromJson(velmora::parseJson(std::string_view(json)), kClock),
                     velmora::JsonTypeError)
            << json;
    }
}

// The set of keys written does not depend on the input: absent members appear as null and the
// unknown "extra" is dropped.
TEST(MessageJson, WritesSevenKeysInOrderWithNulls) {
    const auto m =
        Message::fromJson(velmora::parseJson(std::string_view(R"({"msg": "hi", "extra": 1})")), kClock);
    EXPECT_EQ(
        velmora::writeJson(m->toJson()),
        R"({"id":null,"mess":null,"msg":"hi","module":null,"mode":null,"key":null,"timestamp":1700000000000})");

    // The members arrive in reverse and leave in the fixed order. Numeric id and key come back as
    // texts, "1" and "9", while mess and msg keep their JSON kind, so 2.0 is not shortened to 2.
    const auto full = Message::fromJson(
        velmora::parseJson(std::string_view(
            R"({"timestamp": 3, "key": 9, "mode": "m", "module": "x", "msg": [1], "mess": {"a": 2.0}, "id": 1})")),
        kClock);
    // Pin state is set before writing to prove that it stays out of the JSON: the expected text
    // has no member for it.
    full->setPinned(true);
    full->setPinnedAt(99);
    EXPECT_EQ(velmora::writeJson(full->toJson()),
              R"({"id":"1","mess":{"a":2.0},"msg":[1],"module":"x","mode":"m","key":"9","timestamp":3})");
}

TEST(MessageContent, ObjectsAndArraysAreCompactJsonAndOtherValuesTheirTextForm) {
    const std::pair<const char*, const char*> cases[] = {
        // "mess" wins over "msg", even when empty.
        {R"({"msg": "only msg"})", "only msg"},
        {R"({"mess": "", "msg": "fallback"})", ""},
        {R"({"mess": null, "msg": "fallback"})", "fallback"},
        {R"({})", ""},
        // Objects and arrays: compact JSON, members in the order they came, texts escaped.
        {R"({"mess": {"level": "error", "event": "payment declined"}})",
         R"({"level":"error","event":"payment declined"})"},
        {R"({"mess": {"z": 1, "a": 2.0, "m": null}})", R"({"z":1,"a":2.0,"m":null})"},
        {R"({"msg": [1, "a", null, true]})", R"([1,"a",null,true])"},
        {R"({"mess": {"user": {"id": 7, "tags": ["x", {"deep": [1e-7, -0.0]}]}}})",
         R"({"user":{"id":7,"tags":["x",{"deep":[1e-7,-0.0]}]}})"},
        {R"({"mess": {"q": "say \"hi\"\n", "ключ": "значение"}})",
         R"({"q":"say \"hi\"\n","ключ":"значение"})"},
        {R"({"mess": {}, "msg": "fallback"})", "{}"},
        {R"({"mess": []})", "[]"},
        // Texts, numbers, booleans keep their text form: a text that reads as JSON stays as sent.
        {R"({"mess": "{\"a\": 1}"})", R"({"a": 1})"},
        {R"({"mess": "plain"})", "plain"},
        {R"({"mess": 2.0})", "2.0"},
        {R"({"mess": 7})", "7"},
        {R"({"mess": true})", "true"},
    };
    for (const auto& [json, text] : cases) {
        EXPECT_EQ(Message::fromJson(velmora::parseJson(std::string_view(json)), kClock)->displayContent(),
                  QString::fromUtf8(text))
            << json;
    }
    // A value built in code that JSON cannot write falls back to its text form.
    const auto nan = Message::create({.mess = Json{{"v", std::nan("")}}, .timestamp = 1});
    // The text form differs from compact JSON in having no quotes around the name and a space
    // after the colon, so this result shows which of the two was used.
    EXPECT_EQ(nan->displayContent(), QStringLiteral("{v: NaN}"));
}

TEST(MessagePin, StartsUnpinnedAndIsSharedByIdentity) {
    const auto m = Message::create({.msg = Json("x"), .timestamp = 1});
    EXPECT_FALSE(m->isPinned());
    EXPECT_FALSE(m->pinnedAt());
    // This copies the pointer and not the message, so a pin set through one holder must be visible
    // through the other.
    const velmora::MessagePtr other = m;
    other->setPinned(true);
    other->setPinnedAt(123);
    EXPECT_TRUE(m->isPinned());
    EXPECT_EQ(m->pinnedAt(), 123);
}

} // namespace
