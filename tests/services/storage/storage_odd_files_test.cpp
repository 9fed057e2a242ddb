// The files the storage reads when the program starts or a section opens, replaced by what a
// careless or hostile hand may put there: each is left unread and moved aside, the caller gets
// what a missing file gives, and nothing waits.

#include "platform/stores/regular_file.h"
#include "support/odd_files.h"
#include "support/storage_fixture.h"
#include "utils/file_logger.h"

#include <QFileInfo>

using namespace velmora;
using velmora::test::runTask;

namespace {

class StorageSpecialFilesTest : public velmora::test::StorageTest {
protected:
    QString dataFolder() const { return base.path() + QStringLiteral("/data"); }
    void resetDataFolder() const {
        QDir(dataFolder()).removeRecursively();
        QDir().mkpath(dataFolder());
    }
};

TEST_F(StorageSpecialFilesTest, TheProjectsFilesAreMovedAsideAndTheSectionsStartEmpty) {
    struct Target {
        QString name;
        qint64 cap;
        std::function<bool()> readsAsMissing;
        std::function<void()> save;
    };
    const std::vector<Target> targets = {
        {QStringLiteral("api_docs_projects.json"), files::kMaxProjectsBytes,
         [&] { return runTask(storage->getApiDocumentationProjectsJson()).empty(); },
         [&] {
             runTask(storage->saveApiDocumentationProjectsJson({Json{{"id", "p1"}, {"name", "P"}}}));
         }},
        {QStringLiteral("faker_project.json"), files::kMaxMockProjectBytes,
         [&] { return !runTask(storage->getFakerProject()).has_value(); },
         [&] { runTask(storage->saveFakerProject(QStringLiteral("{\"routes\":[]}"))); }},
    };
    for (const Target& target : targets) {
        for (const test::SpecialFile& special : test::specialFiles(target.cap + 1)) {
            SCOPED_TRACE(target.name.toStdString() + ": " + special.name);
            resetDataFolder();
            restart();
            special.make(dataPath(target.name));
            // Refused before it is opened or read: an open that would wait, or the reading of a
            // huge or endless file, would keep this from returning.
            EXPECT_TRUE(target.readsAsMissing());
            const QStringList aside = test::keptAside(dataFolder(), target.name);
            EXPECT_EQ(aside.size(), 1);
            // The next save makes a regular file and leaves what was kept aside alone.
            target.save();
            files->finishPendingWork();
            EXPECT_TRUE(QFileInfo(dataPath(target.name)).isFile() &&
                        !QFileInfo(dataPath(target.name)).isSymLink());
            EXPECT_EQ(test::keptAside(dataFolder(), target.name), aside);
            EXPECT_FALSE(target.readsAsMissing());
        }
    }
}

TEST_F(StorageSpecialFilesTest, APreferencesFileThatIsNoRegularFileIsReportedAndTheStartGoesOn) {
    FileLogger logger;
    logger.initIn(base.path());
    for (const test::SpecialFile& special : test::specialFiles(files::kMaxPreferencesBytes + 1)) {
        SCOPED_TRACE(special.name);
        for (const QString& old :
             QDir(base.path())
                 .entryList({QStringLiteral("preferences.json*")}, QDir::AllEntries | QDir::System)) {
            QFile::remove(base.path() + QLatin1Char('/') + old);
        }
        special.make(base.path() + QStringLiteral("/preferences.json"));
        StorageService service({files, secrets, &logger});
        EXPECT_NO_THROW(runTask(service.init()));
        ASSERT_NE(service.preferences(), nullptr);
        EXPECT_EQ(runTask(service.getThemeMode()), std::nullopt);
        EXPECT_EQ(test::keptAside(base.path(), QStringLiteral("preferences.json")).size(), 1);
    }
    QFile log(logger.logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll())
                  .count(QStringLiteral("Файл настроек не прочитан, настройки начаты заново; прежний файл "
                                        "сохранён как ")),
              qsizetype(test::specialFiles(0).size()));
}

} // namespace
