#pragma once
// Signed Windows executables made at test time: a minimal PE32+ image, a throwaway certificate
// authority with the certificates it issues, and osslsigncode to sign with them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace velmora::test {

// Headers and one code section holding the given bytes (a "ret" when empty), 1024 bytes or more.
QByteArray minimalPeImage(const QByteArray& code = {});

struct Issued {
    QByteArray certificatePem;
    QByteArray keyPem;
};

struct Validity {
    int fromDays = -1; // relative to now
    int toDays = 30;
};

enum class CertificateUse { codeSigning, timeStamping, serverAuth };

// A root made at test time, and certificates it issues (EC P-256 keys, SHA-256 signatures).
class TestAuthority {
public:
    explicit TestAuthority(const QString& commonName);
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    QByteArray rootPem() const;
    Issued issue(const QString& commonName, const QString& organization,
                 CertificateUse use = CertificateUse::codeSigning, Validity validity = {}) const;
    // A subject with several common names or organisations, in this order.
    Issued issue(const QStringList& commonNames, const QStringList& organizations,
                 CertificateUse use = CertificateUse::codeSigning, Validity validity = {}) const;

private:
    struct Keys;
    std::unique_ptr<Keys> m_keys;
};

struct TimeStamping {
    Issued authority;    // a time-stamping certificate
    QByteArray chainPem; // its certificate followed by its root's
    qint64 unixTime = 0; // the time it states
};

// Signs the file with osslsigncode (SHA-256 unless told otherwise); the error text when it fails.
std::optional<QString> signFile(const QString& input, const QString& output, const Issued& signer,
                                const std::optional<TimeStamping>& stamp = std::nullopt,
                                const QString& digest = QStringLiteral("sha256"));

QString writeTestFile(const QString& path, const QByteArray& bytes);
// The file's bytes; empty when it cannot be read.
QByteArray readTestFile(const QString& path);

} // namespace velmora::test
