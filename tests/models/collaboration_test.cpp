/*
 * Checks how a collaboration and its member list are read from JSON, and how an invite token
 * travels from typed input to a link. The reading tests parse a literal and hand it to fromJson,
 * then compare whole values or expect JsonTypeError. The invite tests need no JSON: one runs a
 * table through tokenFromInput, the other changes the token of a single object and asks for its
 * link again.
 */
#include "models/collaboration.h"

#include "models/text_form.h"

#include <gtest/gtest.h>

using velmora::Collaboration;
using velmora::CollaborationDetails;
using velmora::CollaborationMember;
using velmora::Json;

namespace {

Json json(const char* text) {
    return velmora::parseJson(std::string_view(text));
}

TEST(CollaborationJson, Reading) {
    struct Case {
        const char* json;
        // Filled by position: id, name, consumer key, ownership, member count, invite token.
        // Reordering the fields of Collaboration would shift these values.
        Collaboration expected;
    };
    // Cutting toward zero shows on the negative rows: -2.5 becomes -2 and -1.5 becomes -1, where
    // rounding down would give -3 and -2. A missing count becomes 1, not 0. Ownership is strict
    // about its type, so the text "true" and the number 1 do not grant it, while the role "owner"
    // does so even beside an explicit false.
    const Case cases[] = {
        {R"({"id": 7, "name": "Team", "consumerKey": "ck_1", "isOwner": true, "membersCount": 3,
             "inviteToken": "inv"})",
         {7, QStringLiteral("Team"), QStringLiteral("ck_1"), true, 3, QStringLiteral("inv")}},
        // Defaults for absent and null members.
        {R"({"id": 1})", {1, QStringLiteral("Без названия"), QString(), false, 1, std::nullopt}},
        {R"({"id": 1, "name": null, "consumerKey": null, "membersCount": null, "inviteToken": null})",
         {1, QStringLiteral("Без названия"), QString(), false, 1, std::nullopt}},
        // Other values read as text; numbers cut toward zero.
        {R"({"id": 2.9, "name": 42, "consumerKey": true, "membersCount": 3.9, "inviteToken": 5})",
         {2, QStringLiteral("42"), QStringLiteral("true"), false, 3, QStringLiteral("5")}},
        {R"({"id": -2.5, "membersCount": -1.5})",
         {-2, QStringLiteral("Без названия"), QString(), false, -1, {}}},
        // Ownership: the boolean true, or the role "owner".
        {R"({"id": 1, "isOwner": "true"})", {1, QStringLiteral("Без названия"), QString(), false, 1, {}}},
        {R"({"id": 1, "isOwner": false, "role": "owner"})",
         {1, QStringLiteral("Без названия"), QString(), true, 1, {}}},
        {R"({"id": 1, "role": "Owner"})", {1, QStringLiteral("Без названия"), QString(), false, 1, {}}},
        {R"({"id": 1, "role": "member", "isOwner": 1})",
         {1, QStringLiteral("Без названия"), QString(), false, 1, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Collaboration::fromJson(json(c.json)), c.expected) << c.json;
    }
}

// The id has no default, so an absent or null one fails, and so does a text such as "7". Both
// 1e300 and 18446744073709551615 lie outside the signed 64-bit range. A null member count falls
// back to 1, but a text or an array in its place is an error.
TEST(CollaborationJson, UnreadableRecordsFail) {
    for (const char* text :
         {R"({})", R"({"id": null})", R"({"id": "7"})", R"({"id": true})", R"({"id": 1e300})",
          R"({"id": 18446744073709551615})", R"({"id": 1, "membersCount": "3"})",
          R"({"id": 1, "membersCount": []})", R"([1])"}) {
        EXPECT_THROW(Collaboration::fromJson(json(text)), velmora::JsonTypeError) << text;
    }
}

// The count comes from its own member and not from the list: 9 stays 9 although three members are
// read. List entries that are not objects are skipped, and a missing login becomes "unknown".
TEST(CollaborationJson, DetailsAndMembers) {
    const CollaborationDetails d = CollaborationDetails::fromJson(json(
        R"({"id": 3, "name": "T", "membersCount": 9,
            "members": [{"id": 1, "login": "ann", "role": "owner"}, "x", 5,
                        {"id": 2.7, "isOwner": true}, {"id": 4, "login": 12, "role": "member"}]})"));
    EXPECT_EQ(d.collaboration.id, 3);
    EXPECT_EQ(d.collaboration.membersCount, 9);
    const QList<CollaborationMember> expected{{1, QStringLiteral("ann"), true},
                                              {2, QStringLiteral("unknown"), false},
                                              {4, QStringLiteral("12"), false}};
    EXPECT_EQ(d.members, expected);

    // A missing list, or one that is not an array, means no members and leaves the rest of the
    // record readable.
    for (const char* noList :
         {R"({"id": 3})", R"({"id": 3, "members": {"id": 1}})", R"({"id": 3, "members": "a"})"}) {
        const CollaborationDetails empty = CollaborationDetails::fromJson(json(noList));
        EXPECT_TRUE(empty.members.isEmpty()) << noList;
        EXPECT_EQ(empty.collaboration.id, 3);
    }
    // An object in the list is held to the same rule as the record itself: without an id the whole
    // read fails, unlike the skipped "x" and 5 above.
    EXPECT_THROW(CollaborationDetails::fromJson(json(R"({"id": 3, "members": [{"login": "x"}]})")),
                 velmora::JsonTypeError);
}

TEST(CollaborationInvite, TokenFromInput) {
    struct Case {
        const char* input;
        std::optional<const char*> token;
    };
    // With "/join/" in the input, the token runs from the first such marker to the next blank,
    // slash, question mark or hash, so "/join/x/join/" gives "x" and "/join//abc" gives nothing.
    // Without the marker the whole trimmed input is the token, inner blanks included, unless it
    // holds a slash. Blanks include Unicode ones such as U+00A0 and U+3000.
    const Case cases[] = {
        {"  abc123  ", "abc123"},
        {"\t\u00A0abc\u2003\n", "abc"},
        {"https://api.velmora.app/join/abc?utm=1", "abc"},
        {"https://api.velmora.app/join/abc#frag", "abc"},
        {"https://api.velmora.app/join/abc/more/text", "abc"},
        {"https://api.velmora.app/join/abc def", "abc"},
        {"https://api.velmora.app/join/abc\u3000def", "abc"},
        {"  /join/a-b_c.d~!  ", "a-b_c.d~!"},
        {"see /join/first/join/second", "first"},
        {"/join/x/join/", "x"},
        {"код /join/Приглашение", "Приглашение"},
        {"ab cd", "ab cd"},
        {"a+b%c", "a+b%c"},
        {"https://api.velmora.app/join/", std::nullopt},
        {"https://api.velmora.app/join/?x=1", std::nullopt},
        {"https://api.velmora.app/join/#abc", std::nullopt},
        {"https://api.velmora.app/join//abc", std::nullopt},
        {"https://api.velmora.app/invite/abc", std::nullopt},
        {"a/b", std::nullopt},
        {"/abc", std::nullopt},
        {"ftp://abc", std::nullopt},
        {"", std::nullopt},
        {"   \t\n", std::nullopt},
        // Dots alone would name another path of the service.
        {".", std::nullopt},
        {"..", std::nullopt},
        {" ... ", std::nullopt},
        {"https://api.velmora.app/join/..?x", std::nullopt},
        {"a..", "a.."},
    };
    for (const auto& c : cases) {
        const auto token = Collaboration::tokenFromInput(QString::fromUtf8(c.input));
        if (c.token) {
            EXPECT_EQ(token, QString::fromUtf8(*c.token)) << c.input;
        } else {
            EXPECT_EQ(token, std::nullopt) << c.input << " gave " << token.value_or(QString()).toStdString();
        }
    }
}

TEST(CollaborationInvite, LinkOnlyWithAToken) {
    Collaboration c{1, QStringLiteral("T"), QStringLiteral("ck"), true, 1, QStringLiteral("a+b")};
    EXPECT_EQ(c.inviteLink(QStringLiteral("https://h.example")),
              QStringLiteral("https://h.example/join/a+b"));
    // This optional still holds a value, an empty string, so testing only for presence would build
    // a link ending in "/join/". The reset below covers the truly absent token.
    c.inviteToken = QString();
    EXPECT_EQ(c.inviteLink(QStringLiteral("https://h.example")), std::nullopt);
    c.inviteToken.reset();
    EXPECT_EQ(c.inviteLink(QStringLiteral("https://h.example")), std::nullopt);
}

} // namespace
