// A writer killed at arbitrary moments while it replaces a data file: every time, the file must be
// whole, either the last version the writer confirmed or the one it was writing.

#include "platform/json/json.h"
#include "services/storage/json_file_store.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace velmora;

namespace {

const char* kDirVariable = "VELMORA_CRASH_WRITER_DIR";
const QString kFile = QStringLiteral("api_docs_projects.json");

QString versionText(int version) {
    // Half a megabyte: large enough that a kill often lands inside a write.
    const QString fill(512 * 1024, QChar(u'a' + version % 26));
    return QStringLiteral("{\"version\":%1,\"fill\":\"%2\"}").arg(version).arg(fill);
}

// Run only as the child of the test below.
TEST(JsonFileStoreCrash, DISABLED_Writer) {
    const QString dir = qEnvironmentVariable(kDirVariable);
    ASSERT_FALSE(dir.isEmpty());
    JsonFileStore store(dir);
    // Go on from the version an earlier writer left.
    int start = 1;
    if (const auto text = velmora::test::runTask(store.read(kFile))) {
        start = parseJson(*text)["version"].get<int>() + 1;
    }
    for (int version = start; version < start + 100000; ++version) {
        ASSERT_TRUE(velmora::test::runTask(store.write(kFile, versionText(version))));
        std::printf("written %d\n", version);
        std::fflush(stdout);
    }
}

TEST(JsonFileStoreCrash, KilledWriterLeavesOldOrNewFileNeverABrokenOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto* rng = QRandomGenerator::global();
    int lastSeen = 0;
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kDirVariable), dir.path());
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=JsonFileStoreCrash.DISABLED_Writer")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Let it confirm a couple of versions, then kill it at a moment of a later one chosen at
        // random: at once, once the write's temporary file exists, or once it holds part of the text.
        int confirmed = lastSeen;
        const int wanted = lastSeen + 1 + int(rng->bounded(3));
        ASSERT_TRUE(velmora::test::waitUntil(
            [&] {
                while (child.canReadLine()) {
                    const QByteArray line = child.readLine().trimmed();
                    if (line.startsWith("written ")) {
                        confirmed = line.mid(8).toInt();
                    }
                }
                return confirmed >= wanted;
            },
            std::chrono::seconds(60)))
            << "round " << round << ": the writer confirmed nothing";
        const int moment = int(rng->bounded(3));
        const qint64 part = moment == 2 ? qint64(rng->bounded(quint32(versionText(0).toUtf8().size()))) : 0;
        if (moment > 0) {
            const QString tmpPath = dir.path() + QStringLiteral("/data/") + kFile + QStringLiteral(".tmp");
            ASSERT_TRUE(velmora::test::waitUntil(
                [&] {
                    const QFileInfo tmp(tmpPath);
                    return tmp.exists() && tmp.size() >= part;
                },
                std::chrono::seconds(60)))
                << "round " << round << ": no write under way";
        }
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("written ")) {
                confirmed = line.mid(8).toInt();
            }
        }

        QFile file(dir.path() + QStringLiteral("/data/") + kFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "round " << round;
        const QByteArray bytes = file.readAll();
        const auto json = tryParseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
        ASSERT_TRUE(json && json->is_object())
            << "round " << round << ": a broken file of " << bytes.size() << " bytes";
        const int version = (*json)["version"].get<int>();
        EXPECT_GE(version, confirmed) << "round " << round;
        EXPECT_LE(version, confirmed + 1) << "round " << round;
        EXPECT_EQ(QString::fromUtf8(bytes), versionText(version)) << "round " << round;
        EXPECT_GE(version, lastSeen);
        lastSeen = version;
    }
}

} // namespace
