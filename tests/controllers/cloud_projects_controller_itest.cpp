// The flows of the cloud projects dialog on its controller, without a dialog: the listing, which
// projects are here, and the download of one, with the user's answers given by fake prompts.

#include "controllers/cloud_projects_controller.h"
#include "services/sync/cloud_devices.h"

#include <deque>

using namespace velmora;
using namespace velmora::test;

namespace {

using Controller = CloudProjectsController;
using Notice = std::pair<QString, Controller::NoticeKind>;

const QString kMine = QStringLiteral("1714550000000001_project");
const QString kForeign = QStringLiteral("1714550000000002_project");

// Stands in for the person at the dialog: answers are queued in advance, and what was asked, shown
// or reported is recorded for the test to check. Clearing shown plays the part of a closed dialog.
struct FakeUser {
    std::deque<bool> confirmations;
    QStringList asked;
    std::vector<Notice> notices;
    bool downloaded = false;
    bool shown = true;

    // The callbacks capture this, so the object must stay at its address and outlive the
    // controller that receives them.
    Controller::Prompts prompts() {
        Controller::Prompts p;
        // This lambda is a coroutine. Its name parameter is taken by value so that it lives in the
        // coroutine frame, but the captured this belongs to the lambda object, which therefore
        // must exist until the answer is given.
        p.confirmReplace = [this](QString name) -> QCoro::Task<bool> {
            asked << QStringLiteral("replace ") + name;
            // Each question uses up one queued answer. An empty queue means no, so a question the
            // test did not plan for cannot replace a project.
            const bool yes = !confirmations.empty() && confirmations.front();
            if (!confirmations.empty()) {
                confirmations.pop_front();
            }
            co_return yes;
        };
        p.notify = [this](const QString& text, Controller::NoticeKind kind) {
            notices.emplace_back(text, kind);
        };
        p.downloaded = [this] { downloaded = true; };
        p.isShown = [this] { return shown; };
        return p;
    }
};

class CloudProjectsControllerTest : public CloudDevicesTest {
protected:
    void TearDown() override {
        // The controller works through an object owned by a device, so it is released before the
        // base fixture tears down.
        controller.reset();
        CloudDevicesTest::TearDown();
    }
    // A controller as the dialog makes it, loaded as the dialog opens it.
    Controller& open(CloudDevice& d) {
        // A second call destroys the earlier controller, so a reference from a previous open must
        // not be used afterwards.
        controller = std::make_unique<Controller>(Controller::Dependencies{d.work.get()}, user.prompts());
        runTask(controller->load());
        return *controller;
    }
    // Returns null when the project is not listed, so tests assert the result before reading
    // through it.
    const RemoteProjectSummary* item(const QString& id) const {
        for (const RemoteProjectSummary& i : controller->items()) {
            if (i.ref.projectId == id) {
                return &i;
            }
        }
        return nullptr;
    }

    // Declared before the controller, whose prompts point to it, so it is destroyed after the
    // controller.
    FakeUser user;
    std::unique_ptr<Controller> controller;
};

TEST_F(CloudProjectsControllerTest, WithoutAKeyItSendsNothing) {
    CloudDevice& d = device();
    // Counted after the device exists, so only requests caused by opening the dialog could change
    // the number.
    const size_t before = requestCount();
    Controller& c = open(d);
    EXPECT_FALSE(c.isLoading());
    EXPECT_FALSE(c.hasKey());
    EXPECT_TRUE(c.items().isEmpty());
    EXPECT_EQ(requestCount(), before);
}

// Two projects are uploaded under different keys. Both are listed, but the one under the other key
// has no name, although its manifest is there: it cannot be opened, which is not the same as
// missing.
TEST_F(CloudProjectsControllerTest, ItemsTellWhatTheKeyOpensAndWhatIsHere) {
    CloudDevice& d = deviceWithKey(newKey());
    const auto mine = fixtureProject(kMine, QStringLiteral("Магазин"));
    d.saveProjects({mine});
    runTask(d.sync->upload(mine));
    runTask(deviceWithKey(newKey()).sync->upload(fixtureProject(kForeign, QStringLiteral("Чужой"))));

    Controller& c = open(d);
    ASSERT_EQ(c.items().size(), 2);
    ASSERT_TRUE(item(kMine));
    EXPECT_EQ(item(kMine)->name, QStringLiteral("Магазин"));
    EXPECT_EQ(item(kMine)->requestCount, mine.requests().size());
    EXPECT_TRUE(c.isLocal(kMine));
    ASSERT_TRUE(item(kForeign));
    EXPECT_FALSE(item(kForeign)->name);
    EXPECT_FALSE(item(kForeign)->manifestMissing);
    EXPECT_FALSE(c.isLocal(kForeign));

    // Downloading the unreadable project must end with an error notice, clear its downloading mark
    // and leave the single local project alone.
    runTask(c.download(kForeign));
    ASSERT_EQ(user.notices.size(), 1u);
    EXPECT_EQ(user.notices[0], Notice(QStringLiteral("Не удалось расшифровать данные: ключ не подходит"),
                                      Controller::NoticeKind::error));
    EXPECT_FALSE(c.isDownloading(kForeign));
    EXPECT_FALSE(user.downloaded);
    EXPECT_EQ(d.projects().size(), 1);
}

TEST_F(CloudProjectsControllerTest, ALocalProjectIsReplacedOnlyAfterConfirmation) {
    const QString key = newKey();
    CloudDevice& a = deviceWithKey(key);
    runTask(a.sync->upload(fixtureProject(kMine, QStringLiteral("Облачный"))));
    CloudDevice& b = deviceWithKey(key);
    b.saveProjects({fixtureProject(kMine, QStringLiteral("Локальный"))});

    Controller& c = open(b);
    // The first download is declined and the second accepted, in that order.
    user.confirmations = {false, true};
    runTask(c.download(kMine));
    // The question names the cloud version, not the local one it would replace. It is checked
    // before the second download, which asks again.
    EXPECT_EQ(user.asked, QStringList{QStringLiteral("replace Облачный")});
    EXPECT_EQ(b.projects().value(0).name(), QStringLiteral("Локальный"));
    // Declining must not leave a sync state behind, or the local project would look as if it came
    // from the cloud.
    EXPECT_FALSE(b.sync->loadState(kMine));
    EXPECT_FALSE(user.downloaded);

    runTask(c.download(kMine));
    EXPECT_TRUE(user.downloaded);
    // One notice after two downloads, so declining showed none.
    ASSERT_EQ(user.notices.size(), 1u);
    EXPECT_EQ(user.notices[0].first, QStringLiteral("Проект «Облачный» загружен из облака"));
    ASSERT_EQ(b.projects().size(), 1);
    EXPECT_EQ(b.projects()[0].name(), QStringLiteral("Облачный"));
}

// With no local project under this id there is nothing to replace, so the user is not asked. The
// download is added after the existing project, and its sync state holds revision 1 from the
// single upload.
TEST_F(CloudProjectsControllerTest, ACloudProjectNotHereIsAdded) {
    const QString key = newKey();
    runTask(deviceWithKey(key).sync->upload(fixtureProject(kMine, QStringLiteral("Облачный"))));
    CloudDevice& b = deviceWithKey(key);
    b.saveProjects({fixtureProject(kForeign, QStringLiteral("Здешний"))});
    Controller& c = open(b);
    EXPECT_FALSE(c.isLocal(kMine));
    runTask(c.download(kMine));
    EXPECT_TRUE(user.asked.isEmpty());
    EXPECT_TRUE(user.downloaded);
    const auto projects = b.projects();
    ASSERT_EQ(projects.size(), 2);
    EXPECT_EQ(projects[0].name(), QStringLiteral("Здешний"));
    EXPECT_EQ(projects[1].id(), kMine);
    EXPECT_EQ(b.sync->loadState(kMine)->revision, 1);
}

TEST_F(CloudProjectsControllerTest, AFailedListingKeepsItsTextUntilALoadSucceeds) {
    CloudDevice& d = deviceWithKey(newKey());
    // Makes the service answer the sync request with status 500 and a message of its own, which
    // must be the text shown. The key is still reported as present, so a failed listing differs
    // from a missing key.
    s_service->setSwitches(
        {{"syncAnswer", {{"status", 500}, {"body", R"({"msg":"Хранилище недоступно"})"}}}});
    Controller& c = open(d);
    EXPECT_EQ(c.error(), QStringLiteral("Хранилище недоступно"));
    EXPECT_TRUE(c.hasKey());
    // Null removes the prepared answer, so the next load succeeds and must clear the error.
    s_service->setSwitches({{"syncAnswer", nullptr}});
    runTask(c.load());
    EXPECT_FALSE(c.error());
    EXPECT_TRUE(c.items().isEmpty());
}

TEST_F(CloudProjectsControllerTest, ADownloadGoesOnWhenTheDialogCloses) {
    const QString key = newKey();
    runTask(deviceWithKey(key).sync->upload(fixtureProject(kMine, QStringLiteral("Облачный"))));
    CloudDevice& b = deviceWithKey(key);
    Controller& c = open(b);
    // The detached task runs up to its first wait before control returns, so the download is
    // already marked as running on the next line.
    async::detach(c.download(kMine));
    EXPECT_TRUE(c.isDownloading(kMine));
    // Closed while the download is under way: the project must still be saved, but no notice or
    // downloaded call may reach a dialog that is gone.
    user.shown = false;
    ASSERT_TRUE(waitUntil([&] { return b.sync->loadState(kMine).has_value(); }));
    EXPECT_EQ(b.projects().value(0).id(), kMine);
    EXPECT_TRUE(user.notices.empty());
    EXPECT_FALSE(user.downloaded);
}

} // namespace
