#include "platform/system/tls_trust.h"

#include "platform/stores/regular_file.h"

#include <QSslCertificate>
#include <QSslConfiguration>

#include <stdexcept>

namespace velmora {

namespace {

// A root certificate in PEM takes a few kilobytes.
constexpr qint64 kMaxPemBytes = 1024 * 1024;

} // namespace

void addTrustedRootCertificate(const QString& pemPath) {
    const files::ReadResult read = files::readRegularFile(pemPath, kMaxPemBytes);
    if (read.status != files::ReadStatus::Ok) {
        throw std::runtime_error("cannot read " + pemPath.toStdString() + ": " + read.error.toStdString());
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(read.bytes, QSsl::Pem);
    if (certificates.isEmpty() || certificates.front().isNull()) {
        throw std::runtime_error("no certificate in " + pemPath.toStdString());
    }
    // Where the system's roots are loaded on demand the default list starts empty, and adding a
    // root turns that loading off: the system's roots are put in first, so they stay trusted.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> roots = config.caCertificates();
    if (roots.isEmpty()) {
        roots = QSslConfiguration::systemCaCertificates();
    }
    roots += certificates;
    config.setCaCertificates(roots);
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace velmora
