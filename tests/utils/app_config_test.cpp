/*
 * Writes settings files into temporary folders and checks which values AppConfig takes from them
 * and when it keeps its built-in defaults. The fixture's load writes the file and then initialises
 * the test's one config. Only the first initialisation takes effect, so tests that need another
 * reading make a fresh AppConfig. The last test covers the choice of the file's path, from the
 * command line or the program's folder.
 */
#include "platform/stores/regular_file.h"
#include "support/odd_files.h"
#include "utils/app_config.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using velmora::AppConfig;

namespace {

class AppConfigTest : public ::testing::Test {
protected:
    // Call it once per test, since a second initialisation changes nothing. The file is closed
    // first so that its content is on disk when it is read. A failed assertion leaves only this
    // function, and the calling test carries on.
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
    // One line or more for each rule. A byte order mark and the spaces around key and value go,
    // while spaces inside a value and quotes stay. Lines that start with #, have no key or have no
    // equals sign are skipped. The first equals sign splits the line, so a=b=c is a whole value.
    // Both kinds of line end are accepted.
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
    // The later of two lines wins, and an empty value counts as a setting: the result is empty,
    // not the default.
    EXPECT_EQ(config.wsUrl(), QString());
    EXPECT_EQ(config.docsUrl(), QStringLiteral("\"quoted\""));
    EXPECT_EQ(config.read(QStringLiteral("MISSING"), QStringLiteral("fb")), QStringLiteral("fb"));
}

TEST_F(AppConfigTest, InvalidUtf8KeepsDefaultsButNotTheVersion) {
    // The first line is valid, yet its value is not used: bad bytes on the second line reject the
    // whole file.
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

TEST_F(AppConfigTest, ASpecialOrHugeFileLeavesTheDefaults) {
    const QString path = dir.filePath(QStringLiteral(".env"));
    // The size passed is one byte above the cap, the smallest that must be refused.
    for (const velmora::test::SpecialFile& special :
         velmora::test::specialFiles(velmora::files::kMaxEnvBytes + 1)) {
        SCOPED_TRACE(special.name);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-fifo"));
        special.make(path);
        // A fresh object for each round, because one that has been initialised would ignore the
        // next file.
        AppConfig fresh;
        QElapsedTimer clock;
        clock.start();
        fresh.initFromFile(path);
        // The bound is meant for files such as a FIFO, where a plain open waits for a writer.
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_EQ(fresh.apiBaseUrl(), QString::fromLatin1(AppConfig::kDefaultApiBaseUrl));
    }
    // A file within the cap, even through a link, is read.
    QFile::remove(path);
    QFile target(dir.filePath(QStringLiteral("real.env")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // The setting, its line break and the # take 33 bytes and the filler 40 less than the cap, so
    // the file ends 7 bytes below it. The filler is a comment line and sets nothing.
    target.write("API_BASE_URL=http://127.0.0.1:1\n#" + QByteArray(velmora::files::kMaxEnvBytes - 40, 'x'));
    target.close();
    velmora::test::makeLink(target.fileName(), path);
    AppConfig linked;
    linked.initFromFile(path);
    EXPECT_EQ(linked.apiBaseUrl(), QStringLiteral("http://127.0.0.1:1"));
}

TEST(AppConfigEnvFile, TheOptionElseTheProgramsFolderNeverTheWorkingDirectory) {
    const QString program = QStringLiteral("/opt/velmora");
    struct Row {
        std::vector<std::string> arguments;
        QString expected;
    };
    // The last of several options wins, so /b.env beats /a.env. An option with a missing or empty
    // value counts as not given, and a longer name such as --env-filex is not taken for it.
    const std::vector<Row> rows = {
        {{}, QStringLiteral("/opt/velmora/.env")},
        {{"--env-file", "/srv/dev.env"}, QStringLiteral("/srv/dev.env")},
        {{"--env-file=/srv/dev.env"}, QStringLiteral("/srv/dev.env")},
        {{"--env-file=/a.env", "x", "--env-file", "/b.env"}, QStringLiteral("/b.env")},
        {{"--env-file"}, QStringLiteral("/opt/velmora/.env")},
        {{"--env-file="}, QStringLiteral("/opt/velmora/.env")},
        {{"--env-filex=/c.env", ".env"}, QStringLiteral("/opt/velmora/.env")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AppConfig::envFilePath(row.arguments, program), row.expected) << row.arguments.size();
    }
    // The working directory's file is not the one read.
    QTemporaryDir cwd;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    QFile planted(QStringLiteral(".env"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("API_BASE_URL=http://planted\n");
    planted.close();
    QTemporaryDir programFolder;
    AppConfig config;
    // The program's folder is empty, so the default can only mean that the planted file was left
    // alone.
    config.initFromFile(AppConfig::envFilePath({}, programFolder.path()));
    // The current directory belongs to the whole process, so it is put back before the temporary
    // folder is deleted.
    QDir::setCurrent(before);
    EXPECT_EQ(config.apiBaseUrl(), QString::fromLatin1(AppConfig::kDefaultApiBaseUrl));
}

} // namespace
