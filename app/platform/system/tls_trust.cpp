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
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace velmora
