#include "platform/system/tls_trust.h"

#include "support/event_loop.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;

namespace {

// The roots trusted are the process's: each test starts from the default it found and leaves it so
// (the loader's work ended first, as it writes the default too).
class TlsTrustTest : public ::testing::Test {
protected:
    void SetUp() override {
        TlsTrust::finishLoading();
        m_default = QSslConfiguration::defaultConfiguration();
    }
    void TearDown() override {
        TlsTrust::finishLoading();
        QSslConfiguration::setDefaultConfiguration(m_default);
    }

private:
    QSslConfiguration m_default;
};

TEST_F(TlsTrustTest, AddedRootJoinsTheSystemRoots) {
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

TEST_F(TlsTrustTest, TheSystemRootsLoadInTheBackgroundAndHttpsWaitsForThem) {
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    ASSERT_FALSE(system.isEmpty());
    TlsTrust::start(QStringLiteral(VELMORA_SOURCE_DIR "/assets/certificates/isrgrootx1.pem"));
    // A request made at once goes out trusting the full set, however far the load had got.
    TrustingNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:9/")))));
    EXPECT_TRUE(TlsTrust::isReady());
    EXPECT_EQ(reply->sslConfiguration().caCertificates().size(), system.size() + 1);
    reply->abort();
    test::runTask(TlsTrust::ready());
    EXPECT_EQ(TlsTrust::configuration().caCertificates().size(), system.size() + 1);
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), system.size() + 1);
    // An unreadable root fails at once, before anything loads.
    EXPECT_THROW(TlsTrust::start(QStringLiteral(VELMORA_SOURCE_DIR "/README.md")), std::runtime_error);
}

} // namespace
