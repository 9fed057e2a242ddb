// The update dialog over a stand-in update service whose answers the test releases by hand.

#include "components/update/update_modal.h"
#include "platform/time/manual_clock.h"
#include "services/storage/storage_service.h"
#include "support/event_loop.h"
#include "support/storage_fixture.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"
#include "widgets/app_progress_ring.h"
#include "widgets/app_switch.h"
#include "widgets/button_progress.h"
#include "widgets/modal_guard_service.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velmora;
using velmora::test::waitUntil;

namespace {

// Released by the test: a running check or installation waits on it.
class Gate : public QObject {
    Q_OBJECT
public:
    // A gate keeps no state: the signal reaches those waiting at that moment, and opening it
    // before anyone waits has no effect. A test must therefore start the check or installation
    // first. The same gate can be used again for the next one.
    void open() { emit opened(); }
signals:
    void opened();
};

class FakeUpdates : public UpdateService {
public:
    // The base gets empty dependencies, so it has nothing to work with; the two operations the
    // dialog needs are overridden below.
    FakeUpdates() : UpdateService(Dependencies{}) {}

    QCoro::Task<UpdateCheckResult> checkForUpdates() override {
        // Counted before the wait, so a check that is still running is already visible to the
        // test.
        ++checks;
        co_await qCoro(&checkGate, &Gate::opened);
        // The failure is read after the gate has opened, so a test may choose the outcome while
        // the check is running. The same holds for installFailure below.
        if (checkFailure) {
            throw UpdateError(*checkFailure);
        }
        co_return checkAnswer;
    }
    QCoro::Task<UpdateInstallResult> downloadAndInstallUpdate(AppUpdateInfo release,
                                                              ProgressCallback progress) override {
        installed.push_back(release.fullVersion());
        // Kept so that the test can report progress itself while the installation waits at its
        // gate.
        onProgress = std::move(progress);
        co_await qCoro(&installGate, &Gate::opened);
        if (installFailure) {
            throw UpdateError(*installFailure);
        }
        co_return UpdateInstallResult{true, QString::fromUtf8(kStartedMessage)};
    }

    Gate checkGate;
    Gate installGate;
    int checks = 0;
    UpdateCheckResult checkAnswer;
    std::optional<QString> checkFailure;
    std::optional<QString> installFailure;
    QStringList installed;
    ProgressCallback onProgress;
};

// What a storage service stands on; made before it.
struct StorageParts {
    // The order of the members matters: the file store takes its path from the directory, and the
    // secret storage holds a pointer to the secure store. Each must exist before the member that
    // uses it and be destroyed after it.
    QTemporaryDir dir;
    JsonFileStore files{dir.path()};
    test::FakeSecureStore secure;
    SecureStorageService secrets{{&secure, {}}};
};

// Keeps the setting in memory and counts the stores.
class FakeStorage : private StorageParts, public StorageService {
public:
    // Bases are built in the order they are listed, so files and secrets exist by the time their
    // addresses go to StorageService. As plain members they would be built after that base and
    // destroyed before it.
    FakeStorage() : StorageService(Dependencies{&files, &secrets}) {}
    QCoro::Task<bool> getAutoCheckUpdates() override { co_return autoCheck; }
    QCoro::Task<> saveAutoCheckUpdates(bool enabled) override {
        autoCheck = enabled;
        ++saves;
        co_return;
    }
    bool autoCheck = true;
    int saves = 0;
};

// Whether the release is newer is stated by the caller, not worked out from the numbers. That is
// why 1.5.0 with build 3 can be offered to the installed 2.0.0+19 in the tests below.
UpdateCheckResult release(const QString& version, qint64 build, bool newer,
                          std::optional<QString> notes = {}) {
    UpdateCheckResult r;
    r.updateAvailable = newer;
    r.info.version = version;
    r.info.buildNumber = build;
    r.info.fileName = QStringLiteral("Velmora-Setup-") + version + QStringLiteral(".exe");
    r.info.notes = std::move(notes);
    r.info.publishedAt = QStringLiteral("2026-12-01T10:00:00Z");
    return r;
}

// Holds the window and all that the dialog depends on. The dialog gets pointers to the members,
// and these are destroyed before the window base, so the destructor must end the flows while both
// are still there.
struct Rig : test::OverlayWindow {
    explicit Rig(bool dark = false) : OverlayWindow(QSize(1280, 800), dark) {}
    ~Rig() {
        // Every flow ends before the window goes, so no waiting task outlives the test.
        host.closeAllLayers();
        // Opening the gates and moving the clock an hour on releases whatever still waits: a
        // check, an installation or the 1200 ms pause. The events are processed last so that the
        // resumed tasks can finish.
        updates.checkGate.open();
        updates.installGate.open();
        clock.advance(std::chrono::hours(1));
        test::processPendingEvents();
    }

    UpdateDialogDependencies deps() {
        UpdateDialogDependencies d;
        d.updates = &updates;
        d.storage = &storage;
        d.fullVersion = QStringLiteral("2.0.0+19");
        // Quitting is written to the journal instead of ending the test process, so the tests can
        // tell whether and when it happened.
        d.quitProgram = [this]() -> QCoro::Task<> {
            journal << QStringLiteral("quit");
            co_return;
        };
        d.timers = &clock;
        return d;
    }

    // Without an initial result the dialog starts a check by itself; with one it shows that result
    // and leaves the service alone.
    std::shared_ptr<test::Flow<bool>> open(std::optional<UpdateCheckResult> initial) {
        auto flow = std::make_shared<test::Flow<bool>>();
        test::start(flow, openUpdateDialog(host.page(), deps(), std::move(initial)));
        return flow;
    }
    // Null until the dialog has been created, which is why the tests wait for it after open(). The
    // helpers below use it without a check.
    UpdateModal* dialog() const { return host.findChild<UpdateModal*>(); }
    QString text(const char* name) const {
        auto* label = dialog()->findChild<AppLabel*>(QString::fromLatin1(name));
        // A missing label gives a text that no expectation matches, so the test reports a mismatch
        // instead of crashing.
        return label ? label->text() : QStringLiteral("<none>");
    }
    bool shown(const char* name) const {
        auto* w = dialog()->findChild<QWidget*>(QString::fromLatin1(name));
        // Asks whether the widget would show if the dialog did, so the answer follows the dialog's
        // own layout choices and not the state of the window around it.
        return w && w->isVisibleTo(dialog());
    }
    QString title() const { return dialog()->findChild<AppLabel*>(QStringLiteral("dialogTitle"))->text(); }
    // Lets the controller's coalesced change reach the dialog.
    static void settle() { test::processPendingEvents(); }

    FakeUpdates updates;
    FakeStorage storage;
    ManualClock clock; // the pause before quitting
    QStringList journal;
};

TEST(UpdateModal, AReleaseFoundByTheAutomaticCheckIsShownWithoutANewCheck) {
    Rig rig;
    auto flow = rig.open(release(QStringLiteral("1.5.0"), 3, true, QStringLiteral("Быстрее поиск")));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    Rig::settle();
    EXPECT_EQ(rig.updates.checks, 0);
    EXPECT_EQ(rig.title(), QStringLiteral("Доступно обновление"));
    EXPECT_EQ(rig.text("dialogSubtitle"), QStringLiteral("windows • версия 2.0.0+19"));
    EXPECT_EQ(rig.text("updateCurrentVersionValue"), QStringLiteral("2.0.0+19"));
    EXPECT_EQ(rig.text("updatePlatformValue"), QStringLiteral("windows"));
    EXPECT_EQ(rig.text("updateStatusValue"), QStringLiteral("Доступна версия 1.5.0+3"));
    EXPECT_EQ(rig.text("updateNewVersionValue"), QStringLiteral("1.5.0+3"));
    EXPECT_EQ(rig.text("updateFileValue"), QStringLiteral("Velmora-Setup-1.5.0.exe"));
    EXPECT_EQ(rig.text("updatePublishedValue"), QStringLiteral("2026-12-01T10:00:00Z"));
    EXPECT_TRUE(rig.shown("updateNotesSection"));
    EXPECT_EQ(rig.text("updateNotes"), QStringLiteral("Быстрее поиск"));
    EXPECT_FALSE(rig.shown("updateErrorPanel"));
    // The wording depends on there being something newer: with a release to install the button
    // offers another check, while an up-to-date answer leaves its usual text.
    EXPECT_EQ(rig.dialog()->checkButton()->text(), QStringLiteral("Проверить снова"));
    EXPECT_TRUE(rig.dialog()->installButton()->isVisibleTo(rig.dialog()));
    EXPECT_EQ(rig.dialog()->installButton()->accessibleName(), QStringLiteral("Установить обновление"));
    // A click outside leaves it open.
    QTest::mouseClick(rig.host.topLayer(), Qt::LeftButton, {}, QPoint(5, 5));
    Rig::settle();
    EXPECT_FALSE(flow->done);
}

TEST(UpdateModal, OpenedFromTheActionItChecksAtOnceAndASecondPressDoesNothing) {
    Rig rig;
    // The answer names the installed version itself and carries notes made of blanks only, which
    // must count as no notes.
    rig.updates.checkAnswer = release(QStringLiteral("2.0.0"), 19, false, QStringLiteral("   \n "));
    rig.open(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    Rig::settle();
    EXPECT_EQ(rig.updates.checks, 1);
    QPushButton* check = rig.dialog()->checkButton();
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(check->text().isEmpty());
    EXPECT_TRUE(check->findChild<AppProgressRing*>()->isVisibleTo(check));
    // The ring takes the place of the text during a check, so the accessible name has to go on
    // saying what the button is for.
    EXPECT_EQ(check->accessibleName(), QStringLiteral("Проверить обновления"));
    EXPECT_FALSE(rig.shown("updateStatus"));
    // Called directly because a disabled button would swallow a click; the dialog itself has to
    // refuse a second check while one runs.
    rig.dialog()->check();
    EXPECT_EQ(rig.updates.checks, 1);

    rig.updates.checkGate.open();
    ASSERT_TRUE(waitUntil([&] { return check->isEnabled(); }));
    Rig::settle();
    EXPECT_EQ(rig.title(), QStringLiteral("Обновления приложения"));
    EXPECT_EQ(rig.text("updateStatusValue"), QStringLiteral("Установлена актуальная версия"));
    // The latest release is shown even when it is not newer; blank notes show no section.
    EXPECT_EQ(rig.text("updateNewVersionValue"), QStringLiteral("2.0.0+19"));
    EXPECT_TRUE(rig.shown("updateFile"));
    EXPECT_FALSE(rig.shown("updateNotesSection"));
    EXPECT_FALSE(rig.dialog()->installButton()->isVisibleTo(rig.dialog()));
    EXPECT_EQ(check->text(), QStringLiteral("Проверить обновления"));
}

TEST(UpdateModal, AFailedCheckShowsItsTextAndKeepsTheEarlierResult) {
    Rig rig;
    rig.open(release(QStringLiteral("1.5.0"), 3, true));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    rig.updates.checkFailure = QStringLiteral("Update server returned 404");
    QTest::mouseClick(rig.dialog()->checkButton(), Qt::LeftButton);
    // The click has already carried the check as far as the gate, so it can be opened without
    // processing events first.
    rig.updates.checkGate.open();
    ASSERT_TRUE(waitUntil([&] { return rig.shown("updateErrorPanel"); }));
    EXPECT_EQ(rig.text("updateError"),
              QStringLiteral("Не удалось проверить обновления: Update server returned 404"));
    EXPECT_EQ(rig.text("updateStatusValue"), QStringLiteral("Доступна версия 1.5.0+3"));
    EXPECT_TRUE(rig.dialog()->checkButton()->isEnabled());
    // The next check clears the text as it starts.
    rig.updates.checkFailure.reset();
    // The gate stays closed this time, so the text can vanish only because a check began, not
    // because it succeeded. The destructor releases that check.
    rig.dialog()->check();
    Rig::settle();
    EXPECT_FALSE(rig.shown("updateErrorPanel"));
}

TEST(UpdateModal, InstallingShowsTheShareDownloadedAndAFailureLeavesTheButtonUsable) {
    Rig rig;
    rig.open(release(QStringLiteral("1.5.0"), 3, true));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    QPushButton* install = rig.dialog()->installButton();
    auto* busy = install->findChild<ButtonProgress*>();
    install->setFocus();
    QTest::keyClick(install, Qt::Key_Space);
    // Checked without settling first: the key press reaches the service in the same call, and from
    // then on onProgress can be used.
    ASSERT_EQ(rig.updates.installed, QStringList{QStringLiteral("1.5.0+3")});
    Rig::settle();
    EXPECT_FALSE(install->isEnabled());
    EXPECT_FALSE(rig.dialog()->checkButton()->isEnabled());
    EXPECT_EQ(busy->percentText(), QString()); // size not known yet: the ring turns
    // 420 of 1000 bytes give a share of 0.42. It appears as text, on the ring and in the
    // accessible description, with a no-break space before the percent sign.
    rig.updates.onProgress({UpdateInstallProgress::Stage::downloading, 420, 1000});
    Rig::settle();
    EXPECT_EQ(busy->percentText(), QStringLiteral("42\u00a0%"));
    EXPECT_DOUBLE_EQ(busy->ring()->progress().value_or(-1), 0.42);
    EXPECT_EQ(install->accessibleDescription(), QStringLiteral("42\u00a0%"));
    // Verifying has no share to show, so the percentage goes away even though the byte counts are
    // complete.
    rig.updates.onProgress({UpdateInstallProgress::Stage::verifying, 1000, 1000});
    Rig::settle();
    EXPECT_EQ(busy->percentText(), QString());

    rig.updates.installFailure = QStringLiteral("Не удалось скачать обновление: 404");
    rig.updates.installGate.open();
    ASSERT_TRUE(waitUntil([&] { return install->isEnabled(); }));
    Rig::settle();
    // The dialog puts its own introduction before the service's text, and both have to be readable
    // in the panel. No toast repeats the failure.
    EXPECT_EQ(rig.text("updateError"),
              QStringLiteral("Не удалось установить обновление: Не удалось скачать обновление: 404"));
    EXPECT_EQ(install->text(), QStringLiteral("Установить обновление"));
    EXPECT_TRUE(rig.host.toasts().toasts().isEmpty());
}

TEST(UpdateModal, OpensOnItsMainActionEscapeClosesItAndAFailedInstallKeepsTheFocus) {
    // Both themes run the whole course, since the contrast of the button's text depends on the
    // colours in use. A new rig per round keeps the failure set below out of the next.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Rig rig(dark);
        auto flow = rig.open(release(QStringLiteral("1.5.0"), 3, true));
        ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
        Rig::settle();
        QPushButton* install = rig.dialog()->installButton();
        EXPECT_TRUE(install->hasFocus());
        EXPECT_GE(test::buttonTextContrast(install), 4.5);

        QTest::keyClick(install, Qt::Key_Space);
        Rig::settle();
        rig.updates.installFailure = QStringLiteral("нет сети");
        rig.updates.installGate.open();
        ASSERT_TRUE(waitUntil([&] { return install->isEnabled() && rig.shown("updateErrorPanel"); }));
        Rig::settle();
        // The button was disabled during the installation, and Qt takes the focus from a disabled
        // widget. It has to be given back, or a keyboard user would lose their place.
        EXPECT_TRUE(install->hasFocus());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
        EXPECT_FALSE(flow->value.has_value());
    }
    // Nothing to install yet: the close button, never the automatic-check switch.
    Rig rig;
    rig.open(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    Rig::settle();
    // With a check running its button is disabled and there is no release to install, so the focus
    // needs another place to go.
    EXPECT_TRUE(rig.dialog()->closeButton()->hasFocus());
}

TEST(UpdateModal, ASuccessfulInstallationToastsClosesWaitsAndQuits) {
    Rig rig;
    auto flow = rig.open(release(QStringLiteral("1.5.0"), 3, true));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    rig.dialog()->install();
    rig.updates.installGate.open();
    // The clock must hold the pause before it is moved on; time advanced earlier would not count
    // towards it. By then the dialog is already closed and the toast is up.
    ASSERT_TRUE(waitUntil([&] { return rig.clock.pending() == 1; })) << "the pause has begun";
    EXPECT_TRUE(rig.host.openLayers().isEmpty());
    ASSERT_EQ(rig.host.toasts().toasts().size(), 1);
    EXPECT_EQ(rig.host.toasts().toasts().first().message,
              QStringLiteral("Установщик обновления запущен. Приложение будет закрыто и перезапущено."));
    EXPECT_EQ(rig.host.toasts().toasts().first().type, ToastType::success);
    // Nothing quits before the pause of 1200 ms is over.
    rig.clock.advance(std::chrono::milliseconds(1199));
    test::processPendingEvents();
    EXPECT_TRUE(rig.journal.isEmpty());
    rig.clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(rig.journal, QStringList{QStringLiteral("quit")});
    EXPECT_EQ(flow->value, std::optional<bool>(true));
}

TEST(UpdateModal, ClosingDuringAnInstallationLeavesNoToastAndNoQuit) {
    Rig rig;
    auto flow = rig.open(release(QStringLiteral("1.5.0"), 3, true));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    rig.dialog()->install();
    rig.dialog()->closeButton()->click();
    // Closing ends the flow at once, although the installation still waits at its gate. When it
    // then succeeds, its result must have no effect.
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, std::nullopt);
    rig.updates.installGate.open();
    // Without this a late toast or quit could still be queued and the checks would pass too early.
    test::processPendingEvents();
    EXPECT_TRUE(rig.host.toasts().toasts().isEmpty());
    EXPECT_TRUE(rig.journal.isEmpty());
}

TEST(UpdateModal, TheSwitchShowsAndStoresTheSettingFromTheKeyboard) {
    Rig rig;
    // Set before opening, as the dialog takes the state of the switch from the storage. It differs
    // from the default, so a switch that ignored the storage would be noticed.
    rig.storage.autoCheck = false;
    rig.open(release(QStringLiteral("1.5.0"), 3, true));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    Rig::settle();
    AppSwitch* toggle = rig.dialog()->autoCheckSwitch();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(rig.text("updateAutoCheckSubtitle"),
              QStringLiteral("Проверка будет выполняться только по кнопке"));
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Проверять обновления автоматически"));
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    Rig::settle();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(rig.storage.autoCheck);
    // One store for one key press; showing the loaded value at the start must not be saved back.
    EXPECT_EQ(rig.storage.saves, 1);
    EXPECT_EQ(rig.text("updateAutoCheckSubtitle"),
              QStringLiteral("При запуске приложение будет проверять наличие новых версий"));
}

TEST(UpdateModal, TabReachesEveryControlAndEachHasAName) {
    Rig rig;
    rig.open(release(QStringLiteral("1.5.0"), 3, true));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    Rig::settle();
    QStringList reached;
    // The name is noted before Tab is pressed, so the control focused at the start counts as the
    // first of four. Four different names in four steps mean that no control was met twice.
    for (int i = 0; i < 4; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        reached << focused->accessibleName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // Sorted because the test is about reaching the controls, not about the order in which Tab
    // visits them.
    reached.sort();
    EXPECT_EQ(reached, (QStringList{QStringLiteral("Закрыть"), QStringLiteral("Проверить снова"),
                                    QStringLiteral("Проверять обновления автоматически"),
                                    QStringLiteral("Установить обновление")}));
}

TEST(UpdateModal, OnlyOneUpdateDialogOpensAtATime) {
    Rig rig;
    auto first = rig.open(release(QStringLiteral("1.5.0"), 3, true));
    ASSERT_TRUE(waitUntil([&] { return rig.dialog() != nullptr; }));
    // This request would start a check if it opened a dialog. It ends at once without a value, and
    // the counter shows that the open dialog was not made to check either.
    auto second = rig.open(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    EXPECT_EQ(second->value, std::nullopt);
    EXPECT_EQ(rig.host.openLayers().size(), 1);
    EXPECT_EQ(rig.updates.checks, 0);
    rig.dialog()->closeButton()->click();
    // The first flow must be over before the next request, or that one would be turned away like
    // the second.
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    // Once closed it opens again.
    auto third = rig.open(release(QStringLiteral("1.5.0"), 3, true));
    ASSERT_TRUE(waitUntil([&] { return rig.host.openLayers().size() == 1; }));
    // An unfinished flow shows that the third request really holds the open dialog and was not
    // refused.
    EXPECT_FALSE(third->done);
}

} // namespace

#include "update_modal_uitest.moc"
