// The sync formats against an independent implementation over Node's crypto, computed in this run.

#include "platform/crypto/crypto.h"
#include "services/sync/sync_base64.h"
#include "services/sync/sync_crypto.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <random>

using namespace velmora;

namespace {

// Hands the peer script the whole list of operations as one JSON text on standard input and parses
// the one JSON text it prints. A peer that hangs gives a test failure and an empty array, so the
// caller has to check the size before indexing the results.
Json runPeer(const Json& ops) {
    QProcess node;
    node.start(QStringLiteral("node"),
               {QStringLiteral(VELMORA_SOURCE_DIR "/tests/services/sync/sync_crypto_peer.js")});
    EXPECT_TRUE(node.waitForStarted(5000));
    node.write(QByteArray::fromStdString(writeJson(ops)));
    // Gives the peer its end of input; a script that reads to the end would otherwise wait until
    // the timeout. Qt closes the channel only after the queued bytes have gone out.
    node.closeWriteChannel();
    // Also false when node never started, so that case leaves with an empty array too.
    if (!node.waitForFinished(30000)) {
        node.kill();
        node.waitForFinished(2000);
        ADD_FAILURE() << "the Node peer did not finish";
        return Json::array();
    }
    const QByteArray out = node.readAllStandardOutput();
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    return parseJson(std::string_view(out.constData(), static_cast<size_t>(out.size())));
}

// Names drawn from ranges whose UTF-16 and code point orders disagree, plus ASCII and Cyrillic.
std::string randomName(std::mt19937& rng) {
    // No range touches the surrogates D800..DFFF, so each draw is a whole character. U+10000 is
    // D800 DC00 in UTF-16 and so sorts before U+E000, though its code point is larger. The first
    // range also takes in the backslash, which has to be escaped in a name.
    static const std::pair<char32_t, char32_t> ranges[] = {
        {0x41, 0x7A},     {0x410, 0x44F},     {0xD700, 0xD7FF},   {0xE000, 0xE0FF},
        {0xFF00, 0xFFFD}, {0x10000, 0x100FF}, {0x1F600, 0x1F64F}, {0x10FF00, 0x10FFFF}};
    std::uniform_int_distribution<int> pick(0, std::size(ranges) - 1);
    std::uniform_int_distribution<int> len(1, 4);
    QString name;
    for (int i = len(rng); i > 0; --i) {
        const auto& [lo, hi] = ranges[pick(rng)];
        const char32_t cp = std::uniform_int_distribution<char32_t>(lo, hi)(rng);
        name += QString::fromUcs4(&cp, 1);
    }
    return name.toStdString();
}

std::vector<Json> sampleValues() {
    std::vector<Json> values = {
        parseJson(std::string_view(R"({"id":"1714550000000001_request","name":"Получить","method":"GET"})")),
        parseJson(std::string_view(
            "{\"\xEF\xBC\x81\":1,\"\xF0\x9F\x98\x80\":2,\"\xEE\x80\x80\":3,\"\xEF\xBF\xBF\":4,"
            "\"\xED\x9F\xBF\":5,\"a\":6,\"Z\":7,\"\xC3\xA9\":8,\"aa\":9}")),
        parseJson(
            std::string_view(R"({"s":"q\" b\\ \b\t\n\f\r \u0001\u001f / \u007f \u2028\u2029","n":-17})")),
        parseJson(
            std::string_view(R"({"b":1,"a":[{"d":0,"c":null},[],{},[{"z":true,"y":false}]],"10":1,"9":2})")),
        Json::object(),
    };
    // The fixed seed repeats the same names in each run with the same standard library; the keys
    // and nonces of the test are random.
    std::mt19937 rng(20240501);
    for (int v = 0; v < 3; ++v) {
        Json object = Json::object();
        for (int i = 0; i < 150; ++i) {
            Json inner = Json::object();
            inner[randomName(rng)] = i;
            inner[randomName(rng)] = randomName(rng);
            // One draw in three wraps its object in an array, so sorting has to reach objects
            // inside arrays. A name drawn twice overwrites the earlier member, so fewer than 150
            // can remain.
            object[randomName(rng)] = i % 3 == 0 ? Json(Json::array({inner, i})) : inner;
        }
        values.push_back(std::move(object));
    }
    return values;
}

TEST(SyncCryptoAgainstNode, SameBytesBothWays) {
    const auto values = sampleValues();
    struct Case {
        QByteArray key;
        QByteArray nonce;
        QString aad;
    };
    std::vector<Case> cases;
    Json ops = Json::array();
    // Each value adds six operations in a fixed order, and the loop over the results relies on it:
    // value 2 has its answers at 12 to 17. An operation added here changes the factor 6 and the
    // r[] indexes as well.
    for (size_t i = 0; i < values.size(); ++i) {
        Case c{crypto::randomBytes(32), crypto::randomBytes(12),
               QStringLiteral("проект-%1|request|").arg(i) + QString(64, u'a')};
        const std::string key = SyncCrypto::encodeKey(c.key).toStdString();
        const std::string aad = c.aad.toStdString();
        ops.push_back({{"op", "canonical"}, {"value", values[i]}});
        ops.push_back({{"op", "hash"}, {"prefix", "p\nr" + std::to_string(i) + "\n"}, {"value", values[i]}});
        ops.push_back({{"op", "seal"},
                       {"key", key},
                       {"nonce", syncb64::encodeUrl(c.nonce, true).toStdString()},
                       {"aad", aad},
                       {"value", values[i]}});
        ops.push_back({{"op", "sealRandom"}, {"key", key}, {"aad", aad}, {"value", values[i]}});
        ops.push_back(
            {{"op", "open"},
             {"key", key},
             {"aad", aad},
             {"envelope", SyncCrypto::encryptJson(values[i], c.key, c.aad.toUtf8()).toStdString()}});
        // Sealed under the case's key but opened with a fresh one, so the peer has to report an
        // authentication error.
        ops.push_back(
            {{"op", "open"},
             {"key", SyncCrypto::encodeKey(crypto::randomBytes(32)).toStdString()},
             {"aad", aad},
             {"envelope", SyncCrypto::encryptJson(values[i], c.key, c.aad.toUtf8()).toStdString()}});
        cases.push_back(c);
    }
    const Json results = runPeer(ops);
    ASSERT_EQ(results.size(), ops.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const Json* r = &results[i * 6];
        const std::string canonical = canonicalJson(values[i]);
        EXPECT_EQ(r[0].value("text", ""), canonical) << "value " << i;
        EXPECT_EQ(r[1].value("hash", ""),
                  SyncCrypto::hashHex(QStringLiteral("p\nr%1\n").arg(i), values[i]).toStdString())
            << "value " << i;
        // Key, nonce, associated data and plaintext fully determine AES-GCM output, so the two
        // envelopes can be compared as text.
        EXPECT_EQ(
            r[2].value("envelope", ""),
            SyncCrypto::encryptJsonWithNonce(values[i], cases[i].key, cases[i].aad.toUtf8(), cases[i].nonce)
                .toStdString())
            << "value " << i;
        // The peer was given no nonce for this one, so its envelope text cannot be predicted;
        // opening it here is the check.
        const Json opened = SyncCrypto::decryptJson(QString::fromStdString(r[3].value("envelope", "")),
                                                    cases[i].key, cases[i].aad.toUtf8());
        EXPECT_EQ(canonicalJson(opened), canonical) << "value " << i;
        EXPECT_EQ(r[4].value("plain", ""), canonical) << "value " << i;
        EXPECT_EQ(r[5].value("error", ""), "auth") << "value " << i;
    }
}

} // namespace
