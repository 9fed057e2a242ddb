/*
 * Reads user records from JSON and writes them back, then checks the names of the main sections in
 * both directions. Reading accepts a second name for the login and rejects a login that is not a
 * text. Writing leaves out what the user does not have, so a user passed through both comes back
 * equal.
 */
#include "models/main_section.h"
#include "models/user.h"

#include "models/text_form.h"

#include <gtest/gtest.h>

using velmora::Json;
using velmora::User;

namespace {

// Errors are left to escape, because the test of bad logins expects them from this call.
User userOf(const char* json) {
    return User::fromJson(velmora::parseJson(std::string_view(json)));
}

TEST(UserJson, Reading) {
    struct Case {
        const char* json;
        User expected;
    };
    // Expected users list login, consumer key and session id by position. username counts only
    // when login is missing or null, and with neither the login is empty and nothing fails. A
    // numeric session id is kept as text, 12345 giving "12345".
    const Case cases[] = {
        {R"({"login": "ann", "consumerKey": "CK", "sessionId": "s1"})",
         {QStringLiteral("ann"), QStringLiteral("CK"), QStringLiteral("s1")}},
        {R"({"username": "bob"})", {QStringLiteral("bob"), {}, {}}},
        {R"({"login": null, "username": "bob"})", {QStringLiteral("bob"), {}, {}}},
        {R"({"login": "ann", "username": "bob"})", {QStringLiteral("ann"), {}, {}}},
        {R"({})", {QString(), {}, {}}},
        {R"({"login": "ann", "sessionId": 12345, "consumerKey": null})",
         {QStringLiteral("ann"), {}, QStringLiteral("12345")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(userOf(c.json), c.expected) << c.json;
    }
}

// The third case shows that the fallback is checked as strictly: the null login leads to username,
// whose array then throws.
TEST(UserJson, NonTextLoginFails) {
    for (const char* json :
         {R"({"login": 5})", R"({"username": true})", R"({"login": null, "username": []})"}) {
        EXPECT_THROW(userOf(json), velmora::JsonTypeError) << json;
    }
}

// A missing member is omitted here, whereas a message writes it as null.
TEST(UserJson, WritingOmitsMissingMembers) {
    EXPECT_EQ(velmora::writeJson(User{QStringLiteral("ann"), {}, {}}.toJson()), R"({"login":"ann"})");
    EXPECT_EQ(
        velmora::writeJson(User{QStringLiteral("ann"), QStringLiteral("CK"), QStringLiteral("s")}.toJson()),
        R"({"login":"ann","consumerKey":"CK","sessionId":"s"})");
    // The absent consumer key must come back absent and not as an empty text, or the two users
    // would differ.
    const User round = User::fromJson(User{QStringLiteral("я"), {}, QStringLiteral("s")}.toJson());
    EXPECT_EQ(round, (User{QStringLiteral("я"), {}, QStringLiteral("s")}));
}

TEST(MainSectionNames, RoundTripAndUnknownNames) {
    // The spellings are checked literally because the loop below would still pass if both
    // directions changed a name together.
    EXPECT_EQ(velmora::mainSectionName(velmora::MainSection::logs), QStringLiteral("logs"));
    EXPECT_EQ(velmora::mainSectionName(velmora::MainSection::apiDocs), QStringLiteral("apiDocs"));
    EXPECT_EQ(velmora::mainSectionName(velmora::MainSection::faker), QStringLiteral("faker"));
    for (auto s : velmora::kMainSections) {
        EXPECT_EQ(velmora::mainSectionFromName(velmora::mainSectionName(s)), s);
    }
    // Matching is case-sensitive, and an unknown or null name gives no section instead of a
    // default one.
    EXPECT_FALSE(velmora::mainSectionFromName(QStringLiteral("Logs")));
    EXPECT_FALSE(velmora::mainSectionFromName(QString()));
}

} // namespace
