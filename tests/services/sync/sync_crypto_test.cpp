/*
 * Pins the sync formats to fixed answers and to their refusals: canonical JSON, the text form of
 * keys, content hashes, sealed envelopes and strict base64. Expected texts are literals where the
 * result is fixed; where a nonce or key is random, the tests go by lengths, round trips and
 * exceptions. Tampering goes through withMember, which alters decoded bytes and leaves a
 * well-formed envelope, while sealRaw produces envelopes that authenticate but can hold bad
 * content. That split matters because failed authentication has to surface as SyncDecryptException
 * and broken structure as SyncFormatError.
 */
#include "platform/crypto/crypto.h"
#include "services/sync/sync_base64.h"
#include "services/sync/sync_crypto.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The bytes count up from 00 to 1f, so a swapped or dropped byte shows in the result, which a key
// of equal bytes could hide.
QByteArray key00to1f() {
    QByteArray k;
    for (int i = 0; i < 32; ++i) {
        k.append(static_cast<char>(i));
    }
    return k;
}

// The bytes of key00to1f in unpadded base64: 256 bits take 43 characters of 6 bits, with two zero
// bits filling the last one. The final bytes 1e 1f give the ending "Hh8".
const QString kKeyText = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8");

Json parse(const char* text) {
    return parseJson(std::string_view(text));
}

// The input is parsed and written again; the expected text is compared byte for byte and is not
// parsed itself, so its member order and escapes count.
struct CanonicalCase {
    const char* name;
    const char* input;
    const char* expected;
};

TEST(CanonicalJson, OrdersByUtf16CodeUnitsAndEscapesOnlyWhatJsonRequires) {
    // Some cases turn on a single detail. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so it survives only as an integer. "10" sorts before "9" because '1' is the smaller
    // code unit. U+10000 is D800 DC00 and comes before U+1F601, D83D DE01. U+007F and U+2028 come
    // out raw although the input escapes them, while U+0001 stays escaped.
    const CanonicalCase cases[] = {
        {"nested objects and nulls", R"({"b":1,"a":[{"d":0,"c":null}]})",
         R"({"a":[{"c":null,"d":0}],"b":1})"},
        {"code unit order", R"({"é":1,"z":2,"aa":3,"a":4,"Z":5})", R"({"Z":5,"a":4,"aa":3,"z":2,"é":1})"},
        // U+1F600 is D83D DE00 in UTF-16, so it sorts before U+E000..U+FFFF (code point order
        // would put it last).
        {"above U+FFFF before U+E000..U+FFFF",
         "{\"\xEF\xBC\x81\":1,\"\xF0\x9F\x98\x80\":2,\"\xEE\x80\x80\":3,"
         "\"\xEF\xBF\xBF\":4,\"\xED\x9F\xBF\":5}",
         "{\"\xED\x9F\xBF\":5,\"\xF0\x9F\x98\x80\":2,\"\xEE\x80\x80\":3,\"\xEF\xBC\x81\":1,\"\xEF\xBF\xBF\":"
         "4}"},
        {"supplementary keys among themselves", "{\"\xF0\x9F\x98\x81\":1,\"\xF0\x90\x80\x80\":2}",
         "{\"\xF0\x90\x80\x80\":2,\"\xF0\x9F\x98\x81\":1}"},
        {"escapes", R"({"s":"q\" b\\ \b\t\n\f\r \u0001\u001f / \u007f"})",
         R"({"s":"q\" b\\ \b\t\n\f\r \u0001\u001f / )"
         "\x7f"
         R"("})"},
        {"U+2028 and non-ASCII stay raw", R"({"s":"\u2028\u2029 Привет"})",
         "{\"s\":\"\xE2\x80\xA8\xE2\x80\xA9 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\"}"},
        {"integers, booleans, empty containers",
         R"({"n":-42,"m":9007199254740993,"t":true,"f":false,"e":{},"a":[]})",
         R"({"a":[],"e":{},"f":false,"m":9007199254740993,"n":-42,"t":true})"},
        {"arrays keep their order", R"({"a":[3,1,[{"y":1,"x":2}],"b"]})",
         R"({"a":[3,1,[{"x":2,"y":1}],"b"]})"},
        {"integer-like names sort as text", R"({"9":1,"10":2,"a":3})", R"({"10":2,"9":1,"a":3})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicalJson(parse(c.input)), c.expected) << c.name;
    }
}

// When reads is false, decodeKey has to return no value; otherwise it has to return exactly the
// bytes of key00to1f.
struct KeyCase {
    const char* name;
    QString text;
    bool reads;
};

TEST(SyncKey, TextFormsAndPastedForms) {
    EXPECT_EQ(SyncCrypto::encodeKey(key00to1f()), kKeyText);
    const QString display = SyncCrypto::formatKeyForDisplay(kKeyText);
    EXPECT_EQ(display, QStringLiteral("AAEC AwQF BgcI CQoL DA0O DxAR EhMU FRYX GBka Gxwd Hh8"));
    // 43 characters make ten groups of four and one of three, and the ten blanks between them
    // bring the length to 53.
    EXPECT_EQ(display.size(), 53);
    EXPECT_EQ(display.split(u' ').size(), 11);

    // Three bytes fb split into the 6-bit values 62, 63, 47 and 59, so the text repeats "-_v7" and
    // holds both characters in which the two base64 alphabets differ.
    QString standardAlphabet = SyncCrypto::encodeKey(QByteArray(32, '\xfb'));
    // Without one of these characters the replacement below would change nothing and the standard
    // alphabet would go untested.
    ASSERT_TRUE(standardAlphabet.contains(u'-') || standardAlphabet.contains(u'_'));
    const QByteArray fbKey(32, '\xfb');
    standardAlphabet.replace(u'-', u'+').replace(u'_', u'/');
    EXPECT_EQ(SyncCrypto::decodeKey(standardAlphabet), fbKey);

    // Separators are dropped wherever they stand, and what is left has to be 43 characters, or 44
    // with a single '=' at the end. 42 characters carry only 31 whole bytes, and 44 without
    // padding carry 33. The cases with a foreign character keep the length at 43, so only the
    // alphabet can refuse them.
    const KeyCase cases[] = {
        {"key text", kKeyText, true},
        {"display form", display, true},
        {"padded", kKeyText + u'=', true},
        {"groups with dots", QString(display).replace(u' ', u'.'), true},
        {"broken over lines with tabs", kKeyText.left(20) + QStringLiteral("\r\n\t") + kKeyText.mid(20),
         true},
        {"no-break space, BOM and ideographic space",
         QChar(0xFEFF) + kKeyText.left(10) + QChar(0x00A0) + kKeyText.mid(10, 10) + QChar(0x3000) +
             kKeyText.mid(20),
         true},
        {"two padding characters", kKeyText + QStringLiteral("=="), false},
        {"42 characters", kKeyText.left(42), false},
        {"44 characters without padding", kKeyText + u'A', false},
        {"padding in the middle", kKeyText.left(20) + u'=' + kKeyText.mid(20), false},
        {"foreign character", kKeyText.left(42) + u'!', false},
        {"non-ASCII letter", kKeyText.left(42) + QChar(0x0416), false},
        {"empty", QString(), false},
        {"blanks and dots only", QStringLiteral(" . .\n"), false},
    };
    for (const auto& c : cases) {
        const auto key = SyncCrypto::decodeKey(c.text);
        if (c.reads) {
            EXPECT_EQ(key, key00to1f()) << c.name;
        } else {
            EXPECT_FALSE(key.has_value()) << c.name;
        }
    }
}

TEST(SyncKey, GeneratedFromEntropyAndTheRandomSource) {
    const std::vector<int> entropy = {0, 1, 255, 253, 128};
    const QByteArray random(32, '\x07');
    // The injected source makes the key predictable. It hands out at most 32 bytes, so the
    // expected hash is met only if generateKey asks for at least that many.
    const QByteArray key = SyncCrypto::generateKey(entropy, [&](int count) { return random.left(count); });
    // Each entropy number becomes one byte, followed by the random bytes, and SHA-256 of the whole
    // is the key. The explicit length 5 is needed because the literal starts with a zero byte,
    // where a C string would end.
    EXPECT_EQ(key, crypto::sha256(QByteArray(QByteArray("\x00\x01\xff\xfd\x80", 5) + random)));
    // The same entropy twice, now with the default random source: the keys have to differ, so
    // entropy alone does not decide the key.
    const QByteArray a = SyncCrypto::generateKey(entropy);
    const QByteArray b = SyncCrypto::generateKey(entropy);
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    EXPECT_EQ(SyncCrypto::encodeKey(a).size(), 43);
    EXPECT_FALSE(SyncCrypto::encodeKey(a).contains(u'='));
}

TEST(ContentHash, NamesTheRequestInItsProject) {
    const Json request = {{"id", "1714550000000001_request"}, {"name", "Получить"}, {"method", "GET"}};
    const QString project = QStringLiteral("1714550000000000_project");
    const QString hash =
        SyncCrypto::requestHash(project, QStringLiteral("1714550000000001_request"), request);
    // Computed independently: sha256sum over the same bytes.
    EXPECT_EQ(hash, QStringLiteral("54f4afd50d0d2054eb33444b75f3ff6b2df72d5320ef51a64793ed366f44216c"));
    // requestHash is hashHex with the prefix "project\nid\n". The line breaks belong to the
    // format: leaving one out would change each stored hash.
    EXPECT_EQ(SyncCrypto::hashHex(project + QStringLiteral("\n1714550000000001_request\n"), request), hash);
    // The request is unchanged in both comparisons; the id or project passed beside it is enough
    // to change the hash.
    EXPECT_NE(SyncCrypto::requestHash(project, QStringLiteral("other"), request), hash);
    EXPECT_NE(
        SyncCrypto::requestHash(QStringLiteral("other"), QStringLiteral("1714550000000001_request"), request),
        hash);
    // These texts are authenticated with each envelope, so changing the separator or the order
    // would stop existing envelopes from opening.
    EXPECT_EQ(SyncCrypto::manifestAad(QStringLiteral("p")), QByteArray("p|manifest"));
    EXPECT_EQ(SyncCrypto::requestAad(QStringLiteral("p"), QStringLiteral("ab")), QByteArray("p|request|ab"));
}

TEST(Envelope, KnownAnswerAndLayout) {
    // Node: createCipheriv('aes-256-gcm', 00..1f, 12 zero bytes), AAD "p1|manifest",
    // plaintext {"a":"x","b":1}.
    const QString envelope = SyncCrypto::encryptJsonWithNonce(parse(R"({"b":1,"a":"x"})"), key00to1f(),
                                                              "p1|manifest", QByteArray(12, 0));
    // The whole text is pinned, member order and padding included. The plaintext has 15 bytes and
    // GCM keeps the length, so "c" is 20 characters without padding; the 16-byte tag needs "==".
    EXPECT_EQ(envelope, QStringLiteral(R"({"v":1,"alg":"A256GCM","n":"AAAAAAAAAAAAAAAA",)"
                                       R"("c":"dZ7U_I8O-58kissXIh3s","m":"ni7tOEUAH1js-XsyFopPTA=="})"));
    EXPECT_EQ(SyncCrypto::decryptJson(envelope, key00to1f(), "p1|manifest"), parse(R"({"a":"x","b":1})"));

    const QString a = SyncCrypto::encryptJson(Json::object(), key00to1f(), "x");
    const QString b = SyncCrypto::encryptJson(Json::object(), key00to1f(), "x");
    EXPECT_NE(a, b) << "every envelope gets a fresh nonce";
    const Json parsed = parseJson(a);
    // 12 nonce bytes fill 16 characters exactly, while 16 tag bytes take 22 characters and two of
    // padding.
    EXPECT_EQ(parsed["n"].get<std::string>().size(), 16u);
    EXPECT_EQ(parsed["m"].get<std::string>().size(), 24u);
    EXPECT_TRUE(parsed["m"].get<std::string>().ends_with("=="));
}

// Rebuilds an envelope with one of its members' bytes changed.
QString withMember(const QString& envelope, const char* member,
                   const std::function<void(QByteArray&)>& change) {
    Json e = parseJson(envelope);
    // Dereferenced unchecked, so the member has to be present and be valid padded base64.
    QByteArray bytes = *syncb64::decode(jsonString(e[member]), syncb64::Padding::Required);
    change(bytes);
    // Padding is put back so that the altered envelope still passes the format check and the
    // refusal comes from the bytes themselves.
    e[member] = syncb64::encodeUrl(bytes, true).toStdString();
    return QString::fromStdString(writeJson(e));
}

TEST(Envelope, EveryAlteredByteFailsAuthentication) {
    const QByteArray key = crypto::randomBytes(32);
    const QByteArray aad = "proj|request|0123";
    const QString envelope = SyncCrypto::encryptJson(parse(R"({"name":"Запрос","n":[1,2,3]})"), key, aad);
    for (const char* member : {"n", "c", "m"}) {
        // Counts decoded bytes, not characters, because the loop below flips a bit in each byte
        // before encoding again.
        const int size = static_cast<int>(
            syncb64::decode(jsonString(parseJson(envelope)[member]), syncb64::Padding::Required)->size());
        for (int i = 0; i < size; ++i) {
            const QString tampered =
                withMember(envelope, member, [i](QByteArray& b) { b[i] = char(b[i] ^ 0x01); });
            EXPECT_THROW(SyncCrypto::decryptJson(tampered, key, aad), SyncDecryptException)
                << member << " byte " << i;
        }
    }
    for (int i = 0; i < aad.size(); ++i) {
        QByteArray other = aad;
        // Flipping 0x20 turns 'p' into 'P', so associated data that differs only in letter case
        // has to fail too.
        other[i] = char(other[i] ^ 0x20);
        EXPECT_THROW(SyncCrypto::decryptJson(envelope, key, other), SyncDecryptException) << "aad byte " << i;
    }
    // Longer and shorter associated data: a comparison of the common prefix alone would let one of
    // these through.
    EXPECT_THROW(SyncCrypto::decryptJson(envelope, key, aad + "x"), SyncDecryptException);
    EXPECT_THROW(SyncCrypto::decryptJson(envelope, key, aad.left(aad.size() - 1)), SyncDecryptException);
    EXPECT_THROW(SyncCrypto::decryptJson(envelope, crypto::randomBytes(32), aad), SyncDecryptException);
}

TEST(Envelope, ShortenedTagsAndOtherNonceSizesAreRefused) {
    const QByteArray key = crypto::randomBytes(32);
    const QString envelope = SyncCrypto::encryptJson(parse(R"({"a":1})"), key, "p|manifest");
    // The shortened tags are correct prefixes of the real one, so a check of just the bytes
    // supplied would accept them. Requiring the full 16 bytes is what refuses them.
    const std::pair<const char*, std::function<void(QByteArray&)>> cases[] = {
        {"tag cut to 12 bytes", [](QByteArray& b) { b.truncate(12); }},
        {"tag cut to 4 bytes", [](QByteArray& b) { b.truncate(4); }},
        {"tag grown to 17 bytes", [](QByteArray& b) { b.append('\0'); }},
    };
    for (const auto& [name, change] : cases) {
        EXPECT_THROW(SyncCrypto::decryptJson(withMember(envelope, "m", change), key, "p|manifest"),
                     SyncDecryptException)
            << name;
    }
    // GCM as such can work with nonces of other lengths, but the envelope takes 12 bytes only: 16
    // and 8 are both refused, and as a failed decryption, not as a format error.
    EXPECT_THROW(SyncCrypto::decryptJson(withMember(envelope, "n", [](QByteArray& b) { b.append(4, '\0'); }),
                                         key, "p|manifest"),
                 SyncDecryptException);
    EXPECT_THROW(SyncCrypto::decryptJson(withMember(envelope, "n", [](QByteArray& b) { b.truncate(8); }), key,
                                         "p|manifest"),
                 SyncDecryptException);
    // Role and project are bound: a manifest does not open as a request object.
    EXPECT_THROW(SyncCrypto::decryptJson(envelope, key, SyncCrypto::requestAad("p", "x")),
                 SyncDecryptException);
    EXPECT_THROW(SyncCrypto::decryptJson(envelope, key, SyncCrypto::manifestAad("q")), SyncDecryptException);
}

// Seals arbitrary bytes without going through encryptJson, so a plaintext that is no JSON object
// can still carry a valid tag and reach the checks that follow authentication.
QString sealRaw(const QByteArray& plain, const QByteArray& key, const QByteArray& aad) {
    const QByteArray nonce = crypto::randomBytes(12);
    const auto s = crypto::aesGcmSeal(key, nonce, plain, aad);
    return QStringLiteral(R"({"v":1,"alg":"A256GCM","n":"%1","c":"%2","m":"%3"})")
        .arg(syncb64::encodeUrl(nonce, true), syncb64::encodeUrl(s.ciphertext, true),
             syncb64::encodeUrl(s.tag, true));
}

// Passes only for SyncFormatError with the exact message. An envelope that opens, or one reported
// as a wrong key, is a failure under the case's name.
void expectFormatError(const QString& envelope, const QByteArray& key, const QString& message,
                       const char* name) {
    try {
        // The associated data is fixed to "a", so callers have to seal with "a" as well; with
        // other data a content case would end as a wrong key.
        SyncCrypto::decryptJson(envelope, key, "a");
        ADD_FAILURE() << name << ": opened";
    } catch (const SyncDecryptException&) {
        ADD_FAILURE() << name << ": reported as a wrong key";
    } catch (const SyncFormatError& e) {
        EXPECT_EQ(e.text(), message) << name;
    }
}

TEST(Envelope, MalformedEnvelopesAndPlaintexts) {
    const QByteArray key = crypto::randomBytes(32);
    // The first message covers the envelope's own structure, the second what comes out after
    // successful decryption.
    const QString badEnvelope = QStringLiteral("Некорректный конверт синхронизации");
    const QString badContent = QStringLiteral("Некорректное содержимое конверта");
    const QString good = SyncCrypto::encryptJson(parse(R"({"a":1})"), key, "a");
    Json unpadded = parseJson(good);
    // The tag loses just its "==", which shows that decryption demands padding even though the
    // characters are otherwise right.
    unpadded["m"] = jsonString(unpadded["m"]).remove(u'=').toStdString();
    Json missing = parseJson(good);
    missing.erase("c");
    Json notText = parseJson(good);
    notText["n"] = 5;
    Json badChar = parseJson(good);
    // Four characters, a valid length, so the '!' is the only reason to refuse it.
    badChar["c"] = "ab!d";

    // The last three envelopes are sealed with the right key and associated data, so they
    // authenticate and fail only on content: an array where an object is required, the byte ff,
    // which UTF-8 does not use, and a cut-off object.
    const std::tuple<const char*, QString, QString> cases[] = {
        {"array instead of an envelope", QStringLiteral("[1,2]"), badEnvelope},
        {"not JSON", QStringLiteral("{\"v\":1,"), badEnvelope},
        {"unpadded tag", QString::fromStdString(writeJson(unpadded)), badEnvelope},
        {"member missing", QString::fromStdString(writeJson(missing)), badEnvelope},
        {"member not a text", QString::fromStdString(writeJson(notText)), badEnvelope},
        {"character outside base64", QString::fromStdString(writeJson(badChar)), badEnvelope},
        {"plaintext an array", sealRaw("[1]", key, "a"), badContent},
        {"plaintext not UTF-8", sealRaw("{\"a\":\"\xff\"}", key, "a"), badContent},
        {"plaintext not JSON", sealRaw("{", key, "a"), badContent},
    };
    for (const auto& [name, envelope, message] : cases) {
        expectFormatError(envelope, key, message, name);
    }
}

// "v" and "alg" lie outside the authenticated data, and decryption ignores them: changed values
// neither fail the tag nor select another algorithm.
TEST(Envelope, VersionAndAlgorithmAreNotExamined) {
    const QByteArray key = crypto::randomBytes(32);
    Json e = parseJson(SyncCrypto::encryptJson(parse(R"({"k":"v"})"), key, "a"));
    e["v"] = 2;
    e["alg"] = "other";
    // The standard alphabet reads too.
    e["m"] = jsonString(e["m"]).replace(u'-', u'+').replace(u'_', u'/').toStdString();
    EXPECT_EQ(SyncCrypto::decryptJson(QString::fromStdString(writeJson(e)), key, "a"), parse(R"({"k":"v"})"));
}

// An envelope is named by what authenticates it: the same envelope in another text form keeps its
// name, any other envelope (the same plaintext sealed again included) has its own.
TEST(Envelope, DigestNamesTheEnvelopeWhateverItsTextForm) {
    const QByteArray key = crypto::randomBytes(32);
    const QString envelope = SyncCrypto::encryptJson(parse(R"({"k":"v"})"), key, "a");
    const QString digest = SyncCrypto::envelopeDigest(envelope);
    EXPECT_EQ(digest.size(), 22);

    Json e = parseJson(envelope);
    e["v"] = 2;
    e["alg"] = "other";
    e["m"] = jsonString(e["m"]).replace(u'-', u'+').replace(u'_', u'/').toStdString();
    // The same nonce, ciphertext and tag are rebuilt with other "v" and "alg" values and written
    // indented, so a digest taken over the envelope's text would differ.
    Json reordered = Json::object();
    for (const char* member : {"m", "c", "n", "alg", "v"}) {
        reordered[member] = e[member];
    }
    EXPECT_EQ(SyncCrypto::envelopeDigest(QString::fromStdString(writeJson(reordered, JsonStyle::Indented))),
              digest);

    // The plaintext, key and associated data are the same, but the fresh nonce makes it another
    // envelope with another digest.
    EXPECT_NE(SyncCrypto::envelopeDigest(SyncCrypto::encryptJson(parse(R"({"k":"v"})"), key, "a")), digest);
    // One flipped bit in any of the three members has to change the digest, so all three must go
    // into it. The altered envelopes would no longer open, but naming them needs no key.
    for (const char* member : {"n", "c", "m"}) {
        EXPECT_NE(SyncCrypto::envelopeDigest(
                      withMember(envelope, member, [](QByteArray& b) { b[0] = char(b[0] ^ 1); })),
                  digest)
            << member;
    }
    // With "c" and "m" absent there is nothing complete to name, so this throws and gives no
    // digest.
    EXPECT_THROW(SyncCrypto::envelopeDigest(QStringLiteral(R"({"n":"AAAA"})")), SyncFormatError);
}

TEST(Base64, StrictPaddingRules) {
    using syncb64::Padding;
    // Optional allows padding to be left out altogether, not in part: "YQ" reads but "YQ=" does
    // not. A lone "Y" holds 6 bits, too few for a byte. Blanks are refused here, so the tolerance
    // for pasted keys belongs to decodeKey. "-_-_" is 62, 63, 62, 63, which joins to fb ff bf, and
    // "+/+/" reads the same.
    const std::tuple<const char*, Padding, std::optional<QByteArray>> cases[] = {
        {"", Padding::Required, QByteArray()},
        {"YQ==", Padding::Required, QByteArray("a")},
        {"YQ", Padding::Required, std::nullopt},
        {"YQ", Padding::Optional, QByteArray("a")},
        {"YQ=", Padding::Optional, std::nullopt},
        {"YWI=", Padding::Required, QByteArray("ab")},
        {"YWI", Padding::Optional, QByteArray("ab")},
        {"YWJj", Padding::Required, QByteArray("abc")},
        {"YWJj====", Padding::Optional, std::nullopt},
        {"Y", Padding::Optional, std::nullopt},
        {"Y=Q=", Padding::Optional, std::nullopt},
        {"-_-_", Padding::Required, QByteArray("\xfb\xff\xbf")},
        {"+/+/", Padding::Required, QByteArray("\xfb\xff\xbf")},
        {"YW I=", Padding::Required, std::nullopt},
    };
    for (const auto& [text, padding, expected] : cases) {
        EXPECT_EQ(syncb64::decode(QString::fromLatin1(text), padding), expected) << text;
    }
    // The fourth byte, 01, stands alone in the last group and becomes "AQ"; the flag decides only
    // whether "==" follows. The output uses the URL alphabet, although decode reads both.
    EXPECT_EQ(syncb64::encodeUrl("\xfb\xff\xbf\x01", true), QStringLiteral("-_-_AQ=="));
    EXPECT_EQ(syncb64::encodeUrl("\xfb\xff\xbf\x01", false), QStringLiteral("-_-_AQ"));
}

} // namespace
