#include "utils/app_config.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using velmora::AppConfig;

namespace {

class AppConfigTest : public ::testing::Test {
protected:
    void load(const QByteArray& content) {
        QFile f(dir.filePath(QStringLiteral(".env")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        config.initFrom(dir.path());
    }
    QTemporaryDir dir;
    AppConfig config;
};

TEST_F(AppConfigTest, NoFileGivesDefaults) {
    config.initFrom(dir.path());
    EXPECT_EQ(config.apiBaseUrl(), QString::fromLatin1(AppConfig::kDefaultApiBaseUrl));
    EXPECT_EQ(config.wsUrl(), QString::fromLatin1(AppConfig::kDefaultWsUrl));
    EXPECT_EQ(config.docsUrl(), QString::fromLatin1(AppConfig::kDefaultDocsUrl));
    EXPECT_EQ(config.updaterBaseUrl(), QString::fromLatin1(AppConfig::kDefaultUpdaterBaseUrl));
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
    EXPECT_EQ(config.apiBaseUrl(), QStringLiteral("http://127.0.0.1:9 / x"));
    EXPECT_EQ(config.updaterBaseUrl(), QStringLiteral("a=b=c"));
    EXPECT_EQ(config.wsUrl(), QString());
    EXPECT_EQ(config.docsUrl(), QStringLiteral("\"quoted\""));
    EXPECT_EQ(config.read(QStringLiteral("MISSING"), QStringLiteral("fb")), QStringLiteral("fb"));
}

TEST_F(AppConfigTest, InvalidUtf8KeepsDefaultsButNotTheVersion) {
    load("API_BASE_URL=http://x\n\xff\xfe bad\n");
    EXPECT_EQ(config.apiBaseUrl(), QString::fromLatin1(AppConfig::kDefaultApiBaseUrl));
    EXPECT_EQ(AppConfig::fullVersion(), QStringLiteral("2.0.0+19"));
}

TEST_F(AppConfigTest, OnlyTheFirstInitCounts) {
    load("API_BASE_URL=http://first\n");
    QFile f(dir.filePath(QStringLiteral(".env")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("API_BASE_URL=http://second\n");
    f.close();
    config.initFrom(dir.path());
    EXPECT_EQ(config.apiBaseUrl(), QStringLiteral("http://first"));
}

} // namespace
