// The cloud projects dialog against the local service: its views, its rows and the download of a
// cloud project into this device's projects.

#include "cloud_dialogs_fixture.h"

#include "components/sync/cloud_projects_dialog.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Drives the cloud projects dialog through its widgets and checks what the user sees and what ends
// up in the device's stored projects. A test seeds the cloud by uploading from one or more
// devices, then open() starts the dialog on one of them and waits until its listing has finished.
// Rows are found by accessible name and their buttons clicked; the outcome is read from toasts,
// from the returned flow, which is done once the dialog has closed, and from the device's
// projects. Seeding has to come before open(), since the dialog lists the cloud when it opens.
const QString kDialog = QStringLiteral("Проекты в облаке");
const QString kMine = QStringLiteral("1714550000000001_project");
// Just a second id, different from kMine: one test gives it to a copy sealed with another key,
// another to a project that exists only on the device.
const QString kForeign = QStringLiteral("1714550000000002_project");

class CloudProjectsDialogTest : public CloudDialogTest {
protected:
    // Returns with the dialog still open. The waits are EXPECTs, so after a timeout the test
    // carries on and fails again at its own checks.
    std::shared_ptr<Flow<bool>> open(CloudDevice& d) {
        auto flow = std::make_shared<Flow<bool>>();
        start(flow, openCloudProjectsDialog(host().page(), *d.work));
        EXPECT_TRUE(waitForDialog(kDialog));
        // The dialog is on top before its listing has arrived, so without this wait the rows would
        // be read too early. A failed listing ends the loading as well.
        EXPECT_TRUE(waitUntil([&] { return dialog() && !dialog()->controller()->isLoading(); }));
        return flow;
    }
    // Null while another dialog, such as the replace confirmation, lies above this one, because
    // inTop() searches the topmost layer only.
    CloudProjectsDialog* dialog() {
        return inTop<CloudProjectsDialog>(QStringLiteral("cloudProjectsDialog"));
    }
    // The rows shown, top to bottom.
    QList<QWidget*> rows() {
        QList<QWidget*> out;
        if (auto* d = dialog()) {
            for (QWidget* row : d->findChildren<QWidget*>(QStringLiteral("cloudRow"))) {
                out.append(row);
            }
        }
        // findChildren() follows the object tree, not the screen. y() is relative to the parent,
        // so this gives the visual order only while the rows share one parent.
        std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return out;
    }
    // Matches the row's title, which is the project's name, or a status text when the manifest
    // could not be opened. With equal titles the topmost row wins; null when there is none.
    QWidget* rowOf(const QString& name) {
        for (QWidget* row : rows()) {
            if (row->accessibleName() == name) {
                return row;
            }
        }
        return nullptr;
    }
    // A missing row or label yields an empty string, so a comparison fails instead of crashing.
    static QString text(QWidget* row, const char* name) {
        auto* label = row ? row->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QString();
    }
    static QPushButton* button(QWidget* row) {
        return row ? row->findChild<QPushButton*>(QStringLiteral("cloudRowDownload")) : nullptr;
    }
};

TEST_F(CloudProjectsDialogTest, WithoutAKeyItOffersTheSetupAndSendsNothing) {
    CloudDevice& d = device();
    // Counted after the device exists, so that only requests caused by opening the dialog could
    // change the number.
    const size_t before = requestCount();
    open(d);
    EXPECT_TRUE(inTop(QStringLiteral("cloudSetUpKey"))->isVisible());
    EXPECT_EQ(
        labelText(QStringLiteral("cloudNoKeyText")),
        QStringLiteral("Чтобы увидеть проекты в облаке, нужен ключ синхронизации — тот же, что на первом "
                       "устройстве."));
    EXPECT_EQ(requestCount(), before);
}

TEST_F(CloudProjectsDialogTest, RowsTellWhatTheKeyOpensAndWhatIsHere) {
    CloudDevice& d = deviceWithKey(newKey());
    const auto mine = fixtureProject(kMine, QStringLiteral("Магазин"));
    // Stored locally as well as uploaded, which is what makes the row say the project is already
    // here and its button read as an update.
    d.saveProjects({mine});
    runTask(d.sync->upload(mine));
    // A second device with a key of its own puts its copy into the same cloud, so the listing
    // shows two rows of which the first device can open one.
    runTask(deviceWithKey(newKey()).sync->upload(fixtureProject(kForeign, QStringLiteral("Чужой"))));

    open(d);
    ASSERT_EQ(rows().size(), 2);
    QWidget* own = rowOf(QStringLiteral("Магазин"));
    ASSERT_TRUE(own);
    EXPECT_EQ(text(own, "cloudRowDetails"),
              QStringLiteral("ревизия 1 · запросов: %1 · уже в приложении").arg(mine.requests().size()));
    EXPECT_EQ(button(own)->text(), QStringLiteral("Обновить"));
    QWidget* foreign = rowOf(QStringLiteral("Зашифрован другим ключом"));
    ASSERT_TRUE(foreign);
    // Name and request count are sealed in the manifest, so a row that cannot be opened shows the
    // revision alone.
    EXPECT_EQ(text(foreign, "cloudRowDetails"), QStringLiteral("ревизия 1"));
    EXPECT_EQ(button(foreign)->text(), QStringLiteral("Скачать"));

    button(foreign)->click();
    ASSERT_TRUE(waitForToast(QStringLiteral("Не удалось расшифровать данные: ключ не подходит")));
    // Looks the row up again instead of using the earlier pointer, as the list may have been
    // rebuilt after the failed download.
    ASSERT_TRUE(waitUntil([&] { return button(rowOf(QStringLiteral("Зашифрован другим ключом"))); }));
    EXPECT_EQ(topName(), kDialog);
    // The failed download added nothing: the one project saved at the start is still the only one.
    EXPECT_EQ(d.projects().size(), 1);
}

TEST_F(CloudProjectsDialogTest, AProjectWhoseManifestIsMissingIsNotTakenForAnotherKey) {
    CloudDevice& d = deviceWithKey(newKey());
    runTask(d.sync->upload(fixtureProject(kMine, QStringLiteral("Магазин"))));
    // The listing still names the project and only its manifest answers 404. The revision expected
    // below therefore cannot come from the manifest.
    answerManifest(kMine, 404, R"({"msg":"Проект не найден"})");
    open(d);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_FALSE(rowOf(QStringLiteral("Зашифрован другим ключом")));
    QWidget* row = rowOf(QStringLiteral("Данные проекта не найдены"));
    ASSERT_TRUE(row);
    EXPECT_EQ(text(row, "cloudRowName"), QStringLiteral("Данные проекта не найдены"));
    EXPECT_EQ(text(row, "cloudRowDetails"), QStringLiteral("ревизия 1"));
}

TEST_F(CloudProjectsDialogTest, ALocalProjectIsReplacedOnlyAfterConfirmation) {
    const QString key = newKey();
    CloudDevice& a = deviceWithKey(key);
    runTask(a.sync->upload(fixtureProject(kMine, QStringLiteral("Облачный"))));
    CloudDevice& b = deviceWithKey(key);
    // Same id, different name: the name tells which version the device holds, while the id makes
    // the download a replacement.
    b.saveProjects({fixtureProject(kMine, QStringLiteral("Локальный"))});

    auto flow = open(b);
    // Both passes run in one open dialog, so declining has to come first: accepting ends the flow
    // and leaves no row to click.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        // The row carries the cloud copy's name even though the device stores the same id under
        // another one.
        button(rowOf(QStringLiteral("Облачный")))->click();
        ASSERT_TRUE(waitForDialog(QStringLiteral("Заменить локальный проект?")));
        EXPECT_EQ(labelText(QStringLiteral("confirmMessage")),
                  QStringLiteral("Проект «Облачный» уже есть в приложении. Локальная версия будет заменена "
                                 "облачной."));
        ASSERT_TRUE(press(confirm ? QStringLiteral("confirmAccept") : QStringLiteral("confirmCancel")));
        if (!confirm) {
            ASSERT_TRUE(waitForDialog(kDialog));
            EXPECT_EQ(b.projects().value(0).name(), QStringLiteral("Локальный"));
            // Declining must also leave no sync state, otherwise the device would count as
            // synchronised with a copy it never took.
            EXPECT_FALSE(b.sync->loadState(kMine));
        }
    }
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, std::optional<bool>(true));
    EXPECT_EQ(lastToast(), QStringLiteral("Проект «Облачный» загружен из облака"));
    // Still one project: the download replaced the entry with the same id and did not add a
    // second.
    ASSERT_EQ(b.projects().size(), 1);
    EXPECT_EQ(b.projects()[0].name(), QStringLiteral("Облачный"));
}

TEST_F(CloudProjectsDialogTest, ACloudProjectNotHereIsAddedAndTheDialogCloses) {
    const QString key = newKey();
    runTask(deviceWithKey(key).sync->upload(fixtureProject(kMine, QStringLiteral("Облачный"))));
    CloudDevice& b = deviceWithKey(key);
    // An unrelated local project shows that the download adds to the list and keeps what was
    // there.
    const auto other = fixtureProject(kForeign, QStringLiteral("Здешний"));
    b.saveProjects({other});
    auto flow = open(b);
    QWidget* row = rowOf(QStringLiteral("Облачный"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(text(row, "cloudRowDetails").contains(QStringLiteral("уже в приложении")));
    button(row)->click();
    // No confirmation appears in between, because no local project has this id and nothing would
    // be overwritten.
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    const auto projects = b.projects();
    ASSERT_EQ(projects.size(), 2);
    EXPECT_EQ(projects[0].name(), QStringLiteral("Здешний"));
    EXPECT_EQ(projects[1].id(), kMine);
    // The download records the revision it took, here 1 from the single upload.
    EXPECT_EQ(b.sync->loadState(kMine)->revision, 1);
}

TEST_F(CloudProjectsDialogTest, EmptyAndFailedListings) {
    CloudDevice& d = deviceWithKey(newKey());
    // Makes the service answer sync requests with an error until the switch is set back to null;
    // the dialog is expected to show the msg of the body.
    s_service->setSwitches(
        {{"syncAnswer", {{"status", 500}, {"body", R"({"msg":"Хранилище недоступно"})"}}}});
    open(d);
    EXPECT_EQ(labelText(QStringLiteral("cloudError")), QStringLiteral("Хранилище недоступно"));
    s_service->setSwitches({{"syncAnswer", nullptr}});
    ASSERT_TRUE(press(QStringLiteral("cloudRetry")));
    ASSERT_TRUE(waitUntil([&] { return dialog() && !dialog()->controller()->isLoading(); }));
    // Nothing was uploaded in this test, so the successful retry finds an empty cloud and the
    // error view gives way to the empty one.
    EXPECT_EQ(labelText(QStringLiteral("cloudEmptyTitle")), QStringLiteral("В облаке пока нет проектов"));
    EXPECT_EQ(labelText(QStringLiteral("cloudEmptyText")),
              QStringLiteral("Выгрузите проект из конструктора — он появится здесь."));
}

} // namespace
