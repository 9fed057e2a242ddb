// The builder's cloud entries against the local service: the sidebar's cloud marks, and a
// download from the sync dialog landing in the builder in the project's place.

#include "../components/sync/cloud_dialogs_fixture.h"

#include "components/sync/cloud_sync_dialog.h"
#include "screens/api_docs/api_docs_builder_screen.h"
#include "screens/api_docs/api_docs_io_actions.h"
#include "services/api_docs/api_docs_projects_writer.h"
#include "support/ui/builder_rows.h"
#include "widgets/app_icon_action.h"

#include <QLabel>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Each test builds the cloud's contents first, usually by uploading from a separate device, then
// saves local projects and opens the builder on the device under test. The builder's loading,
// look-ups and storing finish on the event loop, so the tests poll with waitUntil before asserting
// on such results. The helpers work through the screen's own widgets and list rows, while project
// state is read from the controller and from the device's storage.
const QString kId = QStringLiteral("1714550000000000_project");
const QString kOther = QStringLiteral("1714550000000009_project");

class CloudActionsTest : public CloudDialogTest {
protected:
    void TearDown() override {
        // The builder's controller holds a raw pointer to the writer, so the writer is released
        // only after the base teardown has run.
        CloudDialogTest::TearDown();
        writer.reset();
    }
    ApiDocsBuilderScreen* openBuilder(CloudDevice& d) {
        // Assigning here destroys the writer of any earlier call, to which that earlier screen
        // still points, so call this once per test.
        writer = std::make_unique<ApiDocsProjectsWriter>(
            ApiDocsProjectsWriter::Dependencies{d.storage, std::chrono::milliseconds(0)});
        ApiDocsBuilderScreen::Dependencies deps;
        deps.controller.repository = {d.storage, writer.get()};
        auto* screen = new ApiDocsBuilderScreen(std::move(deps));
        ApiDocsBuilderActions actions;
        // The actions take the screen as an argument, so they are attached after it is built and
        // before it becomes the host's page.
        actions.cloud = std::make_shared<ApiDocsCloudActions>(screen, *d.work);
        screen->setActions(std::move(actions));
        host().setPage(screen);
        // ASSERT_TRUE needs a void function, so a load that times out is recorded as a failure and
        // the screen is still returned.
        EXPECT_TRUE(waitUntil([&] { return !screen->controller()->isLoading(); }));
        return screen;
    }
    static int marks(ApiDocsBuilderScreen* screen) {
        int n = 0;
        for (const BuilderRow& row : builderRows(screen, "apiDocsProjectList")) {
            // A row without a list short-circuits to false before its index is read; a marked row
            // adds 1.
            n += row.list && row.index().data(ApiDocsItemListModel::InCloudRole).toBool();
        }
        return n;
    }
    static AppIconAction* entry(ApiDocsBuilderScreen* screen, const QString& name) {
        for (AppIconAction* a : screen->findChildren<AppIconAction*>()) {
            // Visibility is judged relative to the screen, so a hidden button with the same name
            // is skipped; null means no match.
            if (a->accessibleName() == name && a->isVisibleTo(screen)) {
                return a;
            }
        }
        return nullptr;
    }

    // Selects the project and opens its sync dialog from the header, from the keyboard; true once
    // the dialog has read the cloud.
    bool openSyncDialog(ApiDocsBuilderScreen* screen, int project) {
        screen->controller()->selectProject(project);
        AppIconAction* sync = nullptr;
        // The button is looked up again on every poll, so one that appears or becomes enabled late
        // is still found.
        if (!waitUntil([&] {
                sync = entry(screen, QStringLiteral("Синхронизация с облаком"));
                return sync && sync->isEnabled();
            })) {
            return false;
        }
        sync->setFocus();
        QTest::keyClick(sync, Qt::Key_Space);
        return waitForDialog(QStringLiteral("Синхронизация в облаке")) && waitUntil([&] {
                   auto* dialog = inTop<CloudSyncDialog>(QStringLiteral("cloudSyncDialog"));
                   return dialog && !dialog->controller()->isLoading() && !dialog->controller()->isBusy();
               });
    }

    std::unique_ptr<ApiDocsProjectsWriter> writer;
};

TEST_F(CloudActionsTest, WithoutAKeyNoProjectIsMarked) {
    // Another device of the user holds a copy, but this one has no key.
    runTask(deviceWithKey(newKey()).sync->upload(fixtureProject(kId, QStringLiteral("Магазин"))));
    CloudDevice& d = device();
    d.saveProjects({fixtureProject(kId, QStringLiteral("Магазин"))});
    ApiDocsBuilderScreen* screen = openBuilder(d);
    // Without a key the builder asks the cloud nothing: the look-up ends within the loop's turns.
    processPendingEvents();
    EXPECT_EQ(marks(screen), 0);
    EXPECT_TRUE(entry(screen, QStringLiteral("Проекты в облаке"))->isEnabled());
}

TEST_F(CloudActionsTest, ASyncDialogDownloadReplacesTheProjectInPlaceAndTheMarksFollow) {
    const QString key = newKey();
    runTask(deviceWithKey(key).sync->upload(fixtureProject(kId, QStringLiteral("Облачная версия"))));
    CloudDevice& d = deviceWithKey(key);
    // Both copies of kId share the id but not the name, so the name shows which version the
    // builder holds. kOther exists only locally, which makes the expected count 1 of 2.
    d.saveProjects({fixtureProject(kId, QStringLiteral("Локальная версия")),
                    fixtureProject(kOther, QStringLiteral("Только здесь"))});
    ApiDocsBuilderScreen* screen = openBuilder(d);
    ASSERT_TRUE(waitUntil([&] { return marks(screen) == 1; })) << "the project in the cloud is marked";

    ASSERT_TRUE(openSyncDialog(screen, 0));
    ASSERT_TRUE(press(QStringLiteral("syncDownload")));
    // The assertions below do not wait, so they rely on the project list being replaced by the
    // time this state is stored.
    ASSERT_TRUE(waitUntil([&] { return d.sync->loadState(kId).has_value(); }));

    const auto& projects = screen->controller()->projects();
    ASSERT_EQ(projects.size(), 2);
    EXPECT_EQ(projects[0].name(), QStringLiteral("Облачная версия"));
    EXPECT_EQ(projects[1].name(), QStringLiteral("Только здесь"));
    EXPECT_EQ(screen->controller()->selectedProjectIndex(), 0);
    // value(0) yields a default project when the stored list is empty, so polling early is
    // harmless.
    ASSERT_TRUE(waitUntil([&] { return d.projects().value(0).name() == QStringLiteral("Облачная версия"); }))
        << "the builder stores the download";

    // Uploading the other one from its dialog marks it too once the dialog closes.
    host().closeAllLayers();
    // Both dialogs have the same title, so the first must be gone or openSyncDialog could match
    // it.
    ASSERT_TRUE(waitUntil([&] { return host().openLayers().isEmpty(); }));
    ASSERT_TRUE(openSyncDialog(screen, 1));
    ASSERT_TRUE(press(QStringLiteral("syncUpload")));
    // kOther was never uploaded before, hence revision 1.
    ASSERT_TRUE(waitForToast(QStringLiteral("Проект выгружен в облако (ревизия 1)")));
    host().closeAllLayers();
    EXPECT_TRUE(waitUntil([&] { return marks(screen) == 2; }));
}

} // namespace
