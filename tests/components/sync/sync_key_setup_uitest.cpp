// The key setup's dialogs and the entropy pad's sampling rules.

#include "components/sync/entropy_pad.h"
#include "components/sync/sync_key_setup.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_service.h"
#include "support/event_loop.h"
#include "support/offline_sync.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_label.h"
#include "widgets/app_text_field.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// A clock that moves on by a step at every reading.
class SteppingClock : public Clock {
public:
    SteppingClock(qint64 start, qint64 step) : m_now(start), m_step(step) {}
    // The step is added before the value is returned, so the first reading is start plus step:
    // with (0, 1) the readings run 1, 2, 3. The expected time values therefore count the readings
    // taken so far, and one extra reading per sample would shift the later numbers.
    qint64 wallMicros() const override { return m_now += m_step; }
    std::chrono::microseconds steady() const override { return std::chrono::microseconds(m_now); }

private:
    // Mutable because the clock is read through const methods while a wall reading moves it on;
    // steady() returns the current value without moving it.
    mutable qint64 m_now;
    qint64 m_step;
};

// Delivers the event synchronously, so a test can check the pad on the next line without running
// the event loop. For a release the left button is the one that changed, but none counts as held
// any more, as Qt reports it for a real mouse.
void mouse(QWidget* w, QEvent::Type type, QPointF pos) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, w->mapToGlobal(pos), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

TEST(EntropyPad, SamplesFollowTheRules) {
    struct Case {
        const char* name;
        std::vector<std::pair<QEvent::Type, QPointF>> events;
        int samples;
        std::vector<int> values; // dx, dy, t per sample
        int repaints;
    };
    const auto press = QEvent::MouseButtonPress;
    const auto move = QEvent::MouseMove;
    const auto release = QEvent::MouseButtonRelease;
    // A press takes a sample and a release takes none, but both ask for a redraw, so two clicks
    // give 2 samples and 4 redraws. Differences are rounded, then cut to a byte: 46.6 - 50 is
    // -3.4, then -3, then 253, while 2.5 becomes 3. In the row with eight samples the redraws come
    // from the press, samples 4 and 8, and the release.
    const Case cases[] = {
        {"one sample per press without moving",
         {{press, {50, 50}}, {release, {50, 50}}, {press, {50, 50}}, {release, {50, 50}}},
         2,
         {0, 0, 1, 0, 0, 2},
         4},
        {"a movement to the left by 3.4 gives 253",
         {{press, {50, 50}}, {move, {46.6, 52.5}}, {release, {46.6, 52.5}}},
         2,
         {0, 0, 1, 253, 3, 2},
         2},
        {"a move without a press takes nothing", {{move, {10, 10}}, {move, {20, 20}}}, 0, {}, 0},
        {"redraws every fourth sample between press and release",
         {{press, {0, 0}},
          {move, {1, 0}},
          {move, {2, 0}},
          {move, {3, 0}},
          {move, {4, 0}},
          {move, {5, 0}},
          {move, {6, 0}},
          {move, {7, 0}},
          {release, {7, 0}}},
         8,
         {0, 0, 1, 1, 0, 2, 1, 0, 3, 1, 0, 4, 1, 0, 5, 1, 0, 6, 1, 0, 7, 1, 0, 8},
         4},
        {"the last position stays over a release",
         {{press, {10, 10}}, {release, {10, 10}}, {press, {300, 10}}},
         2,
         {0, 0, 1, 34, 0, 2}, // 290 & 0xFF
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock and pad for each case make the time values start at 1 and the first movement
        // 0, 0, whatever the case before did.
        const SteppingClock clock(0, 1);
        EntropyPad pad(clock);
        pad.resize(460, 300);
        for (const auto& [type, pos] : c.events) {
            mouse(&pad, type, pos);
        }
        EXPECT_EQ(pad.samples(), c.samples);
        EXPECT_EQ(pad.values(), c.values);
        EXPECT_EQ(pad.repaintRequests(), c.repaints);
    }
}

TEST(EntropyPad, StopsAt512SamplesWithTheirValues) {
    // The start lies far above one byte, so the range check below fails if a time value is passed
    // on uncut.
    const SteppingClock clock(1'700'000'000'000'000, 977);
    EntropyPad pad(clock);
    pad.resize(460, 300);
    bool completed = false;
    QObject::connect(&pad, &EntropyPad::completed, &pad, [&] { completed = true; });
    // The press is sample 1, so the loop reaches 512 at i = 511 and the 188 moves after that must
    // be ignored.
    mouse(&pad, QEvent::MouseButtonPress, {0, 0});
    for (int i = 1; i < 700; ++i) {
        // The position jumps back from 36 to 0 in x and from 22 to 0 in y, which gives negative
        // differences: -36 has to arrive as 220 to pass the range check.
        mouse(&pad, QEvent::MouseMove, {static_cast<qreal>(i % 37), static_cast<qreal>(i % 23)});
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(pad.samples(), 512);
    ASSERT_EQ(pad.values().size(), 1536u);
    EXPECT_TRUE(
        std::all_of(pad.values().begin(), pad.values().end(), [](int v) { return v >= 0 && v <= 255; }));
    // The press and every fourth of the 512 samples; nothing after.
    EXPECT_EQ(pad.repaintRequests(), 1 + 512 / 4);
    EXPECT_EQ(pad.progressLine(), QStringLiteral("512 / 512 · 100%"));
}

TEST(EntropyPad, ProgressTexts) {
    EntropyPad pad;
    pad.resize(460, 300);
    mouse(&pad, QEvent::MouseButtonPress, {0, 0});
    // The press and 99 moves make 100 samples. 100 / 512 is 19.53 %, shown rounded as 20, and 412
    // are left.
    for (int i = 1; i < 100; ++i) {
        mouse(&pad, QEvent::MouseMove, {static_cast<qreal>(i), 0});
    }
    EXPECT_EQ(pad.progressLine(), QStringLiteral("100 / 512 · 20%"));
    EXPECT_EQ(pad.remainingLine(), QStringLiteral("Ещё 412 движений"));
}

class KeySetupTest : public ::testing::Test, protected OfflineSync {
protected:
    OverlayWindow window;

    ModalLayer* top() { return window.host.topLayer(); }
    // Gives null both when no layer is open and when the top one has no such child. The tests use
    // the result unchecked, so they wait for the dialog with waitFor first.
    template <typename T = QWidget> T* inTop(const char* name) {
        return top() ? top()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // A finished layer does not count even if it is still on top. Otherwise a widget of the dialog
    // just answered could be taken for one of the next.
    bool waitFor(const char* name) {
        return waitUntil([&] { return top() && !top()->isFinished() && inTop(name); });
    }
    QString lastToast() {
        // The list is read from its front, where the tests expect the latest message even when
        // earlier ones are still listed.
        const auto& toasts = window.host.toasts().toasts();
        return toasts.isEmpty() ? QString() : toasts.first().message;
    }
    // With ensure a stored key ends the flow at once, without a dialog; without it the chooser
    // opens even though a key exists. Tests that already hold a key and want the dialogs again
    // must pass false.
    std::shared_ptr<Flow<QString>> setUp(bool ensure = true) {
        auto flow = std::make_shared<Flow<QString>>();
        start(flow,
              ensure ? ensureSyncKey(window.host.page(), sync) : setUpSyncKey(window.host.page(), sync));
        return flow;
    }
};

TEST_F(KeySetupTest, AStoredKeyIsGivenAtOnceWithoutADialog) {
    // 1536 entries are 512 samples of three values, the amount a full pad delivers. The key must
    // be stored before the flow starts, or the chooser would open.
    const QString key = runTask(sync.createKey(std::vector<int>(1536, 1)));
    auto flow = setUp();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, key);
    EXPECT_TRUE(window.host.openLayers().isEmpty());
    // No open layer would also fit a dialog that came and was answered in between; the hook's
    // record rules that out.
    EXPECT_TRUE(window.host.testHook().answered().isEmpty());
}

TEST_F(KeySetupTest, PastingTakesTheDisplayFormAndRefusesWhatIsNoKey) {
    const QString key = SyncCrypto::encodeKey(QByteArray(32, '\x2a'));
    struct Case {
        QString typed;
        std::optional<QString> stored;
        QString toast;
    };
    // The third case breaks the display form with a newline after 25 characters. It must still be
    // accepted, and what is stored and returned is the encoded key, not the text as typed.
    const QString display = SyncCrypto::formatKeyForDisplay(key);
    const Case cases[] = {
        {QString(), std::nullopt, QStringLiteral("Некорректный ключ синхронизации")},
        {QStringLiteral("  not a key  "), std::nullopt, QStringLiteral("Некорректный ключ синхронизации")},
        {display.left(25) + QStringLiteral("\n") + display.mid(25), key,
         QStringLiteral("Ключ принят, можно синхронизировать")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // A key left by an earlier case would be returned without the chooser, so each case starts
        // with none.
        runTask(sync.forgetKey());
        auto flow = setUp();
        ASSERT_TRUE(waitFor("keyChooser"));
        inTop<QPushButton>("keyChoicePaste")->click();
        ASSERT_TRUE(waitFor("pasteKeyDialog"));
        EXPECT_TRUE(inTop<AppTextField>("pastedKey")->input()->hasFocus());
        inTop<AppTextField>("pastedKey")->setText(c.typed);
        inTop<QPushButton>("pasteDone")->click();
        // A refused text ends the whole flow with no value; the paste dialog does not come back
        // for another try.
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
        EXPECT_EQ(flow->value, c.stored);
        EXPECT_EQ(runTask(sync.getKeyString()), c.stored);
        EXPECT_EQ(lastToast(), c.toast);
    }
}

TEST_F(KeySetupTest, ANewKeyComesFromThePadAndIsShownOnce) {
    auto flow = setUp(false);
    ASSERT_TRUE(waitFor("keyChooser"));
    inTop<QPushButton>("keyChoiceCreate")->click();
    ASSERT_TRUE(waitFor("entropyDialog"));
    auto* pad = inTop<EntropyPad>("entropyPad");
    auto* create = inTop<QPushButton>("entropyCreate");
    EXPECT_EQ(pad->width(), EntropyPad::kWidth);
    EXPECT_EQ(pad->height(), EntropyPad::kHeight);
    mouse(pad, QEvent::MouseButtonPress, {5, 5});
    // The press and 510 moves make 511 samples, one short, so the button has to stay disabled
    // until the single move below. The first of these moves repeats the position of the press and
    // still counts.
    for (int i = 0; i < 510; ++i) {
        mouse(pad, QEvent::MouseMove, {static_cast<qreal>(5 + i % 300), static_cast<qreal>(5 + i % 200)});
    }
    EXPECT_FALSE(create->isEnabled());
    mouse(pad, QEvent::MouseMove, {1, 1});
    EXPECT_TRUE(create->isEnabled());
    create->click();
    ASSERT_TRUE(waitFor("generatedKeyDialog"));
    // The key is already stored while its dialog is open, so the text shown can be compared with
    // the store. Confirming the dialog afterwards just ends the flow with that same key.
    const std::optional<QString> stored = runTask(sync.getKeyString());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 43);
    EXPECT_EQ(inTop<QLabel>("keyText")->text(), SyncCrypto::formatKeyForDisplay(*stored));
    // Only its button closes it: neither Escape nor a click outside.
    QTest::keyClick(top(), Qt::Key_Escape);
    // The point near the layer's corner lies outside the dialog. Events are processed before the
    // check so that a close in progress would show up in the flow.
    QTest::mouseClick(top(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    processPendingEvents();
    EXPECT_FALSE(flow->done);
    inTop<QPushButton>("keySaved")->click();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, stored);
}

TEST_F(KeySetupTest, GivingUpChangesNothing) {
    // The second button belongs to the pad's dialog, so that round goes through the chooser first.
    // Both rounds share one store, and the second sees a chooser because the first stored nothing.
    for (const char* cancel : {"keyChoiceCancel", "entropyCancel"}) {
        SCOPED_TRACE(cancel);
        auto flow = setUp();
        ASSERT_TRUE(waitFor("keyChooser"));
        if (QString::fromLatin1(cancel) == QLatin1String("entropyCancel")) {
            inTop<QPushButton>("keyChoiceCreate")->click();
            ASSERT_TRUE(waitFor("entropyDialog"));
        }
        inTop<QPushButton>(cancel)->click();
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
        EXPECT_FALSE(flow->value);
        EXPECT_FALSE(runTask(sync.getKeyString()));
    }
}

const QString kForThisRun = QStringLiteral(
    "Защищённое хранилище недоступно: ключ синхронизации сохранён только до закрытия программы");

// Where the keyboard is, named.
QString focused() {
    QWidget* w = QApplication::focusWidget();
    // Without a focused widget the name is empty, so a wait on it goes on instead of failing on a
    // null pointer.
    return w ? w->objectName() : QString();
}

void press(int k) {
    // The assertion leaves just this helper: the failure is recorded, but the calling test runs on
    // to its next check.
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
}

TEST_F(KeySetupTest, BothRoadsWorkFromTheKeyboardAlone) {
    // Paste: Tab to "Вставить ключ", Enter, type, Tab to "Готово", Enter.
    const QString key = SyncCrypto::encodeKey(QByteArray(32, '\x17'));
    auto flow = setUp();
    ASSERT_TRUE(waitFor("keyChooser"));
    // The wait is for the focus itself, as a dialog can be present before it has the keyboard. Tab
    // then leads from cancel to paste to create, which the two halves of this test rely on.
    ASSERT_TRUE(waitUntil([] { return focused() == QLatin1String("keyChoiceCancel"); }));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("keyChoicePaste"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor("pasteKeyDialog"));
    ASSERT_TRUE(waitUntil([&] { return inTop<AppTextField>("pastedKey")->input()->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), SyncCrypto::formatKeyForDisplay(key));
    // One other stop lies between the field and the confirming button, hence two Tabs.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("pasteDone"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, key);

    // Create: the pad takes the arrow keys as movements of a virtual pointer.
    flow = setUp(false);
    ASSERT_TRUE(waitFor("keyChooser"));
    ASSERT_TRUE(waitUntil([] { return focused() == QLatin1String("keyChoiceCancel"); }));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("keyChoiceCreate"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor("entropyDialog"));
    ASSERT_TRUE(waitUntil([] { return focused() == QLatin1String("entropyPad"); }));
    const int arrows[] = {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Right};
    // As many key presses as the pad needs samples are enough, with no mouse press first. The
    // arrows alternate directions, so the virtual pointer gains one step to the right in five.
    for (int i = 0; i < EntropyPad::kSamples; ++i) {
        press(arrows[i % 5]);
    }
    ASSERT_TRUE(inTop<QPushButton>("entropyCreate")->isEnabled());
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("entropyCreate"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor("generatedKeyDialog"));
    ASSERT_TRUE(waitUntil([] { return focused() == QLatin1String("keySaved"); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, runTask(sync.getKeyString()));
}

TEST_F(KeySetupTest, WithoutAKeyringTheKeyServesTheRunAndTheUserIsTold) {
    // From here on the secure store fails, so the flow has to do without it. This comes before the
    // first flow, which makes both the pasted and the created key take that way.
    secure.setFailing(true);
    const QString key = SyncCrypto::encodeKey(QByteArray(32, '\x33'));
    auto flow = setUp();
    ASSERT_TRUE(waitFor("keyChooser"));
    inTop<QPushButton>("keyChoicePaste")->click();
    ASSERT_TRUE(waitFor("pasteKeyDialog"));
    inTop<AppTextField>("pastedKey")->setText(key);
    inTop<QPushButton>("pasteDone")->click();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, key);
    EXPECT_EQ(runTask(sync.getKeyString()), key);
    const auto& toasts = window.host.toasts().toasts();
    // The size is asserted because the entries are then read by index. The acceptance still
    // appears, with the warning listed ahead of it.
    ASSERT_GE(toasts.size(), 2);
    EXPECT_EQ(toasts[0].message, kForThisRun);
    EXPECT_EQ(toasts[0].type, ToastType::warning);
    EXPECT_EQ(toasts[1].message, QStringLiteral("Ключ принят, можно синхронизировать"));

    // The 512 movements are not lost either: the new key is shown to be saved.
    flow = setUp(false);
    ASSERT_TRUE(waitFor("keyChooser"));
    inTop<QPushButton>("keyChoiceCreate")->click();
    ASSERT_TRUE(waitFor("entropyDialog"));
    auto* pad = inTop<EntropyPad>("entropyPad");
    mouse(pad, QEvent::MouseButtonPress, {5, 5});
    // The press and these moves are one event more than the pad needs; it has stopped by then, so
    // the last one changes nothing.
    for (int i = 0; i < EntropyPad::kSamples; ++i) {
        mouse(pad, QEvent::MouseMove, {static_cast<qreal>(5 + i % 300), static_cast<qreal>(5 + i % 200)});
    }
    inTop<QPushButton>("entropyCreate")->click();
    ASSERT_TRUE(waitFor("generatedKeyDialog"));
    EXPECT_EQ(lastToast(), kForThisRun);
    const std::optional<QString> created = runTask(sync.getKeyString());
    ASSERT_TRUE(created);
    // The created key has to replace the pasted one for the rest of the run, not merely be
    // displayed.
    EXPECT_NE(created, key);
    EXPECT_EQ(inTop<QLabel>("keyText")->text(), SyncCrypto::formatKeyForDisplay(*created));
    inTop<QPushButton>("keySaved")->click();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, created);
    // The fallback must not write the key to the ordinary preferences; it lives in memory until
    // the program ends.
    EXPECT_FALSE(prefs.contains(QStringLiteral("sync.key.v1")));
}

} // namespace
