#include "platform/system/tls_trust.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(TlsTrust, AddedRootJoinsTheSystemRoots) {
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    ASSERT_FALSE(system.isEmpty());
    addTrustedRootCertificate(QStringLiteral(VELMORA_SOURCE_DIR "/assets/certificates/isrgrootx1.pem"));
    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    EXPECT_EQ(trusted.size(), system.size() + 1);
    EXPECT_TRUE(trusted.contains(system.front()));
    EXPECT_EQ(trusted.last().subjectInfo(QSslCertificate::CommonName),
              QStringList{QStringLiteral("ISRG Root X1")});
    EXPECT_THROW(addTrustedRootCertificate(QStringLiteral(VELMORA_SOURCE_DIR "/README.md")),
                 std::runtime_error);
}

} // namespace
