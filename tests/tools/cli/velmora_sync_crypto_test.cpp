// The cross-check program as a script would use it.

#include "platform/json/json.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>

using namespace velmora::test;

namespace {

// Gives input to the tool on its standard input and returns the result as bytes, since the tests
// compare the output exactly.
ToolRun run(const QStringList& args, const QByteArray& input) {
    return runTool("velmora-sync-crypto", args, input, std::chrono::seconds(10));
}

// Ten groups of four characters and one of three make 43, which in base64 without padding carry 32
// bytes, the key size of AES-256.
const QString kKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8");
// The same key in its display form, as a user would paste it.
const QString kDisplayKey = QStringLiteral("AAEC AwQF BgcI CQoL DA0O DxAR EhMU FRYX GBka Gxwd Hh8");
// With the same key, nonce, associated data and text, AES-GCM gives the same result each time, so
// the sealed output can be compared with this constant.
const QByteArray kEnvelope = R"({"v":1,"alg":"A256GCM","n":"AAAAAAAAAAAAAAAA","c":"dZ7U_I8O-58kissXIh3s",)"
                             R"("m":"ni7tOEUAH1js-XsyFopPTA=="})";

TEST(SyncCryptoCli, SealOpenAndCanonical) {
    const ToolRun sealed =
        run({"seal", "--key", kDisplayKey, "--nonce", "AAAAAAAAAAAAAAAA", "--aad", "p1|manifest"},
            R"({"b":1,"a":"x"})");
    EXPECT_EQ(sealed.exitCode, 0) << sealed.err.toStdString();
    EXPECT_EQ(sealed.out.trimmed(), kEnvelope);

    // The envelope was sealed with the spaced form of the key and is opened with the compact one,
    // so both must be read as the same key. The members went in as b, a and come out as a, b.
    const ToolRun opened = run({"open", "--key", kKey, "--aad", "p1|manifest"}, kEnvelope);
    EXPECT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    EXPECT_EQ(opened.out.trimmed(), R"({"a":"x","b":1})");

    // Members are sorted at each depth, the spaces between tokens go, and é stays as its two UTF-8
    // bytes instead of becoming an escape.
    const ToolRun canonical = run({"canonical"}, R"({ "z": [ {"b":null, "a":1} ], "A": "é" })");
    EXPECT_EQ(canonical.exitCode, 0);
    EXPECT_EQ(canonical.out.trimmed(), "{\"A\":\"\xC3\xA9\",\"z\":[{\"a\":1,\"b\":null}]}");
}

// This tool gives 1 for bad options as well as for data that does not open, unlike velmora-send
// with its separate code 2.
TEST(SyncCryptoCli, RefusalsExitWithOneAndAMessage) {
    QByteArray tampered = kEnvelope;
    // The fourth character of a base64 group carries six bits of data, so U to V changes the
    // decoded bytes and leaves the text valid. The refusal thus comes from the authentication tag.
    tampered.replace("dZ7U", "dZ7V");
    const std::tuple<const char*, QStringList, QByteArray, const char*> cases[] = {
        {"wrong key",
         {"open", "--key", QString(kKey).replace(0, 1, "B"), "--aad", "p1|manifest"},
         kEnvelope,
         "does not open"},
        {"wrong associated data",
         {"open", "--key", kKey, "--aad", "p2|manifest"},
         kEnvelope,
         "does not open"},
        {"tampered ciphertext", {"open", "--key", kKey, "--aad", "p1|manifest"}, tampered, "does not open"},
        {"envelope not JSON", {"open", "--key", kKey, "--aad", "a"}, "nope", ""},
        {"not a key", {"seal", "--key", "short", "--nonce", "AAAAAAAAAAAAAAAA", "--aad", "a"}, "{}", "key"},
        {"nonce of 9 bytes", {"seal", "--key", kKey, "--nonce", "AAAAAAAAAAAA", "--aad", "a"}, "{}", "nonce"},
        {"array to seal",
         {"seal", "--key", kKey, "--nonce", "AAAAAAAAAAAAAAAA", "--aad", "a"},
         "[1]",
         "object"},
        {"invalid JSON", {"canonical"}, "{", "not JSON"},
        {"missing option", {"open", "--key", kKey}, "{}", "--aad"},
        {"unknown command", {"frobnicate"}, "", "unknown command"},
    };
    for (const auto& [name, args, input, message] : cases) {
        const ToolRun r = run(args, input);
        EXPECT_EQ(r.exitCode, 1) << name;
        // A script takes standard output as the result, so a refusal must leave nothing there.
        EXPECT_TRUE(r.out.isEmpty()) << name;
        EXPECT_FALSE(r.err.isEmpty()) << name;
        EXPECT_TRUE(r.err.contains(message)) << name << ": " << r.err.toStdString();
    }
}

} // namespace
