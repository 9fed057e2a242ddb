#include "platform/system/tls_trust.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <stdexcept>

namespace velmora {

void addTrustedRootCertificate(const QString& pemPath) {
    QFile file(pemPath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + pemPath.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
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
