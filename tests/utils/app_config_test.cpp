#include "utils/app_config.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using velmora::AppConfig;

namespace {

class AppConfigTest : public ::testing::Test {
protected:
    void SetUp() override { AppConfig::resetForTests(); }
    void TearDown() override { AppConfig::resetForTests(); }

    void load(const QByteArray& content) {
        QFile f(dir.filePath(QStringLiteral(".env")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        AppConfig::initFrom(dir.path());
    }
    QTemporaryDir dir;
};

TEST_F(AppConfigTest, NoFileGivesDefaults) {
    AppConfig::initFrom(dir.path());
    EXPECT_EQ(AppConfig::apiBaseUrl(), QString::fromLatin1(AppConfig::kDefaultApiBaseUrl));
    EXPECT_EQ(AppConfig::wsUrl(), QString::fromLatin1(AppConfig::kDefaultWsUrl));
    EXPECT_EQ(AppConfig::docsUrl(), QString::fromLatin1(AppConfig::kDefaultDocsUrl));
    EXPECT_EQ(AppConfig::updaterBaseUrl(), QString::fromLatin1(AppConfig::kDefaultUpdaterBaseUrl));
    EXPECT_EQ(AppConfig::fullVersion(), QStringLiteral("2.0.0+19"));
}

TEST_F(AppConfigTest, LinesAreReadByTheRules) {
    load("\xEF\xBB\xBF  API_BASE_URL  =  http://127.0.0.1:9 / x  \r\n"
         "# DOCS_URL=http://ignored\r\n"
         "=http://no-key\n"
         "no equals sign\n"
         "\n"
         "UPDATER_BASE_URL=a=b=c\n"
         "WS_URL=first\n"
         "WS_URL=\n"
         "DOCS_URL=\"quoted\"\n");
    EXPECT_EQ(AppConfig::apiBaseUrl(), QStringLiteral("http://127.0.0.1:9 / x"));
    EXPECT_EQ(AppConfig::updaterBaseUrl(), QStringLiteral("a=b=c"));
    EXPECT_EQ(AppConfig::wsUrl(), QString());
    EXPECT_EQ(AppConfig::docsUrl(), QStringLiteral("\"quoted\""));
    EXPECT_EQ(AppConfig::read(QStringLiteral("MISSING"), QStringLiteral("fb")), QStringLiteral("fb"));
}

TEST_F(AppConfigTest, InvalidUtf8KeepsDefaultsButNotTheVersion) {
    load("API_BASE_URL=http://x\n\xff\xfe bad\n");
    EXPECT_EQ(AppConfig::apiBaseUrl(), QString::fromLatin1(AppConfig::kDefaultApiBaseUrl));
    EXPECT_EQ(AppConfig::fullVersion(), QStringLiteral("2.0.0+19"));
}

TEST_F(AppConfigTest, OnlyTheFirstInitCounts) {
    load("API_BASE_URL=http://first\n");
    QFile f(dir.filePath(QStringLiteral(".env")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("API_BASE_URL=http://second\n");
    f.close();
    AppConfig::initFrom(dir.path());
    EXPECT_EQ(AppConfig::apiBaseUrl(), QStringLiteral("http://first"));
}

} // namespace
