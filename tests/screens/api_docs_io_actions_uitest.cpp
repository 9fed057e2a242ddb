// The builder's file actions pressed as a user would: the header's "Импорт и экспорт" entries
// and the empty state's "Импорт Postman", a file dialog that answers with a temporary path, and
// what the builder, the written file and the toasts show afterwards.

#include "screens/api_docs/api_docs_builder_screen.h"
#include "screens/api_docs/api_docs_io_actions.h"
#include "services/api_docs/api_docs_projects_writer.h"
#include "support/storage_fixture.h"
#include "support/ui/fake_file_dialogs.h"
#include "support/ui/overlay_window.h"
#include "utils/file_logger.h"
#include "widgets/app_action_menu.h"
#include "widgets/modal_layer.h"
#include "widgets/overlay_host.h"
#include "widgets/toast_center.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Runs the exchange menu of a real builder screen inside an overlay window, with a fake dialog
// that hands out paths queued in dialogs.answers and records what it was asked. The fixture stores
// two projects made by project() before the screen loads, so a count of 2 after an import means
// that nothing was added. The actions finish asynchronously: tests wait for a toast or another
// state first and only then read the controller, the files or the log. Loops clear the toasts
// after each round, because a leftover message would satisfy the next wait.
ApiDocumentationProject project(const QString& id, const QString& name) {
    return ApiDocumentationProject::createEmpty().copyWith([&](auto& f) {
        f.id = id;
        f.name = name;
        f.baseUrl = QStringLiteral("https://shop.example");
        // The token is a recognisable value that the export test looks for after reading the
        // project file back.
        f.authConfig = ApiAuthConfig::defaults().copyWith(
            QStringLiteral("bearer"), [](auto& a) { a.token = QStringLiteral("secret-token"); });
        // The request id is fixed, so the import test can tell that request ids are kept while
        // project ids are replaced.
        f.requests = {ApiRequestDefinition::fromJson(
            Json{{"id", "1714550000000001_request"}, {"name", "Товары"}, {"path", "/items"}})};
    });
}

class IoActionsTest : public StorageTest {
protected:
    // A fatal assertion here makes GoogleTest skip the test body but still run TearDown(), which
    // copes with a window or writer that was never created.
    void SetUp() override {
        StorageTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        logger.initIn(dir.path());
        writer = std::make_unique<ApiDocsProjectsWriter>(
            ApiDocsProjectsWriter::Dependencies{storage, std::chrono::milliseconds(0)});
        // The save is complete before the screen exists, so its first load finds both projects.
        // Tests rely on the order: index 0 has the Cyrillic name, index 1 the Latin one.
        runTask(storage->saveApiDocumentationProjects(
            {project(QStringLiteral("1714550000000000_project"), QStringLiteral("Магазин игрушек")),
             project(QStringLiteral("1714550000000002_project"), QStringLiteral("Shop API 2"))}));
        window = std::make_unique<OverlayWindow>(QSize(1400, 900));
        ApiDocsBuilderScreen::Dependencies deps;
        deps.controller.repository = {storage, writer.get()};
        screen = new ApiDocsBuilderScreen(std::move(deps));
        ApiDocsBuilderActions actions;
        // The actions take the screen's pointer, so the screen has to be built first and is given
        // them afterwards, before it becomes the page.
        actions.exchange = std::make_shared<ApiDocsExchangeActions>(screen, dialogs, &logger);
        screen->setActions(std::move(actions));
        window->host.setPage(screen);
        // Tests select and index projects right away, which needs the loaded list.
        ASSERT_TRUE(waitUntil([&] { return !screen->controller()->isLoading(); }));
    }
    void TearDown() override {
        // The window goes first: the controller of its page was given the writer as a raw pointer,
        // so the writer has to outlive it.
        window.reset();
        writer.reset();
        StorageTest::TearDown();
    }
    // Picks the entry of the header's "Импорт и экспорт" menu from the keyboard, as a user would.
    void pick(const QString& entry) {
        // Looked up on each call and not kept, since the header, and the menu with it, can be
        // built again after an import.
        auto* menu = screen->findChild<AppActionMenu*>(QStringLiteral("apiDocsExchangeMenu"));
        // A fatal assertion in this helper ends only pick(); the calling test runs on and fails at
        // its next wait.
        ASSERT_TRUE(menu);
        menu->setFocus();
        QTest::keyClick(menu, Qt::Key_Space);
        ModalLayer* popup = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (popup = window->host.topLayer()) != nullptr; }));
        for (QAbstractButton* row : popup->card()->findChildren<QAbstractButton*>()) {
            if (row->text() == entry) {
                // A disabled row would ignore the key press, and the test would then fail later
                // for no visible reason.
                ASSERT_TRUE(row->isEnabled()) << entry.toStdString();
                row->setFocus();
                QTest::keyClick(row, Qt::Key_Space);
                // Returns only once the host has no layer left. Otherwise the next pick() could
                // take this popup for its own, as it accepts whatever layer is on top.
                ASSERT_TRUE(waitUntil([&] { return window->host.openLayers().isEmpty(); }));
                return;
            }
        }
        FAIL() << "no entry " << entry.toStdString();
    }
    QStringList toasts() const {
        QStringList out;
        for (const ToastData& t : window->host.toasts().toasts()) {
            out << t.message;
        }
        return out;
    }
    void clearToasts() {
        // The list is read again on each turn, so dismiss() has to take the toast out at once or
        // the loop would not end.
        while (!window->host.toasts().toasts().isEmpty()) {
            window->host.toasts().dismiss(window->host.toasts().toasts().first().id);
        }
    }
    // Compares the whole message. Tests that know only the start of a message, such as one ending
    // in a system error, wait with startsWith() instead.
    bool waitForToast(const QString& text) {
        return waitUntil([&] { return toasts().contains(text); });
    }
    // Puts the bytes down unchanged, so a case can hold a byte order mark or invalid UTF-8. An
    // existing file of that name is truncated, which lets loops reuse one name, and the file is
    // closed on return, before an import opens it. The check is EXPECT because ASSERT can't be
    // used in a function that returns a value.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    void select(int index) {
        screen->controller()->selectProject(index);
        // Lets the screen catch up with the new selection before a menu entry is picked.
        processPendingEvents();
    }

    QTemporaryDir dir;
    FileLogger logger;
    // Each dialog takes one entry from answers; with none queued it counts as cancelled. The
    // requests pile up over a whole test, so checks look at back().
    FakeFileDialogs dialogs;
    std::unique_ptr<ApiDocsProjectsWriter> writer;
    std::unique_ptr<OverlayWindow> window;
    // Created with new in SetUp() and handed to the window's host as its page; the fixture doesn't
    // delete it.
    ApiDocsBuilderScreen* screen = nullptr;
};

// The proposed name is a slug of the project's name plus a suffix for the format: "Shop API 2"
// gives shop_api_2 and then _openapi.json, while the Cyrillic name of project 0 gives the plain
// api_project.
TEST_F(IoActionsTest, ExportsProposeTheSlugAndWriteTheProjectAsItIsNow) {
    struct Case {
        const char* entry;
        int project;
        const char* proposed;
        const char* toast;
        const char* contentStart;
    };
    const Case cases[] = {
        {"Экспорт проекта (JSON)", 0, "api_project_velmora_api_project.json", "Проект экспортирован",
         "{\n  \"schemaVersion\": 1"},
        {"Экспорт в OpenAPI", 1, "shop_api_2_openapi.json", "OpenAPI JSON сохранён",
         "{\n  \"openapi\": \"3.0.3\""},
        {"Экспорт в Postman", 1, "shop_api_2_postman_collection.json", "Postman Collection сохранена", "{\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        select(c.project);
        const QString path = dir.filePath(QString::fromUtf8(c.proposed));
        // The fake answers with this path whatever name was proposed, which is why the proposal is
        // compared separately below.
        dialogs.answers.push_back(path);
        pick(QString::fromUtf8(c.entry));
        // The success toast is the sign that the file is written, so reading it earlier could find
        // it missing or incomplete.
        ASSERT_TRUE(waitForToast(QString::fromUtf8(c.toast)));
        ASSERT_FALSE(dialogs.requests.empty());
        EXPECT_TRUE(dialogs.requests.back().save);
        EXPECT_EQ(dialogs.requests.back().suggestedName, QString::fromUtf8(c.proposed));
        ASSERT_EQ(dialogs.requests.back().filters.size(), 1u);
        EXPECT_EQ(dialogs.requests.back().filters[0].label, QStringLiteral("JSON"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        EXPECT_TRUE(content.startsWith(c.contentStart)) << content.left(60).toStdString();
        // Exports start without a UTF-8 byte order mark, although the project import accepts one.
        EXPECT_FALSE(content.startsWith("\xEF\xBB\xBF"));
        clearToasts();
    }
    // The project file carries everything, the auth values included, and reads back as the project.
    QFile f(dir.filePath(QStringLiteral("api_project_velmora_api_project.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<ApiDocumentationProject> back =
        decodeApiDocumentationProjects(QString::fromUtf8(f.readAll()));
    ASSERT_EQ(back.size(), 1);
    // Comparing the complete JSON shows a field lost on the way out or back without naming each
    // one here.
    EXPECT_EQ(back[0].toJson(), screen->controller()->projects()[0].toJson());
    EXPECT_EQ(back[0].authConfig().token(), QStringLiteral("secret-token"));
}

TEST_F(IoActionsTest, ACancelledOrFailedExportLeavesNoFileAndSaysSo) {
    select(0);
    pick(QStringLiteral("Экспорт проекта (JSON)")); // the dialog is cancelled
    // With no toast to wait for, the recorded request shows that the dialog was reached; the
    // events processed next give an unwanted toast the chance to appear.
    ASSERT_TRUE(waitUntil([&] { return !dialogs.requests.empty(); }));
    processPendingEvents();
    EXPECT_TRUE(toasts().isEmpty());
    // Only *.json is listed because the logger was set up in this same directory.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.json")}).isEmpty());

    // The parent folders don't exist, so the file can't be opened for writing.
    dialogs.answers.push_back(dir.filePath(QStringLiteral("missing/folder/out.json")));
    pick(QStringLiteral("Экспорт в OpenAPI"));
    ASSERT_TRUE(waitUntil([&] {
        return !toasts().isEmpty() &&
               toasts().first().startsWith(QStringLiteral("Не удалось сохранить файл: "));
    })) << toasts().join(QLatin1Char('|')).toStdString();
    // Log lines may still be queued, so they are flushed before the file is read.
    runTask(logger.flush());
    QFile log(logger.logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(log.readAll()).contains(QStringLiteral("Не удалось экспортировать OpenAPI JSON")));
}

TEST_F(IoActionsTest, ImportingProjectFilesAddsNewProjectsAndSelectsTheLast) {
    // A hand-made array of two projects behind a UTF-8 byte order mark, covering the list form and
    // the mark in one file.
    const QString two = write(
        QStringLiteral("two.json"),
        QByteArrayLiteral("\xEF\xBB\xBF[") +
            encodeApiDocumentationProject(project(QStringLiteral("1_project"), QStringLiteral("Первый")))
                .toUtf8() +
            "," +
            encodeApiDocumentationProject(project(QStringLiteral("2_project"), QStringLiteral("Второй")))
                .toUtf8() +
            "]");
    // The same file goes in twice: 2 stored projects plus 2 rounds of 2 make 6, with the imported
    // ones at indexes 2 to 5. Had the ids come from the file, the set below would hold 2 instead
    // of 4.
    for (int round = 1; round <= 2; ++round) {
        dialogs.answers.push_back(two);
        pick(QStringLiteral("Импорт проекта (JSON)"));
        ASSERT_TRUE(waitForToast(QStringLiteral("Импортировано проектов: 2")));
        clearToasts();
    }
    const auto& projects = screen->controller()->projects();
    ASSERT_EQ(projects.size(), 6);
    QSet<QString> ids;
    for (int i = 2; i < 6; ++i) {
        ids.insert(projects[i].id());
        EXPECT_TRUE(projects[i].id().endsWith(QStringLiteral("_project")));
        EXPECT_EQ(projects[i].requests()[0].id(), QStringLiteral("1714550000000001_request"));
    }
    EXPECT_EQ(ids.size(), 4) << "every import makes new project ids";
    EXPECT_EQ(projects[5].name(), QStringLiteral("Второй"));
    EXPECT_EQ(screen->controller()->selectedProjectIndex(), 5);
    ASSERT_FALSE(dialogs.requests.empty());
    EXPECT_FALSE(dialogs.requests.back().save);

    // Project 0 is still in the list, so its own export must come in as a seventh project and not
    // replace it. A single project also has its own toast wording.
    dialogs.answers.push_back(
        write(QStringLiteral("one.json"), encodeApiDocumentationProject(projects[0]).toUtf8()));
    pick(QStringLiteral("Импорт проекта (JSON)"));
    EXPECT_TRUE(waitForToast(QStringLiteral("Проект импортирован")));
    EXPECT_EQ(screen->controller()->projects().size(), 7);
}

TEST_F(IoActionsTest, ImportsThatFindNothingChangeNothing) {
    struct Case {
        const char* entry;
        QByteArray content;
        const char* toast; // the start of the toast
    };
    // The cases separate valid lists without a project object, JSON of the wrong type, broken
    // JSON, a collection whose item is not a list, and bytes that are not UTF-8.
    const Case cases[] = {
        {"Импорт проекта (JSON)", "[]", "В файле не найдено проектов"},
        {"Импорт проекта (JSON)", "[1, \"a\"]", "В файле не найдено проектов"},
        {"Импорт проекта (JSON)", "42",
         "Не удалось импортировать файл: Ожидался JSON-объект проекта или список."},
        {"Импорт проекта (JSON)", "{not json", "Не удалось импортировать файл: "},
        {"Импорт коллекции Postman", "{\"item\": 3}", "Не удалось распознать коллекцию Postman"},
        {"Импорт коллекции Postman", "\xff\xfe", "Не удалось импортировать: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        dialogs.answers.push_back(write(QStringLiteral("in.json"), c.content));
        pick(QString::fromUtf8(c.entry));
        ASSERT_TRUE(waitUntil([&] {
            return !toasts().isEmpty() && toasts().first().startsWith(QString::fromUtf8(c.toast));
        })) << toasts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(screen->controller()->projects().size(), 2);
        // The first two cases expect the same toast, so without this the second would pass on the
        // first one's message.
        clearToasts();
    }
}

TEST_F(IoActionsTest, APostmanCollectionBecomesASelectedProject) {
    const QByteArray collection = R"({
      "info": {"name": "Витрина", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
      "item": [
        {"name": "Список", "request": {"method": "GET", "url": "https://shop.example/items"}},
        {"name": "Товар", "request": {"method": "GET", "url": "https://shop.example/items/1"}},
        {"name": "Создать", "request": {"method": "POST", "url": "https://shop.example/items"}}
      ]})";
    dialogs.answers.push_back(write(QStringLiteral("shop.postman_collection.json"), collection));
    // Remembers the menu from before the import. The pointer turns null if that widget is deleted,
    // so the last comparison is valid whether the old menu is gone or still waiting for deletion.
    const QPointer<QWidget> menu = screen->findChild<AppActionMenu*>(QStringLiteral("apiDocsExchangeMenu"));
    pick(QStringLiteral("Импорт коллекции Postman"));
    ASSERT_TRUE(waitForToast(QStringLiteral("Импортировано: 3 запрос(ов)")));
    EXPECT_EQ(dialogs.requests.back().filters[0].label, QStringLiteral("Postman Collection"));
    ASSERT_EQ(screen->controller()->projects().size(), 3);
    EXPECT_EQ(screen->controller()->selectedProject()->name(), QStringLiteral("Витрина"));
    EXPECT_EQ(screen->controller()->selectedProject()->requests().size(), 3);
    // The header was built again for the new project: the menu's stand-in has the focus.
    processPendingEvents();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), QStringLiteral("apiDocsExchangeMenu"));
    EXPECT_TRUE(focused->isVisible());
    EXPECT_NE(focused, menu.data());
}

// At the projects file's limit an import changes nothing, and the toast that says so stays until
// the user closes it; the file keeps its bytes.
TEST_F(IoActionsTest, AnImportAtTheFileLimitIsRefusedAndSaysSoUntilClosed) {
    // The stored projects may still be on their way to disk, and the baseline has to be the
    // finished file.
    runTask(writer->flush());
    files->finishPendingWork();
    const QString file = QStringLiteral("api_docs_projects.json");
    const QByteArray before = fileBytes(file);
    // Leaves room for 2000 more bytes. The forty raw bodies of 100 characters come to 4000 and the
    // project's requestBody has 4000 too, so neither import fits.
    storage->setApiDocumentationProjectsMaxBytes(before.size() + 2000);
    QByteArray collection = R"({"info": {"name": "Большая"}, "item": [)";
    for (int i = 0; i < 40; ++i) {
        collection += (i ? "," : "") + QByteArray(R"({"name": "r)") + QByteArray::number(i) +
                      R"(", "request": {"method": "POST", "url": "/r", "body": {"mode": "raw", "raw": ")" +
                      QByteArray(100, 'x') + R"("}}})";
    }
    collection += "]}";
    const ApiDocumentationProject big = ApiDocumentationProject::fromJson(parseJson(R"({"name": "Большой",
        "requests": [{"name": "r", "requestBody": ")" + std::string(4000, 'y') + R"("}]})"));
    struct Case {
        const char* entry;
        QByteArray content;
        const char* prefix;
    };
    const Case cases[] = {
        {"Импорт коллекции Postman", collection, "Не удалось импортировать: "},
        {"Импорт проекта (JSON)", encodeApiDocumentationProject(big).toUtf8(),
         "Не удалось импортировать файл: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        dialogs.answers.push_back(write(QStringLiteral("big.json"), c.content));
        pick(QString::fromUtf8(c.entry));
        const QString expected = QString::fromUtf8(c.prefix) + ApiDocsBuilderController::tooLargeText();
        ASSERT_TRUE(waitForToast(expected)) << toasts().join(QLatin1Char('|')).toStdString();
        // Exactly one toast: no success message or second error may accompany the refusal.
        EXPECT_EQ(toasts(), QStringList{expected});
        EXPECT_EQ(window->host.toasts().toasts().first().stay, ToastStay::untilClosed);
        EXPECT_EQ(screen->controller()->projects().size(), 2);
        // A write queued by mistake would reach the disk here, before the bytes are compared.
        runTask(writer->flush());
        files->finishPendingWork();
        EXPECT_EQ(fileBytes(file), before);
        clearToasts();
    }
}

// The window goes on answering while a file is read; a second start of the same entry meanwhile
// is refused with a word, and the first ends as usual.
TEST_F(IoActionsTest, AnEntryStartedAgainWhileItRunsIsRefused) {
    dialogs.answers.push_back(
        write(QStringLiteral("one.json"),
              encodeApiDocumentationProject(project(QStringLiteral("9_project"), QStringLiteral("Третий")))
                  .toUtf8()));
    // Called directly because pick() waits for the layers to close, which could let the first
    // import finish before the second starts.
    ApiDocsExchangeActions actions(screen, dialogs, &logger);
    actions.importProject();
    // No events are processed between the two calls, so the first import is still running. The
    // refusal comes before any dialog, hence the single recorded request below.
    actions.importProject();
    ASSERT_TRUE(waitForToast(QStringLiteral("Проект импортирован")));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Импорт проекта (JSON): предыдущий ещё не закончен")));
    EXPECT_EQ(screen->controller()->projects().size(), 3);
    EXPECT_EQ(dialogs.requests.size(), 1u);
    // The progress dialog may outlast the toast, so its closing is waited for separately.
    EXPECT_TRUE(waitUntil([&] { return window->host.openLayers().isEmpty(); }))
        << "the progress dialog closes";
}

} // namespace
