// The cloud sync dialog driven like a user would, against the local service, with a second device
// of the same user where the protocol needs one.

#include "cloud_dialogs_fixture.h"

#include "components/sync/cloud_sync_dialog.h"
#include "services/sync/sync_crypto.h"
#include "widgets/app_text_field.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace velmora;
using namespace velmora::test;

namespace {

// Presses the buttons of the cloud sync dialog and of the key, conflict and confirmation dialogs
// that open above it, then checks labels, toasts, stored keys and the cloud itself. open() stores
// a project if the device has none, starts the dialog and waits until its controller is neither
// loading nor busy. From there a press starts asynchronous work, so a test waits for the next
// dialog, a toast or idle() before it reads results. Other devices share the same cloud and
// provide the copies and keys that lead to conflicts or failed decryption. Tests that loop over
// cases call restart() after each one.
const QString kDialog = QStringLiteral("Синхронизация в облаке");
// Devices that use this id address the same cloud record, which the conflict and foreign key tests
// depend on.
const QString kId = QStringLiteral("1714550000000000_project");

class CloudSyncDialogTest : public CloudDialogTest {
protected:
    // The dialog opens on a stored project: one is stored when the device holds none yet.
    std::shared_ptr<Flow<bool>> open(CloudDevice& d, const ApiDocumentationProject& project) {
        // A test that needs particular local content saves it beforehand, and open() then leaves
        // it alone.
        if (d.projects().isEmpty()) {
            d.saveProjects({project});
        }
        auto flow = std::make_shared<Flow<bool>>();
        start(flow, openCloudSyncDialog(host().page(), *d.work, project));
        EXPECT_TRUE(waitForDialog(kDialog));
        // Looks the dialog up on every poll, as it may not be on top yet. Loading and busy are
        // separate states, and buttons are safe to press only when both are over.
        EXPECT_TRUE(waitUntil([&] {
            auto* dialog = inTop<CloudSyncDialog>(QStringLiteral("cloudSyncDialog"));
            return dialog && !dialog->controller()->isLoading() && !dialog->controller()->isBusy();
        }));
        return flow;
    }
    CloudSyncDialog* dialog() { return inTop<CloudSyncDialog>(QStringLiteral("cloudSyncDialog")); }
    // Also false while another dialog covers this one, since dialog() is then null. Waiting for
    // idle() thus includes waiting for the dialogs above to close.
    bool idle() {
        return dialog() && !dialog()->controller()->isBusy() && !dialog()->controller()->isLoading();
    }
};

TEST_F(CloudSyncDialogTest, WithoutAKeyItOffersTheSetupAndSendsNothing) {
    CloudDevice& d = device();
    // Taken before open(), so a request sent merely by showing the dialog without a key would be
    // noticed.
    const size_t before = requestCount();
    open(d, fixtureProject(kId, QStringLiteral("Магазин")));
    EXPECT_FALSE(dialog()->controller()->hasKey());
    EXPECT_TRUE(inTop(QStringLiteral("syncCreateKey"))->isVisible());
    EXPECT_TRUE(inTop(QStringLiteral("syncPasteKey"))->isVisible());
    // The upload button exists but is hidden; a missing widget would crash here rather than pass.
    EXPECT_FALSE(inTop(QStringLiteral("syncUpload"))->isVisible());
    EXPECT_EQ(requestCount(), before);
}

TEST_F(CloudSyncDialogTest, UploadShowsTheNewRevisionAndDownloadNeedsACloudCopy) {
    CloudDevice& d = deviceWithKey(newKey());
    open(d, fixtureProject(kId, QStringLiteral("Магазин")));
    EXPECT_EQ(labelText(QStringLiteral("syncCloudLine")), QStringLiteral("В облаке ещё нет"));
    // With no cloud copy there is nothing to download, so the button stays disabled until the
    // first upload.
    EXPECT_FALSE(inTop<QPushButton>(QStringLiteral("syncDownload"))->isEnabled());
    EXPECT_FALSE(inTop(QStringLiteral("syncStateLine"))->isVisible());

    ASSERT_TRUE(press(QStringLiteral("syncUpload")));
    // Must be checked straight after the press: the upload goes on in the event loop, and the
    // first wait below could let it finish.
    EXPECT_TRUE(dialog()->controller()->isBusy());
    EXPECT_TRUE(inTop(QStringLiteral("syncProgress"))->isVisible());
    ASSERT_TRUE(waitForToast(QStringLiteral("Проект выгружен в облако (ревизия 1)")));
    // The toast alone does not prove that the controller has finished, and the labels below are
    // read only once it is idle.
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(labelText(QStringLiteral("syncCloudLine")), QStringLiteral("В облаке: ревизия 1"));
    EXPECT_EQ(labelText(QStringLiteral("syncStateLine")),
              QStringLiteral("Последняя синхронизация: ревизия 1"));
    EXPECT_TRUE(inTop<QPushButton>(QStringLiteral("syncDownload"))->isEnabled());
}

TEST_F(CloudSyncDialogTest, AConflictIsResolvedEitherWay) {
    struct Case {
        const char* name;
        const char* button;
        std::int64_t cloudRevision; // afterwards
        const char* localName;      // of the second device's project afterwards
        bool closes;
    };
    // Both cases start from cloud revision 1 by the first device. Overwriting uploads on top of
    // it, so the cloud goes to 2 and the second device keeps its own project; taking the server's
    // copy leaves the cloud at 1 and renames the local project to the first device's.
    const Case cases[] = {
        {"overwrite with the cloud's revision as base", "conflictOverwrite", 2, "Второе устройство", false},
        {"take the server's copy", "conflictDownload", 1, "Первое устройство", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = newKey();
        CloudDevice& a = deviceWithKey(key);
        runTask(a.sync->upload(fixtureProject(kId, QStringLiteral("Первое устройство"))));
        // Same key and same id, but this device has never synchronised the project. Its upload
        // therefore knows of no revision 1, and that is the conflict.
        CloudDevice& b = deviceWithKey(key);
        const auto mine = fixtureProject(kId, QStringLiteral("Второе устройство"));
        b.saveProjects({mine});

        auto flow = open(b, mine);
        ASSERT_TRUE(press(QStringLiteral("syncUpload")));
        ASSERT_TRUE(waitForDialog(QStringLiteral("Конфликт версий")));
        EXPECT_EQ(labelText(QStringLiteral("choiceText")),
                  QStringLiteral("В облаке уже есть более новая версия (ревизия 1). Можно скачать её или "
                                 "перезаписать своей."));
        ASSERT_TRUE(press(QString::fromLatin1(c.button)));
        // Downloading replaces the project the dialog was opened on, so the dialog closes with
        // true; after overwriting it stays open.
        if (c.closes) {
            ASSERT_TRUE(waitUntil([&] { return flow->done; }));
            EXPECT_EQ(flow->value, std::optional<bool>(true));
            EXPECT_EQ(lastToast(), QStringLiteral("Проект обновлён из облака"));
        } else {
            ASSERT_TRUE(waitForToast(QStringLiteral("Проект выгружен в облако (ревизия 2)")));
            // Overwriting is not a blind write: the upload names the cloud's revision 1 as its
            // base and so becomes revision 2.
            EXPECT_EQ(lastManifestPut()["baseRevision"], 1);
        }
        // Asked through the first device, so the answer reflects the cloud and not what the second
        // device remembers.
        EXPECT_EQ(cloudRecord(a, kId)->revision, c.cloudRevision);
        EXPECT_EQ(b.projects().value(0).name(), QString::fromUtf8(c.localName));
        // The next case uploads under the same id and again expects revision 1, so nothing of this
        // case's cloud may remain.
        restart();
    }
}

TEST_F(CloudSyncDialogTest, ACopyOfAnotherKeyIsOfferedForDeletion) {
    CloudDevice& a = deviceWithKey(newKey());
    runTask(a.sync->upload(fixtureProject(kId, QStringLiteral("Магазин"))));
    // A different key on the second device: it sees that a copy exists but cannot open it.
    CloudDevice& b = deviceWithKey(newKey());
    open(b, fixtureProject(kId, QStringLiteral("Магазин")));
    // The revision is known without decrypting anything, so the mismatch shows up only when the
    // download is tried.
    EXPECT_EQ(labelText(QStringLiteral("syncCloudLine")), QStringLiteral("В облаке: ревизия 1"));
    ASSERT_TRUE(press(QStringLiteral("syncDownload")));
    ASSERT_TRUE(waitForDialog(QStringLiteral("Не удалось расшифровать")));
    ASSERT_TRUE(press(QStringLiteral("decryptDelete")));
    ASSERT_TRUE(waitForToast(QStringLiteral("Облачная копия удалена")));
    // Waits for the controller to drop its cloud record too, because the line and the download
    // button depend on it.
    ASSERT_TRUE(waitUntil([&] { return idle() && !dialog()->controller()->cloud(); }));
    EXPECT_EQ(labelText(QStringLiteral("syncCloudLine")), QStringLiteral("В облаке ещё нет"));
    // The second device could delete a copy it was unable to read, and it is gone for the first
    // device as well.
    EXPECT_FALSE(cloudRecord(a, kId));
}

TEST_F(CloudSyncDialogTest, CopyPutsTheUndividedKeyOnTheClipboard) {
    const QString key = newKey();
    CloudDevice& d = deviceWithKey(key);
    open(d, fixtureProject(kId, QStringLiteral("Магазин")));
    ASSERT_TRUE(press(QStringLiteral("syncKeyButton")));
    ASSERT_TRUE(waitForDialog(QStringLiteral("Ключ синхронизации: управление")));
    // The key is shown in groups for reading, while the clipboard must receive it without
    // dividers, exactly as stored.
    EXPECT_EQ(labelText(QStringLiteral("keyText")), SyncCrypto::formatKeyForDisplay(key));
    ASSERT_TRUE(press(QStringLiteral("keyCopy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), key);
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), 43);
    EXPECT_EQ(lastToast(), QStringLiteral("Ключ скопирован"));
    // Copying does not close the key dialog.
    EXPECT_EQ(topName(), QStringLiteral("Ключ синхронизации: управление"));
}

TEST_F(CloudSyncDialogTest, EveryKeyControlAndDialogHasANameOfItsOwn) {
    CloudDevice& d = deviceWithKey(newKey());
    open(d, fixtureProject(kId, QStringLiteral("Магазин")));
    // Names are gathered in the order a user meets them, button first, and compared as one list at
    // the end, so a failure shows the whole sequence.
    QStringList names{inTop(QStringLiteral("syncKeyButton"))->accessibleName()};
    ASSERT_TRUE(press(QStringLiteral("syncKeyButton")));
    ASSERT_TRUE(waitForDialog(QStringLiteral("Ключ синхронизации: управление")));
    names << topName() << inTop(QStringLiteral("keyText"))->accessibleName();
    ASSERT_TRUE(press(QStringLiteral("keyReplace")));
    // Waits by object name rather than by title, because the title is itself under test and a
    // wrong one should fail the comparison, not time out here.
    ASSERT_TRUE(waitUntil([&] { return inTop(QStringLiteral("keyChooser")); }));
    names << topName();
    ASSERT_TRUE(press(QStringLiteral("keyChoicePaste")));
    ASSERT_TRUE(waitUntil([&] { return inTop(QStringLiteral("pasteKeyDialog")); }));
    // The accessible name sits on the inner input, the widget that takes the focus, not on the
    // surrounding field.
    names << topName() << inTop<AppTextField>(QStringLiteral("pastedKey"))->input()->accessibleName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Показать ключ синхронизации"),
                                  QStringLiteral("Ключ синхронизации: управление"),
                                  QStringLiteral("Текст ключа синхронизации"),
                                  QStringLiteral("Ключ синхронизации: создать или вставить"),
                                  QStringLiteral("Вставка ключа синхронизации"),
                                  QStringLiteral("Ключ синхронизации: вставить")}));
}

TEST_F(CloudSyncDialogTest, ForgettingTheKeyOffersToDeleteWhatItSealed) {
    // With copies in the cloud a second question follows the confirmation; with none it must be
    // skipped, and the test then goes straight to the final wait.
    for (const int cloudProjects : {3, 0}) {
        SCOPED_TRACE(cloudProjects);
        CloudDevice& d = deviceWithKey(newKey());
        for (int i = 0; i < cloudProjects; ++i) {
            // The index gives three distinct ids, none equal to kId. The project the dialog is
            // opened on has no copy, so the offer concerns the whole cloud and not just the open
            // project.
            runTask(d.sync->upload(
                fixtureProject(QStringLiteral("17145500000000%1_project").arg(i), QStringLiteral("П"))));
        }
        open(d, fixtureProject(kId, QStringLiteral("Магазин")));
        ASSERT_TRUE(press(QStringLiteral("syncKeyButton")));
        ASSERT_TRUE(waitForDialog(QStringLiteral("Ключ синхронизации: управление")));
        ASSERT_TRUE(press(QStringLiteral("keyForget")));
        ASSERT_TRUE(waitForDialog(QStringLiteral("Удалить ключ?")));
        ASSERT_TRUE(press(QStringLiteral("confirmAccept")));
        if (cloudProjects > 0) {
            ASSERT_TRUE(waitForDialog(QStringLiteral("Удалить проекты из облака?")));
            // The 3 is the larger loop value; changing that value means changing this text.
            EXPECT_TRUE(labelText(QStringLiteral("choiceText"))
                            .startsWith(QStringLiteral("Ключ удалён. В облаке осталось 3 проект(ов)")));
            ASSERT_TRUE(press(QStringLiteral("forgetDelete")));
            ASSERT_TRUE(waitForToast(QStringLiteral("Облачные копии удалены")));
        }
        // Requires the sync dialog to be on top again, idle and without a key, so that neither
        // case is checked while a question is still open.
        ASSERT_TRUE(
            waitUntil([&] { return topName() == kDialog && idle() && !dialog()->controller()->hasKey(); }));
        EXPECT_TRUE(inTop(QStringLiteral("syncCreateKey"))->isVisible());
        EXPECT_FALSE(d.key());
        // Listing ids works without a key, which is why the device can still be asked after
        // forgetting it.
        EXPECT_TRUE(runTask(d.sync->listRemoteProjectIds()).isEmpty());
        restart();
    }
}

TEST_F(CloudSyncDialogTest, AnotherKeyIsARealReplacementCheckedAgainstTheCloud) {
    const QString first = newKey();
    const QString second = newKey();
    // The cloud holds one copy the second key opens and one it does not.
    CloudDevice& a = deviceWithKey(first);
    // Uploaded under the first key, so this becomes the one copy that the device can no longer
    // open after switching to the second key.
    runTask(
        a.sync->upload(fixtureProject(QStringLiteral("1714550000000001_project"), QStringLiteral("Первый"))));
    CloudDevice& c = deviceWithKey(second);
    runTask(
        c.sync->upload(fixtureProject(QStringLiteral("1714550000000002_project"), QStringLiteral("Второй"))));

    open(a, fixtureProject(kId, QStringLiteral("Магазин")));
    ASSERT_TRUE(press(QStringLiteral("syncKeyButton")));
    ASSERT_TRUE(waitForDialog(QStringLiteral("Ключ синхронизации: управление")));
    ASSERT_TRUE(press(QStringLiteral("keyReplace")));
    ASSERT_TRUE(waitUntil([&] { return inTop(QStringLiteral("keyChooser")); }));
    ASSERT_TRUE(press(QStringLiteral("keyChoicePaste")));
    ASSERT_TRUE(waitUntil([&] { return inTop(QStringLiteral("pasteKeyDialog")); }));
    // Pastes the grouped form shown to users; the stored key is compared with the undivided one
    // below, so the dividers have to be removed on the way.
    inTop<AppTextField>(QStringLiteral("pastedKey"))->setText(SyncCrypto::formatKeyForDisplay(second));
    ASSERT_TRUE(press(QStringLiteral("pasteDone")));
    ASSERT_TRUE(waitForDialog(QStringLiteral("В облаке уже есть данные")));
    // Of the two copies only the one sealed with the first key counts, as the new key opens the
    // other.
    EXPECT_TRUE(labelText(QStringLiteral("choiceText")).startsWith(QStringLiteral("Найдено проектов: 1.")));
    // The replacement is already in effect when the question appears; the answer decides only
    // about the copies.
    EXPECT_EQ(a.key(), second);
    ASSERT_TRUE(press(QStringLiteral("foreignKeep")));
    ASSERT_TRUE(waitUntil([&] { return topName() == kDialog && idle(); }));
    // Keeping leaves both copies in place, including the one this device cannot read.
    EXPECT_EQ(runTask(a.sync->listRemoteProjectIds()).size(), 2);
}

TEST_F(CloudSyncDialogTest, TheCheckAfterASetupCountsOnlyCopiesTheNewKeyCannotOpen) {
    const QString first = newKey();
    const QString second = newKey();
    // Yields the id of a copy that cannot be fetched. Failing to reach a copy says nothing about
    // its key, so it must be neither counted nor deleted.
    const QString unreachable = seedCopiesOfTwoKeysOneUnreachable(first, second);

    CloudDevice& b = device();
    open(b, fixtureProject(kId, QStringLiteral("Магазин")));
    // Queued before the press, because the dialogs take the answers in order: first the choice,
    // then the pasted key.
    host().testHook().answerNext(1); // the chooser: paste
    host().testHook().answerNext(first);
    ASSERT_TRUE(press(QStringLiteral("syncPasteKey")));
    ASSERT_TRUE(waitForDialog(QStringLiteral("В облаке уже есть данные")));
    EXPECT_EQ(lastToast(), QStringLiteral("Ключ принят, можно синхронизировать"));
    EXPECT_TRUE(labelText(QStringLiteral("choiceText")).startsWith(QStringLiteral("Найдено проектов: 1.")));
    ASSERT_TRUE(press(QStringLiteral("foreignDelete")));
    ASSERT_TRUE(waitForToast(QStringLiteral("Облачные копии удалены. Можно загрузить проекты заново.")));
    ASSERT_TRUE(
        waitUntil([&] { return topName() == kDialog && idle() && dialog()->controller()->hasKey(); }));
    // Lifts the forced answer so that the final listing comes from the service itself.
    s_service->setSwitches({{"syncAnswer", nullptr}});
    QStringList left = runTask(b.sync->listRemoteProjectIds());
    // The listing's order is not what is being tested, so it is sorted before the comparison. The
    // copy sealed with the second key is gone; the readable and the unreachable one remain.
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("1714550000000001_project"), unreachable}));
}

TEST_F(CloudSyncDialogTest, AKeyTheStoreDidNotKeepServesTheRunWithANotice) {
    CloudDevice& d = device();
    // Set before the dialog stores the key, so that the write seems to go through but nothing is
    // kept.
    d.secure.mode = FakeSecureStore::Mode::LosesWrites;
    const QString key = newKey();
    open(d, fixtureProject(kId, QStringLiteral("Магазин")));
    host().testHook().answerNext(1);
    host().testHook().answerNext(key);
    ASSERT_TRUE(press(QStringLiteral("syncPasteKey")));
    ASSERT_TRUE(waitForToast(QStringLiteral(
        "Защищённое хранилище недоступно: ключ синхронизации сохранён только до закрытия программы")));
    // The work the user did is not thrown away: the dialog goes on with the key.
    ASSERT_TRUE(
        waitUntil([&] { return topName() == kDialog && idle() && dialog()->controller()->hasKey(); }));
    // The key is available for this run although the secure store has nothing.
    EXPECT_EQ(d.key(), key);
    // The key must not fall back to the ordinary preferences when the secure store fails; that
    // would leave a secret on disk unprotected.
    EXPECT_FALSE(d.prefs.contains(SyncKeyStore::kSecretName));
    EXPECT_EQ(d.secure.values.count(SyncKeyStore::kSecretName), 0u) << "the store kept nothing";
}

} // namespace
