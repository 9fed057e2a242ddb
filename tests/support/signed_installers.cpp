/*
 * Makes throwaway certificates, a minimal Windows executable and signed copies of files for tests.
 * A TestAuthority creates a key and a self-signed root when constructed, then issues end
 * certificates under it as PEM text with their private keys. signFile writes such PEM text to a
 * temporary folder and lets the osslsigncode tool do the signing. OpenSSL objects are raw pointers
 * freed by hand within this code, so callers receive bytes only, and the authority's own private
 * key is not among them.
 */
#include "support/signed_installers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace velmora::test {

namespace {

// Overwrites bytes in place and never grows the array, so offset plus the size of T must lie
// inside it. Callers name T to fix the field's width: put<quint16> of 0x8664 stores the two bytes
// 64 86.
template <typename T> void put(QByteArray& bytes, qsizetype offset, T value) {
    qToLittleEndian(value, bytes.data() + offset);
}

// The caller owns the key and frees it with EVP_PKEY_free.
EVP_PKEY* newKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) {
        throw std::runtime_error("EC key generation failed");
    }
    return key;
}

QByteArray pemOf(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer leads into the BIO's own buffer, so the bytes are copied before BIO_free
    // releases it.
    QByteArray pem(data, size);
    BIO_free(bio);
    return pem;
}

QByteArray pemOf(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written unencrypted, so the signing tool can read it
    // without a password.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, size);
    BIO_free(bio);
    return pem;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    // The context supplies the certificates from which "hash" and "keyid" values are computed; a
    // plain value such as "CA:FALSE" does not need it.
    X509V3_set_ctx(&ctx, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (extension == nullptr) {
        throw std::runtime_error(std::string("bad extension ") + value);
    }
    // Adds a copy at the end of the list, which is why the extension is still freed here.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// issuer == nullptr: a self-signed root; else an end certificate for the extended usage.
X509* makeCertificate(EVP_PKEY* key, const QStringList& commonNames, const QStringList& organizations,
                      X509* issuer, EVP_PKEY* issuerKey, Validity validity,
                      const char* extendedUsage = nullptr) {
    X509* certificate = X509_new();
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clears the top bit, for example 0xF3 to 0x73, so the serial fits in 16 bytes without a
    // leading zero byte to mark it positive.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    // Both limits are days from now: {-3650, 3650} spans about ten years either way, and a
    // negative toDays makes a certificate that has already expired.
    X509_time_adj_ex(X509_getm_notBefore(certificate), validity.fromDays, 0, nullptr);
    X509_time_adj_ex(X509_getm_notAfter(certificate), validity.toDays, 0, nullptr);
    X509_NAME* name = X509_get_subject_name(certificate);
    const auto add = [name](int nid, const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        // The first -1 takes the length up to the terminating zero; the second, with the 0,
        // appends a separate entry. Two common names thus become two entries in the order given.
        X509_NAME_add_entry_by_NID(name, nid, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(utf8.constData()), -1, -1, 0);
    };
    for (const QString& cn : commonNames) {
        add(NID_commonName, cn);
    }
    for (const QString& o : organizations) {
        add(NID_organizationName, o);
    }
    // Comes after the subject is filled in, because a root copies its own name as issuer and would
    // otherwise get an empty one.
    X509_set_issuer_name(certificate, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(certificate, key);
    X509* signer = issuer != nullptr ? issuer : certificate;
    // Needs the public key set above, since the identifier is a hash of it.
    addExtension(certificate, signer, NID_subject_key_identifier, "hash");
    if (issuer == nullptr) {
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Copies the issuer's subject key identifier, which the root received when it was made;
        // this links the two certificates beyond their names.
        addExtension(certificate, signer, NID_authority_key_identifier, "keyid:always");
        addExtension(certificate, signer, NID_basic_constraints, "CA:FALSE");
        addExtension(certificate, signer, NID_key_usage, "critical,digitalSignature");
        // An end certificate must be given a usage; the null default suits only a root, which does
        // not get here.
        addExtension(certificate, signer, NID_ext_key_usage, extendedUsage);
    }
    // Signing comes last because the signature covers every field and extension set before it. A
    // root has no issuer key and signs with its own.
    X509_sign(certificate, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return certificate;
}

} // namespace

QByteArray minimalPeImage(const QByteArray& code) {
    constexpr int kFileAlignment = 0x200;
    // Empty code becomes a single x64 return instruction, so the section is never empty.
    const QByteArray body = code.isEmpty() ? QByteArray(1, '\xC3') : code;
    // Rounds up to whole 512-byte blocks: 1 byte gives 512, 513 bytes give 1024. With the header
    // block in front, the smallest image is 1024 bytes.
    const int rawSize =
        static_cast<int>((body.size() + kFileAlignment - 1) / kFileAlignment * kFileAlignment);
    QByteArray image(kFileAlignment + rawSize, '\0');
    // DOS header: "MZ" and where the PE header starts.
    image[0] = 'M';
    image[1] = 'Z';
    // The field at 0x3c holds the offset of the PE header, here directly after the 64-byte DOS
    // header.
    put<quint32>(image, 0x3c, 0x40);
    // PE signature and file header: x64, one section, a PE32+ optional header of 240 bytes.
    image.replace(0x40, 4, QByteArray("PE\0\0", 4));
    const qsizetype file = 0x44;
    put<quint16>(image, file, 0x8664);
    put<quint16>(image, file + 2, 1);
    put<quint16>(image, file + 16, 240);
    put<quint16>(image, file + 18, 0x0022); // executable, large-address aware
    // The file header is 20 bytes long, so the optional header starts at 0x58 and the section
    // table, 240 bytes on, at 0x148. Its one 40-byte entry ends at 0x170, inside the 0x200 bytes
    // reserved for headers.
    const qsizetype opt = file + 20;
    put<quint16>(image, opt, 0x20b);
    put<quint32>(image, opt + 4, static_cast<quint32>(rawSize)); // size of code
    put<quint32>(image, opt + 16, 0x1000);                       // entry point
    put<quint32>(image, opt + 20, 0x1000);                       // base of code
    put<quint64>(image, opt + 24, 0x140000000ULL);               // image base
    put<quint32>(image, opt + 32, 0x1000);                       // section alignment
    put<quint32>(image, opt + 36, kFileAlignment);
    put<quint16>(image, opt + 40, 6); // operating system version
    put<quint16>(image, opt + 48, 6); // subsystem version
    // Size in memory, in steps of 0x1000: one for the headers plus the rounded section. A raw size
    // of 0x200 gives 0x2000, one of 0x1200 gives 0x3000.
    const quint32 imageSize = 0x1000 + (static_cast<quint32>(rawSize) + 0xfff) / 0x1000 * 0x1000;
    put<quint32>(image, opt + 56, imageSize);
    put<quint32>(image, opt + 60, kFileAlignment); // size of headers
    put<quint16>(image, opt + 68, 3);              // console subsystem
    put<quint16>(image, opt + 70, 0x8160);         // DLL characteristics: NX, dynamic base, high entropy
    put<quint64>(image, opt + 72, 0x100000);       // stack reserve
    put<quint64>(image, opt + 80, 0x1000);         // stack commit
    put<quint64>(image, opt + 88, 0x100000);       // heap reserve
    put<quint64>(image, opt + 96, 0x1000);         // heap commit
    // Sixteen entries of 8 bytes after the first 112 bytes make up the 240 declared in the file
    // header.
    put<quint32>(image, opt + 108, 16);            // data directories, all empty
    // The section table: ".text", readable and executable code.
    const qsizetype section = opt + 240;
    image.replace(section, 5, QByteArray(".text"));
    // The size in memory is the unpadded length, while the raw size below includes the padding.
    // The address 0x1000 equals the entry point, so execution begins at the first byte of the
    // code.
    put<quint32>(image, section + 8, static_cast<quint32>(body.size()));
    put<quint32>(image, section + 12, 0x1000);
    put<quint32>(image, section + 16, static_cast<quint32>(rawSize));
    put<quint32>(image, section + 20, kFileAlignment);
    put<quint32>(image, section + 36, 0x60000020);
    // Replaces as many bytes as it inserts, so the image keeps its length and the padding stays
    // zero.
    image.replace(kFileAlignment, body.size(), body);
    return image;
}

struct TestAuthority::Keys {
    EVP_PKEY* key = nullptr;
    X509* root = nullptr;
};

TestAuthority::TestAuthority(const QString& commonName) : m_keys(std::make_unique<Keys>()) {
    m_keys->key = newKey();
    // The wide span leaves room for end certificates dated in the past or the future while the
    // root itself stays valid.
    m_keys->root = makeCertificate(m_keys->key, {commonName}, {}, nullptr, nullptr, {-3650, 3650});
}

TestAuthority::~TestAuthority() {
    X509_free(m_keys->root);
    EVP_PKEY_free(m_keys->key);
}

QByteArray TestAuthority::rootPem() const {
    return pemOf(m_keys->root);
}

Issued TestAuthority::issue(const QString& commonName, const QString& organization, CertificateUse use,
                            Validity validity) const {
    // An empty organization leaves the entry out of the subject instead of adding an empty one.
    return issue(QStringList{commonName}, organization.isEmpty() ? QStringList{} : QStringList{organization},
                 use, validity);
}

Issued TestAuthority::issue(const QStringList& commonNames, const QStringList& organizations,
                            CertificateUse use, Validity validity) const {
    // A time-stamping certificate must mark this extension critical under RFC 3161. The last
    // choice gives a certificate that is not meant for signing code.
    const char* usage = use == CertificateUse::codeSigning    ? "codeSigning"
                        : use == CertificateUse::timeStamping ? "critical,timeStamping"
                                                              : "serverAuth";
    // Each certificate gets a new key of its own; the authority's key only signs it.
    EVP_PKEY* key = newKey();
    X509* certificate =
        makeCertificate(key, commonNames, organizations, m_keys->root, m_keys->key, validity, usage);
    Issued issued{pemOf(certificate), pemOf(key)};
    X509_free(certificate);
    EVP_PKEY_free(key);
    return issued;
}

// Replaces existing content and throws on a short write. Returning the path lets callers write a
// file and pass its name in one expression.
QString writeTestFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    return path;
}

QByteArray readTestFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<QString> signFile(const QString& input, const QString& output, const Issued& signer,
                                const std::optional<TimeStamping>& stamp, const QString& digest) {
    // Holds the private keys on disk for this call only. Declared before the process, it is
    // destroyed after it, so the files exist as long as the tool can read them.
    QTemporaryDir keys;
    const QString certificate =
        writeTestFile(keys.filePath(QStringLiteral("signer.pem")), signer.certificatePem);
    const QString key = writeTestFile(keys.filePath(QStringLiteral("signer.key")), signer.keyPem);
    QStringList arguments{QStringLiteral("sign"),
                          QStringLiteral("-certs"),
                          certificate,
                          QStringLiteral("-key"),
                          key,
                          QStringLiteral("-h"),
                          digest};
    if (stamp) {
        // The tool makes the time stamp itself with this key and time, so a test can place a
        // signature at a chosen moment without asking a time-stamp server.
        arguments << QStringLiteral("-TSA-certs")
                  << writeTestFile(keys.filePath(QStringLiteral("tsa.pem")), stamp->chainPem)
                  << QStringLiteral("-TSA-key")
                  << writeTestFile(keys.filePath(QStringLiteral("tsa.key")), stamp->authority.keyPem)
                  << QStringLiteral("-TSA-time") << QString::number(stamp->unixTime);
    }
    // Keeps a failed run from leaving an older result in place. Input and output must be different
    // files, since this happens before the tool reads the input.
    QFile::remove(output);
    arguments << QStringLiteral("-in") << input << QStringLiteral("-out") << output;
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("osslsigncode"), arguments);
    // A tool that cannot be started also lands here: the wait returns false, its output is empty
    // and errorString() gives the reason. Success is the empty optional.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        return QStringLiteral("osslsigncode failed: ") + QString::fromUtf8(tool.readAll()) +
               tool.errorString();
    }
    return std::nullopt;
}

} // namespace velmora::test
