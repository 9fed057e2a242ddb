/*
 * Runs extractConsumerKeyFromJWT over a table of tokens built by hand. part() encodes a JSON text
 * as one segment, the test joins it with dots to plain dummy segments, and one loop compares each
 * result with the expected optional. No token is signed, so these cases rest on the shape of the
 * string and on what its middle segment decodes to.
 */
#include "services/console/token_payload.h"

#include <gtest/gtest.h>

using velmora::extractConsumerKeyFromJWT;

namespace {

QString part(const QByteArray& json, QByteArray::Base64Options options) {
    return QString::fromLatin1(json.toBase64(options));
}

TEST(TokenPayload, ConsumerKeyIsReadOnlyFromAReadableTextMember) {
    const auto url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    // "?>" encodes to "Pz4" in the standard alphabet's "+/" range: {"consumerKey":"?>?"}.
    const QByteArray odd = R"({"consumerKey":"?>?"})";
    struct Case {
        const char* name;
        QString token;
        std::optional<QString> key;
    };
    // In the "not UTF-8" case the segment is valid Base64, but a raw 0xff byte can't occur in
    // UTF-8, so it fails one step later than "@@@@" does.
    const std::vector<Case> cases = {
        {"unpadded URL-safe", "h." + part(R"({"consumerKey":"CK-1"})", url) + ".s", QStringLiteral("CK-1")},
        {"padded", "h." + part(R"({"consumerKey":"CK-1"})", QByteArray::Base64UrlEncoding) + ".s",
         QStringLiteral("CK-1")},
        {"standard alphabet", "h." + part(odd, QByteArray::Base64Encoding), QStringLiteral("?>?")},
        {"two parts suffice", "h." + part(R"({"consumerKey":"k"})", url), QStringLiteral("k")},
        {"one part", part(R"({"consumerKey":"k"})", url), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"not Base64", QStringLiteral("h.@@@@.s"), std::nullopt},
        {"not JSON", "h." + part("hello", url) + ".s", std::nullopt},
        {"not UTF-8", "h." + part("{\"consumerKey\":\"\xff\"}", url) + ".s", std::nullopt},
        {"array", "h." + part(R"(["consumerKey"])", url) + ".s", std::nullopt},
        {"numeric key", "h." + part(R"({"consumerKey":5})", url) + ".s", std::nullopt},
        {"null key", "h." + part(R"({"consumerKey":null})", url) + ".s", std::nullopt},
        {"no key", "h." + part(R"({"sub":"x"})", url) + ".s", std::nullopt},
    };
    for (const auto& c : cases) {
        // The cases share one EXPECT_EQ, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractConsumerKeyFromJWT(c.token), c.key);
    }
}

} // namespace
