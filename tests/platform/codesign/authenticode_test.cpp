// The signature check of an installer against executables signed at test time.

#include "platform/codesign/authenticode.h"
#include "platform/codesign/pe_image.h"
#include "platform/crypto/crypto.h"
#include "support/signed_installers.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <openssl/pkcs7.h>

using namespace velmora;
using namespace velmora::codesign;
using namespace velmora::test;

namespace {

// The signer's signature value inside a signed image (its certificate table comes last).
QByteArray signatureValueOf(const QByteArray& image) {
    // The PE header offset is stored at 0x3c. Past it come the 4-byte signature and the 20-byte
    // file header (24), then 112 bytes of a 64-bit optional header up to the data directories,
    // then four entries of 8 bytes, since the certificate table is the fifth. With the PE header
    // at 0x40 this gives 64 + 24 + 112 + 32 = 232.
    const qsizetype entry = qFromLittleEndian<quint32>(image.constData() + 0x3c) + 24 + 112 + 4 * 8;
    // Unlike the other data directories, this one holds a plain file offset and not a virtual
    // address, so it indexes the image bytes directly.
    const qsizetype table = qFromLittleEndian<quint32>(image.constData() + entry);
    // The first 8 bytes of the table are the entry's own header; the DER structure begins right
    // after them.
    const auto* der = reinterpret_cast<const unsigned char*>(image.constData() + table + 8);
    // The length given may include the zero padding at the end: d2i_PKCS7 reads one structure and
    // ignores what follows it.
    PKCS7* p7 = d2i_PKCS7(nullptr, &der, static_cast<long>(image.size() - table - 8));
    if (p7 == nullptr) {
        return {};
    }
    // The value still belongs to p7, so its bytes are copied into the result before p7 is freed.
    const ASN1_OCTET_STRING* value = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0)->enc_digest;
    QByteArray out(reinterpret_cast<const char*>(value->data), value->length);
    PKCS7_free(p7);
    return out;
}

// Where a signed image keeps its certificate table: the data-directory entry and the table.
struct TableAt {
    // File position of the directory entry itself: 4 bytes of table offset followed by 4 bytes of
    // table size.
    qsizetype entry = 0;
    qsizetype offset = 0;
    qsizetype size = 0;
};

// Reads the entry with the same arithmetic as signatureValueOf, so it too expects an image with
// the 64-bit optional header. The entry's position is returned as well because withTable writes a
// new size there.
TableAt tableOf(const QByteArray& image) {
    TableAt at;
    at.entry = qFromLittleEndian<quint32>(image.constData() + 0x3c) + 24 + 112 + 4 * 8;
    at.offset = qFromLittleEndian<quint32>(image.constData() + at.entry);
    at.size = qFromLittleEndian<quint32>(image.constData() + at.entry + 4);
    return at;
}

// The PKCS#7 blob of the signature, without the entry's header and padding.
QByteArray signatureBlobOf(const QByteArray& image) {
    const TableAt at = tableOf(image);
    const auto* start = reinterpret_cast<const unsigned char*>(image.constData() + at.offset + 8);
    const unsigned char* end = start;
    // d2i_PKCS7 moves end past the structure it has read, so end - start is the exact DER length.
    // The table size alone would not tell it, as up to 7 bytes of padding may follow the blob.
    PKCS7* p7 = d2i_PKCS7(nullptr, &end, static_cast<long>(at.size - 8));
    if (p7 == nullptr) {
        return {};
    }
    PKCS7_free(p7);
    // The bytes are taken from the image and not from p7, so freeing p7 first does no harm.
    return QByteArray(reinterpret_cast<const char*>(start), end - start);
}

// A certificate entry holding the bytes, padded with zeros to 8; its length with or without the
// padding.
QByteArray certificateEntry(const QByteArray& content, bool lengthWithPadding = true) {
    QByteArray entry(8, '\0');
    entry += content;
    // Rounds up to the next multiple of 8: 100 bytes of content make an entry of 108, and (108 +
    // 7) / 8 * 8 = 112, so four zeros are added below.
    const qsizetype padded = (entry.size() + 7) / 8 * 8;
    // The length counts the 8-byte header too. Without the padding it reads 108 in that example,
    // while the entry still takes up 112 bytes in the table.
    qToLittleEndian<quint32>(static_cast<quint32>(lengthWithPadding ? padded : entry.size()), entry.data());
    qToLittleEndian<quint16>(0x0200, entry.data() + 4);
    qToLittleEndian<quint16>(0x0002, entry.data() + 6);
    // The padding is written whichever length was declared, so the next entry in a table starts on
    // an 8-byte boundary.
    return entry + QByteArray(padded - entry.size(), '\0');
}

// The image with another certificate table in place of its own, still the last thing in the file.
QByteArray withTable(QByteArray image, const QByteArray& table) {
    // Read before the cut. The directory entry lies in the headers, ahead of the table, so its
    // position still holds after the image is truncated and extended.
    const TableAt at = tableOf(image);
    image.truncate(at.offset);
    image += table;
    // Only the size changes, as the new table starts where the old one did. The Authenticode hash
    // leaves out this directory entry along with the table, so the old signature still matches the
    // image.
    qToLittleEndian<quint32>(static_cast<quint32>(table.size()), image.data() + at.entry + 4);
    return image;
}

// Shares one temporary directory, one trusted root and one unsigned image among the tests, so that
// each test only has to issue certificates and sign. The tests leave these shared values unchanged
// and write their files under names of their own, which keeps them independent of the order they
// run in.
class AuthenticodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The directory has to come first: path(), used two lines below, reads s_dir.
        s_dir = new QTemporaryDir;
        s_trusted = new TestAuthority(QStringLiteral("Velmora Test Root"));
        s_unsigned = writeTestFile(path("unsigned.exe"), minimalPeImage());
        // The publisher name and the organisation that a signer's certificate must carry; the
        // cases below vary one of them at a time.
        s_pin = {QStringLiteral("Velmora"), QStringLiteral("Velmora")};
    }
    static void TearDownTestSuite() {
        delete s_trusted;
        // Deleting the QTemporaryDir also removes the signed files written into it.
        delete s_dir;
    }

    static QString path(const char* name) { return s_dir->filePath(QString::fromLatin1(name)); }

    // Signs the shared unsigned image into a new file and returns its path. A signing failure is
    // recorded without ending the test, so the path comes back even then, and the checks that
    // follow will fail as well.
    static QString signedBy(const char* name, const Issued& signer,
                            const std::optional<TimeStamping>& stamp = {},
                            const QString& digest = QStringLiteral("sha256")) {
        const QString out = path(name);
        const auto error = signFile(s_unsigned, out, signer, stamp, digest);
        EXPECT_FALSE(error) << error->toStdString();
        return out;
    }

    // Holds the test root alone, without the system's roots, so the verdicts do not depend on what
    // the machine trusts.
    static TrustAnchors anchors() {
        TrustAnchors a;
        a.addPem(s_trusted->rootPem());
        return a;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline TestAuthority* s_trusted = nullptr;
    static inline QString s_unsigned;
    static inline PublisherPin s_pin;
};

// Starts from one valid file and breaks one thing in each case, so that every refusal can be tied
// to its own reason. The wording is checked too: a file refused for some other cause would fail
// the test.
TEST_F(AuthenticodeTest, AcceptsOnlyOurPublishersIntactSignatureFromATrustedRoot) {
    const Issued ours = s_trusted->issue(QStringLiteral("Velmora"), QStringLiteral("Velmora"));
    const QString valid = signedBy("valid.exe", ours);

    QByteArray bytes = readTestFile(valid);
    bytes[0x200] = '\x90'; // the code section
    const QString tampered = writeTestFile(path("tampered.exe"), bytes);
    bytes = readTestFile(valid);
    bytes.append(QByteArray(16, 'x'));
    const QString appended = writeTestFile(path("appended.exe"), bytes);
    // The header checksum is left out of the signed hash: changing it breaks nothing.
    bytes = readTestFile(valid);
    // The image has its PE header at 0x40, so 0x44 is the file header; 20 bytes of it and 64 of
    // the optional header lead to the checksum field, at 68 + 20 + 64 = 152.
    qToLittleEndian<quint32>(0x12345678, bytes.data() + 0x44 + 20 + 64);
    const QString checksum = writeTestFile(path("checksum.exe"), bytes);
    // The image is intact, the signature over it is not.
    bytes = readTestFile(valid);
    const QByteArray signature = signatureValueOf(bytes);
    ASSERT_FALSE(signature.isEmpty());
    // Finds the signature value by its bytes and flips one bit in its middle. The DER around it
    // keeps its lengths, so the blob still parses and the failure comes from the signature check
    // and not from the reading.
    bytes[bytes.indexOf(signature) + signature.size() / 2] ^= 1;
    const QString forged = writeTestFile(path("forged.exe"), bytes);

    // Bears the same name as the trusted root but is another authority, so a comparison of root
    // names alone would let its signer through.
    const TestAuthority stranger(QStringLiteral("Velmora Test Root"));
    const QString untrusted =
        signedBy("untrusted.exe", stranger.issue(QStringLiteral("Velmora"), QStringLiteral("Velmora")));
    const QString someoneElse = signedBy(
        "someone-else.exe", s_trusted->issue(QStringLiteral("Someone Else"), QStringLiteral("Velmora")));
    const QString otherOrganization =
        signedBy("other-org.exe", s_trusted->issue(QStringLiteral("Velmora"), QStringLiteral("Other Ltd")));
    // Our name beside another one is not our name.
    const QString twoNames =
        signedBy("two-names.exe",
                 s_trusted->issue(QStringList{QStringLiteral("Velmora"), QStringLiteral("Someone Else")},
                                  QStringList{QStringLiteral("Velmora")}));
    const QString twoOrganizations =
        signedBy("two-orgs.exe",
                 s_trusted->issue(QStringList{QStringLiteral("Velmora")},
                                  QStringList{QStringLiteral("Other Ltd"), QStringLiteral("Velmora")}));
    const QString notForCode =
        signedBy("server-cert.exe", s_trusted->issue(QStringLiteral("Velmora"), QStringLiteral("Velmora"),
                                                     CertificateUse::serverAuth));
    // The validity is given in days from now: this certificate began 30 days ago and ended
    // yesterday, and the file carries no time stamp to vouch for an earlier moment.
    const QString expired =
        signedBy("expired.exe", s_trusted->issue(QStringLiteral("Velmora"), QStringLiteral("Velmora"),
                                                 CertificateUse::codeSigning, {-30, -1}));
    // The signer is the same as for the valid file; only the image digest differs.
    const QString sha1 = signedBy("sha1.exe", ours, {}, QStringLiteral("sha1"));
    // Begins with the two letters of an executable but is too short to hold the header offset at
    // 0x3c.
    const QString notPe = writeTestFile(path("notes.exe"), "MZ but nothing else");

    const struct {
        const char* name;
        QString file;
        const char* refusal; // nullptr: accepted
    } cases[] = {
        {"valid", valid, nullptr},
        {"checksum changed after signing", checksum, nullptr},
        {"unsigned", s_unsigned, "не подписан"},
        {"tampered after signing", tampered, "изменено после подписания"},
        {"bytes after the signature", appended, "не в конце файла"},
        {"signature value altered", forged, "не сходится"},
        {"untrusted root of the same name", untrusted, "не доверенным центром"},
        {"wrong publisher", someoneElse, "другим издателем: «Someone Else»"},
        {"wrong organisation", otherOrganization, "другой организацией: «Other Ltd»"},
        {"our name beside another", twoNames, "другим издателем: «Velmora, Someone Else»"},
        {"our organisation beside another", twoOrganizations, "другой организацией: «Other Ltd, Velmora»"},
        {"certificate not for code signing", notForCode, "не предназначен для подписи программ"},
        {"expired without a time stamp", expired, "истёк"},
        {"SHA-1 image hash", sha1, "не поддерживается: SHA1"},
        {"not an executable", notPe, "не является программой Windows"},
        {"missing file", path("missing.exe"), "не удалось прочитать"},
    };
    for (const auto& c : cases) {
        const SignatureVerdict verdict = verifyAuthenticode(c.file, anchors(), s_pin);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(verdict.accepted) << c.name << ": " << verdict.reason.toStdString();
            // This is the digest of the whole file, signature and checksum included, and so
            // differs from the image hash that was signed.
            EXPECT_EQ(verdict.fileSha256, crypto::sha256(readTestFile(c.file))) << c.name;
        } else {
            EXPECT_FALSE(verdict.accepted) << c.name;
            // Looks for a fragment, so the message may say more around it, but a change to these
            // words has to be made here too.
            EXPECT_TRUE(verdict.reason.contains(QString::fromUtf8(c.refusal)))
                << c.name << ": " << verdict.reason.toStdString();
        }
    }
}

TEST_F(AuthenticodeTest, TheCertificateTableHoldsTheSignatureAndNothingElse) {
    // The image hash leaves the table out, so bytes hidden in it would keep the signature valid.
    const QByteArray valid = readTestFile(
        signedBy("table.exe", s_trusted->issue(QStringLiteral("Velmora"), QStringLiteral("Velmora"))));
    const QByteArray blob = signatureBlobOf(valid);
    ASSERT_FALSE(blob.isEmpty());
    // Rebuilds the entry from the bare blob, so that the cases differ from the accepted table only
    // in what they add to it.
    const QByteArray entry = certificateEntry(blob);
    // Padding may reach the next multiple of 8, at most 7 zeros; 16 more inside the declared
    // length are therefore foreign bytes even though they are zeros. The last case exceeds the cap
    // by the length of a whole entry.
    const struct {
        const char* name;
        QByteArray table;
        const char* refusal; // nullptr: accepted
    } cases[] = {
        {"the signature alone", entry, nullptr},
        {"its length without the padding", certificateEntry(blob, false), nullptr},
        {"bytes after the signature inside the entry", certificateEntry(blob + "smuggled"),
         "после самой подписи есть посторонние байты"},
        {"zeros past the padding inside the entry", certificateEntry(blob + QByteArray(16, '\0')),
         "после самой подписи есть посторонние байты"},
        {"bytes after the entry", entry + "smuggled", "после записи подписи есть посторонние байты"},
        {"a second entry", entry + certificateEntry("second"), "больше одной записи"},
        {"the same entry twice", entry + entry, "больше одной записи"},
        {"a table past the cap", entry + QByteArray(kMaxCertificateTableBytes, '\0'), "больше 4 МБ"},
    };
    for (const auto& c : cases) {
        // The file is overwritten for each case, which works because it is verified before the
        // next one is written.
        const QString file = writeTestFile(path("smuggled.exe"), withTable(valid, c.table));
        const SignatureVerdict verdict = verifyAuthenticode(file, anchors(), s_pin);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(verdict.accepted) << c.name << ": " << verdict.reason.toStdString();
        } else {
            EXPECT_FALSE(verdict.accepted) << c.name;
            EXPECT_TRUE(verdict.reason.contains(QString::fromUtf8(c.refusal)))
                << c.name << ": " << verdict.reason.toStdString();
        }
    }
}

// The same expired signer is used three times and only the stamp differs, so the stamp alone
// decides the verdict.
TEST_F(AuthenticodeTest, AnExpiredSignerPassesWithATimeStampFromItsValidity) {
    const Issued expired = s_trusted->issue(QStringLiteral("Velmora"), QStringLiteral("Velmora"),
                                            CertificateUse::codeSigning, {-30, -2});
    const Issued tsa =
        s_trusted->issue(QStringLiteral("Velmora Test TSA"), {}, CertificateUse::timeStamping, {-60, 60});
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Ten days ago lies inside the signer's validity, which ran from 30 to 2 days ago. The next
    // stamp, one day old, falls after its end. The stamping certificate itself is valid at both
    // moments.
    const TimeStamping within{tsa, tsa.certificatePem + s_trusted->rootPem(), now - 10 * 86400};
    const TimeStamping after{tsa, tsa.certificatePem + s_trusted->rootPem(), now - 86400};
    const TestAuthority stranger(QStringLiteral("Stranger Root"));
    const Issued strangeTsa =
        stranger.issue(QStringLiteral("Stranger TSA"), {}, CertificateUse::timeStamping, {-60, 60});
    // The moment is as good as in the accepted stamp; only the root behind it is not among the
    // anchors.
    const TimeStamping untrustedStamp{strangeTsa, strangeTsa.certificatePem + stranger.rootPem(),
                                      now - 10 * 86400};

    const SignatureVerdict stamped =
        verifyAuthenticode(signedBy("stamped.exe", expired, within), anchors(), s_pin);
    EXPECT_TRUE(stamped.accepted) << stamped.reason.toStdString();
    const SignatureVerdict late = verifyAuthenticode(signedBy("late.exe", expired, after), anchors(), s_pin);
    EXPECT_FALSE(late.accepted);
    // The reason must speak of the moment of the stamp: this stamp verifies, so the signer is
    // judged at that time and not at the present one.
    EXPECT_TRUE(late.reason.contains(QStringLiteral("в момент метки времени"))) << late.reason.toStdString();
    // A time stamp that does not verify counts for nothing: the signer must be valid now.
    const SignatureVerdict strange =
        verifyAuthenticode(signedBy("strange.exe", expired, untrustedStamp), anchors(), s_pin);
    EXPECT_FALSE(strange.accepted);
    EXPECT_TRUE(strange.reason.contains(QStringLiteral("истёк"))) << strange.reason.toStdString();
}

TEST_F(AuthenticodeTest, RootsComeFromTheSystemAndFromPem) {
    const TrustAnchors system = TrustAnchors::system();
    // Needs a machine that has trusted roots installed.
    EXPECT_FALSE(system.roots.isEmpty());
    TrustAnchors anchors;
    EXPECT_FALSE(anchors.addPem("no certificate here"));
    EXPECT_TRUE(anchors.addPem(s_trusted->rootPem() + s_trusted->rootPem()));
    // The same certificate added twice counts twice: the list keeps duplicates.
    EXPECT_EQ(anchors.roots.size(), 2);
    // Our installers are refused when only the system's roots are trusted and a test root signed.
    const QString valid =
        signedBy("system-only.exe", s_trusted->issue(QStringLiteral("Velmora"), QStringLiteral("Velmora")));
    EXPECT_FALSE(verifyAuthenticode(valid, system, PublisherPin::builtIn()).accepted);
    // The same file and the same pin pass with the test root, which shows that the refusal above
    // came from the roots and not from the publisher.
    EXPECT_TRUE(verifyAuthenticode(valid, anchors, PublisherPin::builtIn()).accepted);
}

} // namespace
