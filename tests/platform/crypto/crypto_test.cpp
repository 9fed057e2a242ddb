/*
 * Checks AES-256-GCM sealing and opening and SHA-256 digests, both against fixed answers and
 * against each other. The fixed answers catch a mistake that sealing and opening share, which a
 * round trip would hide. The remaining tests use random keys and data, and compare the reusable
 * opener and the piecewise hash with their single-call forms.
 */
#include "platform/crypto/crypto.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora::crypto;

namespace {

// The 32 bytes 00, 01 and so on up to 1f: a fixed key, as the expected tags depend on it.
QByteArray key00to1f() {
    QByteArray k;
    for (int i = 0; i < 32; ++i) {
        k.append(static_cast<char>(i));
    }
    return k;
}

// Known answers computed with Node's crypto.createCipheriv('aes-256-gcm').
TEST(AesGcm, MatchesAnIndependentImplementation) {
    const QByteArray nonce = QByteArray::fromHex("cafebabefacedbaddecaf888");
    const QByteArray plain =
        QByteArray("\xd0\x9d\xd0\xb5\xd0\xbe\xd0\xb1\xd1\x80\xd0\xb0\xd0\xb1\xd0\xbe\xd1\x82\xd0\xb0"
                   "\xd0\xbd\xd0\xbd\xd0\xb0\xd1\x8f \xd0\xbe\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0: "
                   "token=abc");
    const Sealed noAad = aesGcmSeal(key00to1f(), nonce, plain);
    EXPECT_EQ(noAad.tag.toHex(), "ae9caa6f04dcf5ebc4fc1c4fe907e472");
    const Sealed withAad = aesGcmSeal(key00to1f(), nonce, plain, "hdr");
    EXPECT_EQ(withAad.tag.toHex(), "9de7a56f9af6e19d8e01048bd29e8e48");
    // The additional data is authenticated but not encrypted, so it changes the tag and leaves the
    // ciphertext as it was.
    EXPECT_EQ(noAad.ciphertext, withAad.ciphertext);
    EXPECT_EQ(aesGcmOpen(key00to1f(), nonce, withAad.ciphertext, withAad.tag, "hdr"), plain);
}

TEST(AesGcm, RefusesTamperingAndOddSizes) {
    const QByteArray key = randomBytes(32);
    const QByteArray nonce = randomBytes(12);
    const Sealed s = aesGcmSeal(key, nonce, "payload", "aad");
    // Flips one bit in each byte in turn, so that a comparison or a hash that skips a byte would
    // show.
    for (int i = 0; i < s.ciphertext.size(); ++i) {
        QByteArray ct = s.ciphertext;
        ct[i] = static_cast<char>(ct[i] ^ 1);
        EXPECT_FALSE(aesGcmOpen(key, nonce, ct, s.tag, "aad")) << "ciphertext byte " << i;
    }
    for (int i = 0; i < s.tag.size(); ++i) {
        QByteArray tag = s.tag;
        tag[i] = static_cast<char>(tag[i] ^ 0x80);
        EXPECT_FALSE(aesGcmOpen(key, nonce, s.ciphertext, tag, "aad")) << "tag byte " << i;
    }
    EXPECT_FALSE(aesGcmOpen(key, nonce, s.ciphertext, s.tag, "aaD"));
    // A tag cut to 12 bytes is refused although its bytes are right; a shorter tag would be easier
    // to forge.
    EXPECT_FALSE(aesGcmOpen(key, nonce, s.ciphertext, s.tag.left(12), "aad"));
    EXPECT_FALSE(aesGcmOpen(key, randomBytes(16), s.ciphertext, s.tag, "aad"));
    // Wrong sizes throw when sealing, whereas opening returns an empty optional for them, as it
    // does for tampered data.
    EXPECT_THROW(aesGcmSeal(key.left(16), nonce, "x"), CryptoError);
    EXPECT_THROW(aesGcmSeal(key, nonce.left(8), "x"), CryptoError);
    const Sealed empty = aesGcmSeal(key, nonce, "");
    // Opening an empty message gives a value that holds no bytes, which is not the same as the
    // missing value of a refusal.
    EXPECT_EQ(aesGcmOpen(key, nonce, empty.ciphertext, empty.tag), QByteArray(""));
}

// One opener opens value after value as aesGcmOpen does each, a refused one in between included.
TEST(AesGcm, AnOpenerOpensEachValueAsTheSingleCallDoes) {
    const QByteArray key = randomBytes(32);
    GcmOpener opener(key);
    for (int i = 0; i < 20; ++i) {
        const QByteArray nonce = randomBytes(12);
        const QByteArray plain = QByteArray::number(i).repeated(i);
        const Sealed s = aesGcmSeal(key, nonce, plain, "aad");
        QByteArray tag = s.tag;
        // Rounds 1, 4, 7 and so on get a bad tag; rounds 2, 7, 12 and 17 get other additional
        // data. Round 7 has both faults, and round 0 seals an empty text.
        if (i % 3 == 1) {
            tag[0] = static_cast<char>(tag[0] ^ 1);
        }
        const auto opened = opener.open(nonce, s.ciphertext, tag, i % 5 == 2 ? "other" : "aad");
        EXPECT_EQ(opened, aesGcmOpen(key, nonce, s.ciphertext, tag, i % 5 == 2 ? "other" : "aad")) << i;
        EXPECT_EQ(opened.has_value(), i % 3 != 1 && i % 5 != 2) << i;
        if (opened) {
            EXPECT_EQ(*opened, plain) << i;
        }
        // A nonce of the wrong size is refused in every round, and the next round shows that the
        // opener still works after it.
        EXPECT_FALSE(opener.open(nonce.left(8), s.ciphertext, s.tag, "aad")) << i;
    }
    const Sealed s = aesGcmSeal(key, randomBytes(12), "x");
    EXPECT_FALSE(GcmOpener(key.left(16)).open(randomBytes(12), s.ciphertext, s.tag)) << "a key of 16 bytes";
    EXPECT_FALSE(GcmOpener(QByteArray()).open(randomBytes(12), s.ciphertext, s.tag)) << "no key";
}

TEST(Sha256, KnownAnswers) {
    EXPECT_EQ(sha256("").toHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, BytesInPiecesHaveTheDigestOfThemAll) {
    const QByteArray bytes = randomBytes(1000);
    // Pieces of 7 leave a last one of 6 bytes (142 * 7 = 994), 64 is the SHA-256 block size, and
    // 999 leaves a single byte.
    for (const int piece : {1, 7, 64, 999, 1000}) {
        Sha256 hash;
        for (int at = 0; at < bytes.size(); at += piece) {
            hash.add(QByteArrayView(bytes).sliced(at, std::min(piece, int(bytes.size()) - at)));
        }
        EXPECT_EQ(hash.result(), sha256(bytes)) << piece;
    }
    EXPECT_EQ(Sha256().result(), sha256(""));
}

} // namespace
