// The builder controller's operations: what is selected after each (project, collection, open
// request), what the list holds, that every change reaches the file and what is notified.
#include "controllers/api_docs_builder_controller.h"
#include "models/api_docs/api_docs_clock.h"
#include "platform/async/async.h"
#include "platform/time/manual_clock.h"
#include "services/api_docs/api_docs_projects_stored_form.h"
#include "services/api_docs/api_docs_projects_writer.h"
#include "services/api_docs/postman_import_service.h"
#include "support/storage_fixture.h"

#include <QSignalSpy>

using namespace velmora;
using namespace velmora::test;

namespace {

// The name falls back to the id when none is given, and the group is stored exactly as passed,
// spaces included, so a test can build a group that still needs trimming.
ApiRequestDefinition request(const char* id, const char* group, const char* name = nullptr) {
    ApiRequestDefinition::Fields f;
    f.id = QString::fromUtf8(id);
    f.group = QString::fromUtf8(group);
    f.name = QString::fromUtf8(name ? name : id);
    return ApiRequestDefinition(std::move(f));
}

// The name is derived from f.id, so the id has to be set first: "p0" gives "Project p0". Both
// lists are taken by value and moved in.
ApiDocumentationProject project(const char* id, QStringList collections,
                                QList<ApiRequestDefinition> requests) {
    ApiDocumentationProject::Fields f;
    f.id = QString::fromUtf8(id);
    f.name = QStringLiteral("Project ") + f.id;
    f.collections = std::move(collections);
    f.requests = std::move(requests);
    return ApiDocumentationProject(std::move(f));
}

// Three projects: p0 with collections Auth (a1, a2) and Users (u1), and a1b without a collection;
// p1 with Auth (x1); p2 with nothing.
QList<ApiDocumentationProject> sample() {
    // a2 is stored under " Auth " with its spaces, so tests that expect it in Auth also check that
    // groups are matched after trimming. n1 has an empty group, which stands for no collection.
    return {
        project("p0", {QStringLiteral("Auth"), QStringLiteral("Users")},
                {request("a1", "Auth"), request("u1", "Users"), request("a2", " Auth "), request("n1", "")}),
        project("p1", {QStringLiteral("Auth")}, {request("x1", "Auth")}), project("p2", {}, {})};
}

// Starts each test with the sample already in storage, a writer on that storage and a controller
// loaded from it. Right after the load no project is selected, so the index is -1 until a test
// selects one.
class BuilderControllerTest : public StorageTest {
public:
    void SetUp() override {
        StorageTest::SetUp();
        // The interval is zero so that tests do not wait for writes; the test that needs a list
        // still on its way makes its own writer with 400 ms.
        writer = std::make_unique<ApiDocsProjectsWriter>(
            ApiDocsProjectsWriter::Dependencies{storage, std::chrono::milliseconds(0)});
        // The sample has to be saved before loadProjects runs below, because the controller takes
        // its list from there and the tests count on p0, p1 and p2 at indexes 0, 1 and 2.
        runTask(storage->saveApiDocumentationProjects(sample()));
        controller = std::make_unique<ApiDocsBuilderController>(
            ApiDocsBuilderController::Dependencies{{storage, writer.get()}});
        runTask(controller->loadProjects());
    }
    void TearDown() override {
        // The controller holds a plain pointer to the writer, so it goes first. The writer was
        // built on the storage of the base fixture, so it goes before the base tears down.
        controller.reset();
        writer.reset();
        StorageTest::TearDown();
    }
    // The selection as (project index, group or "-", open request id or "-").
    std::tuple<int, QString, QString> selection() const {
        // "-" means that nothing is selected. It must differ from the empty string, which is a
        // real selection: the group of requests without a collection.
        const auto open = controller->selectedRequest();
        return {controller->selectedProjectIndex(), controller->selectedGroup().value_or(QStringLiteral("-")),
                open ? open->id() : QStringLiteral("-")};
    }
    // Selects from the outside in: project, then group, then request. A null id stops at the
    // group's list. The request handed over is a fresh one with the same id, not the stored
    // object, so a2 is opened here with group "Auth" although it is stored with " Auth ".
    void openIn(int projectIndex, const char* group, const char* id) {
        controller->selectProject(projectIndex);
        controller->selectGroup(QString::fromUtf8(group));
        if (id) {
            controller->openRequest(request(id, group));
        }
    }
    // Keeps list order and repeated ids, so a caller can compare its size with that of a set to
    // find duplicates. The index is not checked and must be valid.
    QStringList idsOf(int projectIndex) const {
        QStringList ids;
        for (const auto& r : controller->projects()[projectIndex].requests()) {
            ids << r.id();
        }
        return ids;
    }
    // Flushes first, since an edit may still be waiting in the writer. The list is then read
    // through the storage and not from the controller, so it shows what was really written.
    QList<ApiDocumentationProject> onDisk() {
        runTask(writer->flush());
        return runTask(storage->getApiDocumentationProjects());
    }

    // Declared before the controller because members are destroyed in reverse order: the
    // controller that points to this writer goes first even without the resets in TearDown.
    std::unique_ptr<ApiDocsProjectsWriter> writer;
    std::unique_ptr<ApiDocsBuilderController> controller;
};

using Sel = std::tuple<int, QString, QString>;

// One row of the selection table. The setup step gets the whole fixture so that it can use openIn,
// while the operation gets only the controller and returns a task for the test to run. The last
// field is compared with selection().
struct Case {
    const char* name;
    std::function<void(BuilderControllerTest&)> before;
    std::function<QCoro::Task<>(ApiDocsBuilderController&)> operation;
    Sel after;
};

// Runs each operation from a known selection and compares project, group and open request
// afterwards. Two rows differ on purpose: updateRequest follows a request into its new collection,
// while updateSelectedRequest stays in the old group with nothing open. Deleting a1 while a2 is
// open shifts a2 in the list, and a2 must still be the one that is open.
TEST_F(BuilderControllerTest, OperationsLeaveTheSelectionWhereTheyShould) {
    const auto none = QStringLiteral("-");
    // Indexes follow from the sample of three. Deleting index 2 leaves 0 and 1, so 1 is selected.
    // Deleting index 0 moves p1 into its place; p1 has Auth but not Users, so only Auth survives
    // as the selected group. A project that is created or put in under a new id lands at index 3,
    // while an existing "p1" stays at 1.
    const Case cases[] = {
        {"delete the last of three selects the new last", [](auto& t) { t.controller->selectProject(2); },
         [](auto& c) { return c.deleteSelectedProject(); }, Sel{1, none, none}},
        {"delete keeps a collection the next project also has", [](auto& t) { t.openIn(0, "Auth", nullptr); },
         [](auto& c) { return c.deleteSelectedProject(); }, Sel{0, QStringLiteral("Auth"), none}},
        {"delete drops a collection the next project lacks", [](auto& t) { t.openIn(0, "Users", nullptr); },
         [](auto& c) { return c.deleteSelectedProject(); }, Sel{0, none, none}},
        {"create project selects it", [](auto&) {},
         [](auto& c) { return c.createProject(project("new", {}, {})); }, Sel{3, none, none}},
        {"create collection trims and selects it", [](auto& t) { t.controller->selectProject(2); },
         [](auto& c) { return c.createCollection(QStringLiteral("  Orders  ")); },
         Sel{2, QStringLiteral("Orders"), none}},
        {"blank collection changes nothing", [](auto& t) { t.controller->selectProject(2); },
         [](auto& c) { return c.createCollection(QStringLiteral("   ")); }, Sel{2, none, none}},
        {"delete collection selects the no-collection group", [](auto& t) { t.openIn(0, "Auth", "a2"); },
         [](auto& c) { return c.deleteCollection(QStringLiteral("Auth")); }, Sel{0, QString(), none}},
        {"create request opens it in its group", [](auto& t) { t.controller->selectProject(0); },
         [](auto& c) { return c.createRequest(request("r9", "Users")); },
         Sel{0, QStringLiteral("Users"), QStringLiteral("r9")}},
        {"update request follows it into its new collection", [](auto& t) { t.openIn(0, "Auth", "a2"); },
         [](auto& c) { return c.updateRequest(request("a2", "Users")); },
         Sel{0, QStringLiteral("Users"), QStringLiteral("a2")}},
        {"deleting the open request returns to its list", [](auto& t) { t.openIn(0, "Auth", "a2"); },
         [](auto& c) { return c.deleteRequestById(QStringLiteral("a2")); },
         Sel{0, QStringLiteral("Auth"), none}},
        {"deleting an earlier request keeps the open one open", [](auto& t) { t.openIn(0, "Auth", "a2"); },
         [](auto& c) { return c.deleteRequestById(QStringLiteral("a1")); },
         Sel{0, QStringLiteral("Auth"), QStringLiteral("a2")}},
        {"moving the open request away opens no other", [](auto& t) { t.openIn(0, "Auth", "a1"); },
         [](auto& c) { return c.updateSelectedRequest(request("a1", "Users")); },
         Sel{0, QStringLiteral("Auth"), none}},
        {"duplicate keeps the selection", [](auto& t) { t.openIn(0, "Auth", "a2"); },
         [](auto& c) { return c.duplicateRequest(request("a1", "Auth", "Login")); },
         Sel{0, QStringLiteral("Auth"), QStringLiteral("a2")}},
        {"upsert of a new id appends and selects it", [](auto& t) { t.openIn(0, "Auth", "a1"); },
         [](auto& c) { return c.upsertProject(project("cloud", {}, {})); }, Sel{3, none, none}},
        {"upsert of an existing id replaces in place", [](auto& t) { t.openIn(0, "Auth", "a1"); },
         [](auto& c) { return c.upsertProject(project("p1", {}, {})); }, Sel{1, none, none}},
        {"operations without a project do nothing", [](auto&) {},
         [](auto& c) { return c.createRequest(request("r9", "")); }, Sel{-1, none, none}},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // exchange returns the old value, so the first row uses the fixture that gtest has already
        // set up and the later rows build a fresh one. Without this, a row would start from the
        // projects and selection left by the row before. The last row's fixture is torn down by
        // gtest, which keeps the calls paired.
        if (!std::exchange(first, false)) {
            TearDown();
            SetUp();
        }
        c.before(*this);
        runTask(c.operation(*controller));
        EXPECT_EQ(selection(), c.after);
    }
}

// Covers the values computed from the selected project: its group names, its requests by group and
// the counts. The empty group comes first in the list of names but last in requestsByGroup, so the
// two orders must not be taken for one another.
TEST_F(BuilderControllerTest, DerivedValuesGroupAndSortByCodeUnits) {
    controller->selectProject(0);
    EXPECT_EQ(controller->availableGroupsForSelectedProject(),
              (QStringList{QString(), QStringLiteral("Auth"), QStringLiteral("Users")}));
    const auto groups = controller->requestsByGroup();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].name, QStringLiteral("Auth"));
    EXPECT_EQ(groups[0].requests.size(), 2) << "\" Auth \" belongs to Auth";
    EXPECT_EQ(groups[2].name, QString());
    // The counts are computed by a separate call and must agree with the grouped lists: Auth 2,
    // Users 1 and the empty group 1. A name missing from the hash would read as 0 and fail against
    // a group that has requests.
    const QHash<QString, qsizetype> counts = controller->requestCountsByGroup();
    ASSERT_EQ(counts.size(), groups.size());
    for (const auto& group : groups) {
        EXPECT_EQ(counts.value(group.name), group.requests.size()) << group.name.toStdString();
    }

    // A project with a new id is selected by upsertProject, so the check below reads its groups
    // without a selectProject call.
    runTask(controller->upsertProject(project(
        "sort", {QStringLiteral("Я"), QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("😀")}, {})));
    // The order is by UTF-16 code unit, not by alphabet: Z is 0x5A, a is 0x61, Я is 0x42F, and the
    // emoji starts with a surrogate at 0xD83D. A locale-aware sort would put a before Z.
    EXPECT_EQ(
        controller->availableGroupsForSelectedProject(),
        (QStringList{QStringLiteral("Z"), QStringLiteral("a"), QStringLiteral("Я"), QStringLiteral("😀")}));
}

TEST_F(BuilderControllerTest, EditsStampTheProjectMergeCollectionsAndReachTheFile) {
    {
        // The fixed clock makes the expected update time exact. It is declared before the scoped
        // override, so it outlives it, and the enclosing block ends the override before the
        // duplicate is made further down.
        const ManualClock clock{1'750'000'000'000'000};
        const ScopedApiDocsClock useClock(clock);
        openIn(0, "Auth", nullptr);
        runTask(controller->deleteCollection(QStringLiteral("Auth")));
        const ApiDocumentationProject& p = controller->projects()[0];
        EXPECT_EQ(p.updatedAt().toEpochMicros(), 1'750'000'000'000'000);
        // Auth is gone from the names and the empty name has joined them, because the requests of
        // the deleted collection are kept without one. The empty group is also selected by the
        // deletion, which is why requestsInSelectedGroup returns a1, a2 and n1.
        EXPECT_EQ(p.collections(), (QStringList{QString(), QStringLiteral("Users")}));
        EXPECT_EQ(controller->requestsInSelectedGroup().size(), 3) << "a1, a2 and n1 now have no collection";
    }

    // The argument is named "Login" while the stored a1 is named "a1", so the result shows that
    // the copy is made from the request passed in. It is appended at the end under a new id.
    runTask(controller->duplicateRequest(request("a1", "", "Login")));
    const auto requests = controller->projects()[0].requests();
    EXPECT_EQ(requests.last().name(), QStringLiteral("Login (копия)"));
    EXPECT_NE(requests.last().id(), QStringLiteral("a1"));

    const auto disk = onDisk();
    // Still three projects. The first had four requests, the deletion of the collection removed
    // none of them, and the duplicate makes five.
    ASSERT_EQ(disk.size(), 3);
    EXPECT_EQ(disk[0].requests().size(), 5);
    EXPECT_EQ(disk[0].requests().last().name(), QStringLiteral("Login (копия)"));
}

// Counts changed signals. They are delivered through the event loop, so each count is read only
// after events have been processed, and the spy is cleared between steps to keep the counts apart.
TEST_F(BuilderControllerTest, NotifiesBeforeTheWriteAndAgainAfterIt) {
    QSignalSpy spy(controller.get(), &ApiDocsBuilderController::changed);
    controller->selectProject(0);
    // The signal for the selection has to arrive before the spy is cleared, or it would be counted
    // with those of createCollection.
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    spy.clear();
    runTask(controller->createCollection(QStringLiteral("New")));
    // The task can finish before its last notification is delivered; this lets that one through so
    // that both are counted.
    processPendingEvents();
    EXPECT_EQ(spy.count(), 2);
    spy.clear();
    // Both calls run with no event processing between them, so their two changes must be merged
    // into one signal.
    controller->selectGroup(QStringLiteral("New"));
    controller->backToGroups();
    ASSERT_TRUE(waitUntil([&] { return spy.count() > 0; }));
    EXPECT_EQ(spy.count(), 1) << "one notification per event-loop turn";
}

// Many of these calls fall within the same clock tick, so an id made from the time alone would
// repeat. The set drops repeats: a single collision would leave 9999.
TEST_F(BuilderControllerTest, IdsAreDistinctInATightLoop) {
    QSet<QString> ids;
    for (int i = 0; i < 10000; ++i) {
        ids.insert(ApiDocsBuilderController::nextId(QStringLiteral("request")));
    }
    EXPECT_EQ(ids.size(), 10000);
}

TEST_F(BuilderControllerTest, ImportedProjectsAreAddedAndTheLastSelected) {
    // An empty import is not a refusal: no text comes back and the list keeps its three projects.
    EXPECT_FALSE(runTask(controller->addProjects({})));
    EXPECT_EQ(controller->projects().size(), 3);
    // The controller's own id generator is passed to the parser, so the two imported requests must
    // get different ids even though they are created one right after the other.
    const auto imported = PostmanImportService::parse(
        QStringLiteral(
            R"({"info": {"name": "Shop"}, "item": [{"name": "List", "request": {"method": "GET", "url": "/a"}},
            {"name": "Add", "request": {"method": "POST", "url": "/a"}}]})"),
        &ApiDocsBuilderController::nextId);
    ASSERT_TRUE(imported);
    // Two projects join the three, giving indexes 0 to 4. The last one added, the imported "Shop",
    // becomes the selected one.
    EXPECT_FALSE(runTask(controller->addProjects({project("first", {}, {}), imported->project})));
    EXPECT_EQ(controller->projects().size(), 5);
    EXPECT_EQ(controller->selectedProjectIndex(), 4);
    const QStringList ids = idsOf(4);
    EXPECT_EQ(ids.size(), 2);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
}

// The second controller loads while the first one's change is still held back by the shared
// writer. It must see 4 projects, the sample and "late"; reading only the file would give it the
// old 3, and its next save could then drop the new project.
TEST_F(BuilderControllerTest, ANewControllerReadsTheListStillOnItsWay) {
    auto slow = std::make_unique<ApiDocsProjectsWriter>(
        ApiDocsProjectsWriter::Dependencies{storage, std::chrono::milliseconds(400)});
    ApiDocsBuilderController first(ApiDocsBuilderController::Dependencies{{storage, slow.get()}});
    runTask(first.loadProjects());
    // Detached, so that the test goes on without waiting for the write; awaiting it would put the
    // list in the file before the second controller loads.
    async::detach(first.createProject(project("late", {}, {})));
    ApiDocsBuilderController second(ApiDocsBuilderController::Dependencies{{storage, slow.get()}});
    runTask(second.loadProjects());
    EXPECT_EQ(second.projects().size(), 4);
    // Lets the delayed write finish while the writer and both controllers, all local to this test,
    // still exist.
    runTask(slow->flush());
}

// The list must stay readable: an edit or an import that would make it pass the projects file's
// limit is refused before anything changes, and says why.
TEST_F(BuilderControllerTest, AnEditPastTheFileLimitIsRefusedAndChangesNothing) {
    // Waits until the sample has reached the file, so that the bytes read below are a settled
    // baseline for both the limit and the later comparisons.
    runTask(writer->flush());
    files->finishPendingWork();
    const QString file = QStringLiteral("api_docs_projects.json");
    const QByteArray before = fileBytes(file);
    // Leaves room for 1000 more bytes. The big request has a body of 2000 characters, so any edit
    // that brings it in passes the limit, while a small request or project fits.
    storage->setApiDocumentationProjectsMaxBytes(before.size() + 1000);
    const auto big = [](const char* id) {
        return request(id, "Auth").copyWith([](auto& f) { f.requestBody = QString(2000, u'x'); });
    };
    struct Refused {
        const char* name;
        std::function<QCoro::Task<>(ApiDocsBuilderController&)> operation;
    };
    const Refused cases[] = {
        {"a new request", [&](auto& c) { return c.createRequest(big("new")); }},
        {"an edited request", [&](auto& c) { return c.updateSelectedRequest(big("a1")); }},
        {"an edited open request", [&](auto& c) { return c.updateRequest(big("a1")); }},
        {"a new project", [&](auto& c) { return c.createProject(project("big", {}, {big("b1")})); }},
        {"a project put in", [&](auto& c) { return c.upsertProject(project("p2", {}, {big("b1")})); }},
        {"a project replaced", [&](auto& c) { return c.replaceProject(project("p1", {}, {big("b1")})); }},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens a1 again for each row: updateSelectedRequest needs an open request, and an open
        // one makes the selection check meaningful. The rows share one fixture, since a refused
        // edit leaves nothing behind.
        openIn(0, "Auth", "a1");
        const Sel selected = selection();
        const auto projects = controller->projects();
        // A new spy for each row, so the count of one belongs to this operation alone.
        QSignalSpy refused(controller.get(), &ApiDocsBuilderController::refused);
        runTask(c.operation(*controller));
        ASSERT_EQ(refused.size(), 1);
        EXPECT_TRUE(
            refused[0][0].toString().startsWith(QStringLiteral("Изменение не сохранено: проекты заняли бы")));
        EXPECT_EQ(selection(), selected);
        ASSERT_EQ(controller->projects().size(), projects.size());
        for (int i = 0; i < projects.size(); ++i) {
            EXPECT_EQ(controller->projects()[i].toJson(), projects[i].toJson());
        }
        // A change accepted by mistake might still be waiting in the writer, so the file is
        // compared only after the flush.
        runTask(writer->flush());
        files->finishPendingWork();
        EXPECT_EQ(fileBytes(file), before);
    }

    // An import says why through its own toast (no second one), and changes nothing either: all
    // or none, also when the bytes were measured before.
    QSignalSpy refused(controller.get(), &ApiDocsBuilderController::refused);
    // This one would fit by itself. Passing it together with one that is too big shows that the
    // import is not applied in part.
    const auto fits = project("fits", {}, {});
    const auto tooBig = project("too big", {}, {big("b1")});
    EXPECT_EQ(runTask(controller->addProjects({fits, tooBig})), ApiDocsBuilderController::tooLargeText());
    // The second list gives the stored size of each project, in the same order as the projects,
    // and the answer must match the one the controller reaches by measuring them itself.
    EXPECT_EQ(runTask(controller->addProjects(
                  {fits, tooBig}, {apidocs::storedProjectBytes(fits), apidocs::storedProjectBytes(tooBig)})),
              ApiDocsBuilderController::tooLargeText());
    EXPECT_EQ(refused.size(), 0);
    EXPECT_EQ(controller->projects().size(), 3);
    // Asks the same question without adding anything, so a caller can learn of a refusal
    // beforehand.
    EXPECT_TRUE(controller->refusalForAdding({project("big", {}, {big("b1")})}).has_value());
    EXPECT_FALSE(controller->refusalForAdding({project("small", {}, {})}).has_value());

    // What fits still goes through, and shrinking always does.
    runTask(controller->createRequest(request("small", "Auth")));
    EXPECT_EQ(refused.size(), 0);
    runTask(writer->flush());
    files->finishPendingWork();
    EXPECT_NE(fileBytes(file), before);
    runTask(controller->deleteRequestById(QStringLiteral("small")));
    EXPECT_EQ(refused.size(), 0);
}

TEST_F(BuilderControllerTest, AStartWithAFileOverTheLimitSaysWhatItSetAside) {
    runTask(writer->flush());
    files->finishPendingWork();
    const QString file = QStringLiteral("api_docs_projects.json");
    const qint64 size = fileBytes(file).size();
    // As if an earlier run had written a list this one cannot take: the file is set aside whole,
    // unread, and the list starts empty.
    storage->setApiDocumentationProjectsMaxBytes(size - 10);
    // A separate controller is needed because the fixture's one loaded its list before the limit
    // was lowered.
    ApiDocsBuilderController again(ApiDocsBuilderController::Dependencies{{storage, writer.get()}});
    runTask(again.loadProjects());
    EXPECT_TRUE(again.projects().isEmpty());
    // Taking the notice also clears it, so it is shown once; the second call at the end of the
    // test returns nothing.
    const std::optional<QString> notice = again.takeLoadNotice();
    ASSERT_TRUE(notice.has_value());
    const QStringList copies = unreadableCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(notice->contains(dataPath(copies[0]))) << notice->toStdString();
    EXPECT_EQ(fileBytes(copies[0]).size(), size);
    EXPECT_FALSE(again.takeLoadNotice().has_value());
}

} // namespace
