// The builder's writer: rapid edits end in one file holding the last list, the end of the run
// writes a list still waiting, a failed write is logged with the file and the reason, and a list
// that did not change writes nothing.
#include "services/api_docs_projects_writer.h"
#include "support/storage_fixture.h"
#include "utils/file_logger.h"

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// Every project in one list shares the name, so reading back the first is enough to tell which
// list was stored; ids run p0, p1 and so on. Two calls with the same arguments give equal content.
// The token is there so tests can check that it stays out of the file, the log and the fallback.
QList<ApiDocumentationProject> listNamed(const QString& name, int projects = 2) {
    QList<ApiDocumentationProject> list;
    for (int i = 0; i < projects; ++i) {
        ApiDocumentationProject::Fields f;
        f.id = QStringLiteral("p%1").arg(i);
        f.name = name;
        f.authConfig =
            ApiAuthConfig::defaults().copyWith(QStringLiteral("bearer"), [](ApiAuthConfig::Fields& a) {
                a.token = QStringLiteral("tok-SECRET");
            });
        list.append(ApiDocumentationProject(std::move(f)));
    }
    return list;
}

class ProjectsWriterTest : public StorageTest {
protected:
    void restart() override {
        // The writer holds a plain pointer to the storage, so it goes first.
        writer.reset();
        // A save cut short by finishNow still resumes once: it must find its storage.
        if (storage) {
            EXPECT_TRUE(waitUntil([&] { return !storage->apiDocumentationProjectsSaveUnderWay(); }, 10s));
        }
        files->finishPendingWork();
        storage.reset();
        // Replaced only once the old storage is gone, because that storage was given a raw pointer
        // to the previous object. The secure store and preferences underneath are kept, so stored
        // data outlives the restart.
        secrets = std::make_unique<SecureStorageService>(SecureStorageService::Dependencies{&secure, {}});
        storage =
            std::make_unique<StorageService>(StorageService::Dependencies{files.get(), secrets.get(), &log});
        storage->initWith(&prefs);
        writer =
            std::make_unique<ApiDocsProjectsWriter>(ApiDocsProjectsWriter::Dependencies{storage.get(), 50ms});
    }
    void SetUp() override {
        ASSERT_TRUE(logDir.isValid());
        log.initIn(logDir.path());
        StorageTest::SetUp();
    }
    void TearDown() override {
        // Must come before the base teardown, since the writer points into the storage that the
        // base fixture owns.
        writer.reset();
        StorageTest::TearDown();
    }
    // Reads through a freshly built storage, so a list held only in the old objects' memory cannot
    // pass for a saved one. It also replaces the writer, so checks on the writer's own state have
    // to come before this call.
    QString nameOnDisk() {
        restart();
        const auto list = runTask(storage->getApiDocumentationProjects());
        return list.isEmpty() ? QString() : list.first().name();
    }
    // Flushes first so that queued lines are in the file. A log that cannot be opened gives empty
    // bytes, which would satisfy a "does not contain" check, so pair such a check with one for
    // expected text.
    QByteArray logText() {
        runTask(log.flush());
        QFile f(log.logFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared before the log so that it is destroyed after it: the folder outlasts its user.
    QTemporaryDir logDir;
    FileLogger log;
    std::unique_ptr<ApiDocsProjectsWriter> writer;
};

TEST_F(ProjectsWriterTest, RapidEditsEndWithTheLastListInFewWrites) {
    const int before = files->writeCount();
    for (int i = 1; i <= 20; ++i) {
        writer->submit(listNamed(QStringLiteral("edit %1").arg(i)));
    }
    EXPECT_EQ(writer->unwrittenList()->first().name(), QStringLiteral("edit 20"));
    runTask(writer->flush(), 5s);
    EXPECT_TRUE(writer->isIdle());
    // Twenty submits may cost two writes at most, counted from the figure taken before the loop.
    EXPECT_LE(files->writeCount() - before, 2);
    EXPECT_FALSE(fileBytes(QStringLiteral("api_docs_projects.json")).contains("tok-SECRET"));
    EXPECT_EQ(nameOnDisk(), QStringLiteral("edit 20"));
}

TEST_F(ProjectsWriterTest, EditsDuringAWriteAreWrittenAfterIt) {
    writer->submit(listNamed(QStringLiteral("first")));
    runTask(writer->save(listNamed(QStringLiteral("second"))), 5s);
    writer->submit(listNamed(QStringLiteral("third")));
    runTask(writer->flush(), 5s);
    EXPECT_EQ(nameOnDisk(), QStringLiteral("third"));
}

TEST_F(ProjectsWriterTest, QuitWhileAListWaitsWritesIt) {
    // Puts a different name on disk first, so "at quit" can only come from the later list.
    runTask(writer->save(listNamed(QStringLiteral("saved"))), 5s);
    writer->submit(listNamed(QStringLiteral("at quit")));
    // The run ends before the event loop turns again.
    writer->finishNow();
    EXPECT_TRUE(writer->isIdle());
    EXPECT_FALSE(fileBytes(QStringLiteral("api_docs_projects.json")).contains("tok-SECRET"));
    EXPECT_EQ(nameOnDisk(), QStringLiteral("at quit"));
}

TEST_F(ProjectsWriterTest, QuitDuringAWriteEndsWithTheLastList) {
    runTask(writer->save(listNamed(QStringLiteral("saved"))), 5s);
    // 400 projects instead of 2 make the write longer, and the 80ms wait outlasts the writer's
    // 50ms setting. The result does not depend on hitting that moment: "last" must win whether or
    // not the write has ended.
    writer->submit(listNamed(QStringLiteral("under way"), 400));
    // Let the write start, then end the run while it may still be on its way.
    waitUntil([] { return false; }, 80ms);
    writer->submit(listNamed(QStringLiteral("last")));
    writer->finishNow();
    EXPECT_EQ(nameOnDisk(), QStringLiteral("last"));
}

TEST_F(ProjectsWriterTest, AFailedWriteIsLoggedWithTheFileAndKeptInTheFallback) {
    runTask(writer->save(listNamed(QStringLiteral("before"))), 5s);
    QDir(base.path() + QStringLiteral("/data")).removeRecursively();
    blockDataFolder();
    runTask(writer->save(listNamed(QStringLiteral("blocked"))), 5s);
    const QByteArray logged = logText();
    EXPECT_TRUE(logged.contains("api_docs_projects.json")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("data")) << "the reason names the folder";
    EXPECT_FALSE(logged.contains("tok-SECRET"));
    const auto fallback = prefs.getString(QStringLiteral("api_documentation_projects"));
    // Stops here if nothing was stored, because the next lines dereference the value.
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback->contains(QStringLiteral("blocked")));
    EXPECT_FALSE(fallback->contains(QStringLiteral("tok-SECRET")));
}

TEST_F(ProjectsWriterTest, AnUnchangedListWritesNothing) {
    runTask(writer->save(listNamed(QStringLiteral("same"))), 5s);
    // Counted after the first save, so the equality below allows no write at all for the second,
    // separately built but equal list.
    const int before = files->writeCount();
    runTask(writer->save(listNamed(QStringLiteral("same"))), 5s);
    EXPECT_EQ(files->writeCount(), before);
}

} // namespace
