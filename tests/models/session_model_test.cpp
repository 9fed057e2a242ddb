/*
 * Builds sessions from JSON whose members are missing, null or given under a second name, and
 * compares each whole model with the expected one.
 */
#include "models/session_model.h"

#include <gtest/gtest.h>

using velmora::Json;
using velmora::SessionModel;

namespace {

TEST(SessionModel, MembersAreReadWithTheirFallbacks) {
    struct Case {
        const char* name;
        Json json;
        SessionModel expected;
    };
    // The device text expected when neither userAgent nor device supplies one.
    const QString unknown = QStringLiteral("Неизвестное устройство");
    // The expected models are filled by position, ending with the current flag. A null member lets
    // the second name step in: sessionId null with id "x" gives "x". The numeric id 17 is kept as
    // "17", but the text "true" does not set the flag.
    const std::vector<Case> cases = {
        {"full",
         {{"sessionId", "s1"},
          {"userAgent", "Firefox"},
          {"ip", "1.2.3.4"},
          {"lastActive", "2025-03-05T09:07:00Z"},
          {"current", true}},
         {"s1", "Firefox", QStringLiteral("1.2.3.4"), QStringLiteral("2025-03-05T09:07:00Z"), true}},
        {"numeric id, device fallback", {{"id", 17}, {"device", "Phone"}}, {"17", "Phone", {}, {}, false}},
        {"nothing", Json::object(), {"", unknown, {}, {}, false}},
        {"nulls fall back",
         {{"sessionId", nullptr}, {"id", "x"}, {"userAgent", nullptr}},
         {"x", unknown, {}, {}, false}},
        {"isCurrent counts when current is false",
         {{"current", false}, {"isCurrent", true}},
         {"", unknown, {}, {}, true}},
        {"a text true is no boolean", {{"current", "true"}}, {"", unknown, {}, {}, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionModel::fromJson(c.json), c.expected);
    }
}

} // namespace
