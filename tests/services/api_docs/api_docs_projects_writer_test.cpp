// The builder's writer: rapid edits end in one file holding the last list, the end of the run
// writes a list still waiting, a failed write is logged with the file and the reason, and a list
// that did not change writes nothing.
#include "services/api_docs/api_docs_projects_writer.h"
#include "support/storage_fixture.h"
#include "utils/file_logger.h"

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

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

using Projects = QList<ApiDocumentationProject>;

ApiAuthConfig bearer(const QString& token) {
    return ApiAuthConfig::defaults().copyWith(QStringLiteral("bearer"),
                                              [&](ApiAuthConfig::Fields& a) { a.token = token; });
}

// Projects of two requests, each with a project token and a request password.
Projects projectsWithCredentials(int count = 3) {
    Projects list;
    for (int i = 0; i < count; ++i) {
        ApiDocumentationProject::Fields f;
        f.id = QStringLiteral("p%1").arg(i);
        f.name = QStringLiteral("Project %1").arg(i);
        f.authConfig = bearer(QStringLiteral("tok-%1").arg(i));
        for (int r = 0; r < 2; ++r) {
            ApiRequestDefinition::Fields rf;
            rf.id = QStringLiteral("r%1").arg(r);
            rf.name = QStringLiteral("Request %1.%2").arg(i).arg(r);
            rf.authConfig =
                ApiAuthConfig::defaults().copyWith(QStringLiteral("basic"), [&](ApiAuthConfig::Fields& a) {
                    a.password = QStringLiteral("pw-%1-%2").arg(i).arg(r);
                });
            f.requests.append(ApiRequestDefinition(std::move(rf)));
        }
        f.createdAt = ApiDateTime::fromEpochMicros(1'740'000'000'000'000LL + i, false);
        f.updatedAt = f.createdAt;
        // As a read gives it (a request without responses gets the default one), so that a
        // list read back compares equal.
        list.append(ApiDocumentationProject::fromJson(ApiDocumentationProject(std::move(f)).toJson()));
    }
    return list;
}

// A project with one request replaced by its edit.
ApiDocumentationProject withRequest(const ApiDocumentationProject& project, int index,
                                    const std::function<void(ApiRequestDefinition::Fields&)>& edit) {
    QList<ApiRequestDefinition> requests = project.requests();
    requests[index] = requests[index].copyWith(edit);
    return project.copyWith([&](ApiDocumentationProject::Fields& f) { f.requests = requests; });
}

class ProjectsWriterTest : public StorageTest {
protected:
    void restart() override {
        writer.reset();
        // A save cut short by finishNow still resumes once: it must find its storage.
        if (storage) {
            EXPECT_TRUE(waitUntil([&] { return !storage->apiDocumentationProjectsSaveUnderWay(); }, 10s));
        }
        StorageTest::restart();
        writer = std::make_unique<ApiDocsProjectsWriter>(ApiDocsProjectsWriter::Dependencies{storage, 50ms});
    }
    void SetUp() override {
        ASSERT_TRUE(logDir.isValid());
        log.initIn(logDir.path());
        storageLogger = &log;
        StorageTest::SetUp();
    }
    void TearDown() override {
        writer.reset();
        StorageTest::TearDown();
    }
    QString nameOnDisk() {
        restart();
        const auto list = runTask(storage->getApiDocumentationProjects());
        return list.isEmpty() ? QString() : list.first().name();
    }
    QByteArray logText() {
        runTask(log.flush());
        QFile f(log.logFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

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
    const int written = writer->writesDone();
    writer->submit(listNamed(QStringLiteral("under way"), 400));
    // Let the write start, then end the run while it may still be on its way.
    ASSERT_TRUE(waitUntil(
        [&] { return storage->apiDocumentationProjectsSaveUnderWay() || writer->writesDone() > written; }));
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
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback->contains(QStringLiteral("blocked")));
    EXPECT_FALSE(fallback->contains(QStringLiteral("tok-SECRET")));
}

TEST_F(ProjectsWriterTest, AnUnchangedListWritesNothing) {
    runTask(writer->save(listNamed(QStringLiteral("same"))), 5s);
    const int before = files->writeCount();
    runTask(writer->save(listNamed(QStringLiteral("same"))), 5s);
    EXPECT_EQ(files->writeCount(), before);
}

} // namespace

namespace {

// The file's projects as stored, credentials protected.
std::vector<Json> storedProjects(const QByteArray& bytes) {
    const auto root = tryParseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
    return root && root->is_array() ? std::vector<Json>(root->begin(), root->end()) : std::vector<Json>{};
}

} // namespace

// Only the projects an edit changed get a new text; every other project keeps the bytes it had
// (its protected values included), and the file reads back as the edited list, whatever changed.
TEST_F(ProjectsWriterTest, AnEditRewritesOnlyTheProjectsItChanged) {
    struct Case {
        const char* name;
        std::function<void(Projects&)> edit;
        // For each project of the edited list that the edit left alone: its place before.
        std::vector<std::pair<int, int>> kept;
    };
    const std::vector<Case> cases = {
        {"project renamed",
         [](Projects& l) { l[1] = l[1].copyWith([](auto& f) { f.name = QStringLiteral("Renamed"); }); },
         {{0, 0}, {2, 2}}},
        {"project token",
         [](Projects& l) {
             l[1] = l[1].copyWith([](auto& f) { f.authConfig = bearer(QStringLiteral("tok-new")); });
         },
         {{0, 0}, {2, 2}}},
        {"request renamed",
         [](Projects& l) {
             l[1] = withRequest(l[1], 0, [](auto& f) { f.name = QStringLiteral("Renamed request"); });
         },
         {{0, 0}, {2, 2}}},
        {"request password",
         [](Projects& l) {
             l[2] = withRequest(l[2], 1, [](auto& f) {
                 f.authConfig = f.authConfig.copyWith(QStringLiteral("basic"),
                                                      [](auto& a) { a.password = QStringLiteral("pw-new"); });
             });
         },
         {{0, 0}, {1, 1}}},
        {"request added",
         [](Projects& l) {
             l[0] = l[0].copyWith([](auto& f) {
                 f.requests.append(f.requests.first().copyWith([](auto& r) { r.id = QStringLiteral("r9"); }));
             });
         },
         {{1, 1}, {2, 2}}},
        {"project removed", [](Projects& l) { l.removeAt(1); }, {{0, 0}, {1, 2}}},
        {"projects reordered", [](Projects& l) { l.swapItemsAt(0, 2); }, {{0, 2}, {1, 1}, {2, 0}}},
        {"a copy with the same id added",
         [](Projects& l) {
             l.append(l[0].copyWith([](auto& f) {
                 f.name = QStringLiteral("Copy");
                 f.authConfig = bearer(QStringLiteral("tok-copy"));
             }));
         },
         {{0, 0}, {1, 1}, {2, 2}}},
    };
    // Edited in the run that wrote the list, and in a later run that read it (the texts then come
    // from the reading).
    for (const Case& c : cases) {
        for (const bool afterLoad : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (afterLoad ? ", after a load" : ""));
            restart();
            const Projects saved = projectsWithCredentials();
            runTask(writer->save(saved), 5s);
            const std::vector<Json> storedBefore =
                storedProjects(fileBytes(QStringLiteral("api_docs_projects.json")));
            ASSERT_EQ(storedBefore.size(), 3u);

            Projects edited = saved;
            if (afterLoad) {
                restart();
                edited = runTask(storage->getApiDocumentationProjects());
                writer->adopt(edited);
            }
            c.edit(edited);
            runTask(writer->save(edited), 5s);
            const QByteArray bytes = fileBytes(QStringLiteral("api_docs_projects.json"));
            EXPECT_FALSE(bytes.contains("tok-")) << bytes.toStdString();
            EXPECT_FALSE(bytes.contains("pw-")) << bytes.toStdString();
            const std::vector<Json> storedAfter = storedProjects(bytes);
            ASSERT_EQ(storedAfter.size(), size_t(edited.size()));
            for (const auto& [now, was] : c.kept) {
                EXPECT_EQ(storedAfter[size_t(now)], storedBefore[size_t(was)]) << "project " << now;
            }

            restart();
            const Projects read = runTask(storage->getApiDocumentationProjects());
            ASSERT_EQ(read.size(), edited.size());
            for (qsizetype i = 0; i < edited.size(); ++i) {
                EXPECT_EQ(read[i].toJson(), edited[i].toJson()) << "project " << i;
            }
        }
    }
}

// After a load the sizes come from the texts made in the background, not from measuring each
// project again: they must be what the file holds, to the byte, and what measuring gives.
TEST_F(ProjectsWriterTest, TheSizesOfAListJustReadAreTheFilesOwn) {
    restart();
    runTask(writer->save(projectsWithCredentials(4)), 5s);
    files->finishPendingWork();
    const qint64 fileSize = fileBytes(QStringLiteral("api_docs_projects.json")).size();
    restart();
    const Projects read = runTask(storage->getApiDocumentationProjects());
    writer->adopt(read);
    ASSERT_TRUE(waitUntil([&] { return writer->adoptionDone(); }));
    EXPECT_EQ(writer->storedBytes(read), fileSize);
    ApiDocsProjectsWriter measuring(ApiDocsProjectsWriter::Dependencies{storage, 50ms});
    EXPECT_EQ(measuring.storedBytes(read), fileSize);
    // An edited project is measured again; the others keep their sizes.
    Projects edited = read;
    edited[1] = withRequest(edited[1], 0, [](auto& f) { f.name = QStringLiteral("Renamed, longer"); });
    EXPECT_EQ(writer->storedBytes(edited), measuring.storedBytes(edited));
    EXPECT_EQ(writer->storedBytes(edited), fileSize + qint64(QStringLiteral("Renamed, longer").size()) -
                                               qint64(read[1].requests()[0].name().size()));
}

// The end of the run while a coalesced save is still encoding or writing: the file ends with the
// last list, and the save under way, when it resumes, does not put its older list back.
TEST_F(ProjectsWriterTest, QuitDuringACoalescedSaveKeepsTheLastList) {
    // Large enough that the save is seen under way.
    Projects list = projectsWithCredentials(300);
    runTask(writer->save(list), 10s);
    list[0] = list[0].copyWith([](auto& f) { f.name = QStringLiteral("under way"); });
    writer->submit(list);
    ASSERT_TRUE(waitUntil([&] { return storage->apiDocumentationProjectsSaveUnderWay(); }, 5s));
    list[1] = withRequest(list[1], 1, [](auto& f) { f.name = QStringLiteral("at quit"); });
    writer->submit(list);
    writer->finishNow();
    EXPECT_TRUE(writer->isIdle());
    ASSERT_TRUE(waitUntil([&] { return !storage->apiDocumentationProjectsSaveUnderWay(); }, 10s));
    files->finishPendingWork();

    restart();
    const Projects read = runTask(storage->getApiDocumentationProjects());
    ASSERT_EQ(read.size(), list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        EXPECT_EQ(read[i].toJson(), list[i].toJson()) << "project " << i;
    }
}
