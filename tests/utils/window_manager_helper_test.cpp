/*
 * Tests for keeping the main window's place: its rectangle as text, the fitting of a saved
 * rectangle into the displays present, and the helper that loads, applies and saves it. A stored
 * text is decoded, fitted to a display area and given to the window manager as start options, then
 * applied again once the window is ready to show. HelperRig joins the helper to fakes, an
 * in-memory store and a clock moved by hand, so delays pass when a test advances the clock.
 */
#include "utils/window_manager_helper.h"

#include "platform/time/manual_clock.h"
#include "support/event_loop.h"
#include "support/fake_desktop_plugins.h"
#include "utils/file_logger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using velmora::decodeWindowBounds;
using velmora::encodeWindowBounds;
using velmora::fitWindowBounds;
using velmora::WindowManagerHelper;
using velmora::test::FakeDisplayList;
using velmora::test::FakeWindowManager;
using velmora::test::processPendingEvents;
using velmora::test::runTask;
using velmora::test::waitUntil;

namespace {

// Each rectangle goes both ways through the text. 0.1 has to come out as 0.1 with no further
// digits, and 120 as 120.0. QRectF's == allows a small tolerance, so the comparison of texts is
// the strict one.
TEST(WindowBoundsText, EncodesShortestRealsWithWholeNumbersMarked) {
    const struct {
        QRectF rect;
        const char* text;
    } cases[] = {
        {{120, 80, 1500, 900}, "120.0,80.0,1500.0,900.0"},
        {{-1920, -8, 1280, 720}, "-1920.0,-8.0,1280.0,720.0"},
        {{0.5, 10.25, 1366.5, 767.75}, "0.5,10.25,1366.5,767.75"},
        {{0.1, 0, 1500, 900}, "0.1,0.0,1500.0,900.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeWindowBounds(c.rect), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(decodeWindowBounds(QString::fromLatin1(c.text)), c.rect) << c.text;
    }
}

TEST(WindowBoundsText, DecodeRefusesAnythingButFourRealsWithPositiveSize) {
    // Absent and empty text are both refused, and so are nan and inf, which a number parser may
    // well accept. Width and height must be above zero.
    const std::optional<QString> unusable[] = {
        std::nullopt,
        QString(),
        QStringLiteral("120.0,80.0,1500.0"),
        QStringLiteral("120.0,80.0,1500.0,900.0,1.0"),
        QStringLiteral("120.0,8a,1500.0,900.0"),
        QStringLiteral("120.0,80.0,0,900.0"),
        QStringLiteral("120.0,80.0,1500.0,-900.0"),
        QStringLiteral("120.0,,1500.0,900.0"),
        QStringLiteral("120.0;80.0;1500.0;900.0"),
        QStringLiteral("nan,80.0,1500.0,900.0"),
        QStringLiteral("120.0,80.0,inf,900.0"),
    };
    for (const auto& text : unusable) {
        EXPECT_EQ(decodeWindowBounds(text), std::nullopt)
            << text.value_or(QStringLiteral("<none>")).toStdString();
    }
    // Reading is wider than writing: an exponent and whole numbers without a decimal point are
    // taken, and a negative position is fine. 1e2 reads as 100.
    EXPECT_EQ(decodeWindowBounds(QStringLiteral("1e2,-0.5,1280,720")), QRectF(100, -0.5, 1280, 720));
}

struct FitCase {
    const char* name;
    QRectF saved;
    std::vector<QRectF> areas;
    std::optional<QRectF> expected;
};

// The area is chosen by its overlap with the rectangle as saved, before the size is raised to the
// minimum of 1280x720. In the equal case 1420 to 2420 covers 500 on each side of 1920, so the
// order of areas decides; measured after widening to 1280, the right display would win with 780
// against 500.
TEST(FitWindowBounds, PlacesIntoTheDisplayOverlappedMost) {
    const QRectF fullHd(0, 0, 1920, 1040);
    const QRectF right(1920, 0, 1920, 1040);
    // Size is settled first, then position. 800x600 at 1700,900 grows to 1280x720 and is pulled
    // back to 1920 - 1280 = 640 and 1040 - 720 = 320. On a display 1024 wide the minimum of 1280
    // still wins: the window starts at the display's left edge and sticks out on the right.
    const FitCase cases[] = {
        {"fits unchanged", {100, 50, 1500, 900}, {fullHd}, QRectF(100, 50, 1500, 900)},
        {"display no longer connected", {4000, 100, 1500, 900}, {fullHd}, std::nullopt},
        {"touching edge is no overlap", {1920, 0, 1500, 900}, {fullHd}, std::nullopt},
        {"larger than the display", {-100, -50, 3000, 2000}, {fullHd}, QRectF(0, 0, 1920, 1040)},
        {"smaller than the minimum", {1700, 900, 800, 600}, {fullHd}, QRectF(640, 320, 1280, 720)},
        {"narrower display", {50, 0, 1500, 700}, {{0, 0, 1024, 768}}, QRectF(0, 0, 1280, 720)},
        {"narrower display to the right",
         {900, 10, 1500, 900},
         {{2000, 0, 1024, 768}, {0, 0, 1000, 700}},
         QRectF(2000, 0, 1280, 768)},
        {"equal overlaps take the first",
         {1420, 100, 1000, 900},
         {fullHd, right},
         QRectF(640, 100, 1280, 900)},
        {"equal overlaps, order reversed",
         {1420, 100, 1000, 900},
         {right, fullHd},
         QRectF(1920, 100, 1280, 900)},
        {"larger overlap wins over the first",
         {1800, 100, 1500, 900},
         {fullHd, right},
         QRectF(1920, 100, 1500, 900)},
        {"empty areas are skipped",
         {100, 100, 1500, 900},
         {{0, 0, 0, 1040}, {0, 0, 1920, -1}, fullHd},
         QRectF(100, 100, 1500, 900)},
        {"no areas", {100, 100, 1500, 900}, {}, std::nullopt},
        {"negative display origin",
         {-1900, 300, 1500, 900},
         {{-1920, 200, 1920, 1080}, fullHd},
         QRectF(-1900, 300, 1500, 900)},
        {"pushed up from the bottom", {100, 500, 1500, 900}, {fullHd}, QRectF(100, 140, 1500, 900)},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(fitWindowBounds(c.saved, c.areas), c.expected) << c.name;
    }
}

// A helper over fake plug-ins with the placement kept in memory.
struct HelperRig {
    // Members are destroyed in reverse order: the helper, declared last, goes first, while the
    // window manager, displays, logger and clock it was given still exist. The journal stands
    // before wm because wm is built from it.
    velmora::test::Journal journal = std::make_shared<QStringList>();
    FakeWindowManager wm{journal};
    FakeDisplayList displays;
    std::optional<QString> stored;
    QStringList saves;
    bool loadFails = false;
    bool saveFails = false;
    QTemporaryDir logDir;
    velmora::FileLogger logger;
    velmora::ManualClock clock;
    std::unique_ptr<WindowManagerHelper> helper;

    explicit HelperRig(std::chrono::milliseconds saveDelay = velmora::kPlacementSaveDelay) {
        displays.list = {FakeDisplayList::display({0, 0, 1920, 1040})};
        velmora::WindowBoundsStore store;
        // Load and save are coroutines, so a throw inside them comes out where the task is
        // awaited, not where it is called. Both capture this and need the rig to be alive.
        store.load = [this]() -> QCoro::Task<std::optional<QString>> {
            if (loadFails) {
                throw std::runtime_error("preferences unreadable");
            }
            co_return stored;
        };
        store.save = [this](QString text) -> QCoro::Task<void> {
            if (saveFails) {
                throw std::runtime_error("disk full");
            }
            saves << text;
            stored = text;
            co_return;
        };
        logger.initIn(logDir.path());
        helper = std::make_unique<WindowManagerHelper>(
            WindowManagerHelper::Dependencies{&wm, &displays, store, saveDelay, &logger, &clock});
    }

    QString logText() const {
        QFile file(logger.logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A show step still waiting would leak its coroutine.
    ~HelperRig() { wm.makeReadyToShow(); }

    QStringList callsAfterReady() {
        // Forgets the calls made during initialization, so the list returned holds just what
        // becoming ready sets off.
        journal->clear();
        wm.makeReadyToShow();
        return *journal;
    }
};

// Trouble with the stored place ends in 1500x900, centred. Three numbers fail to decode, and 5000
// lies beyond the one display, which ends at 1920; neither leaves the restore message in the log.
// A throw from the store or the display list does.
TEST(WindowManagerHelper, OpensAtTheDefaultSizeCentredWhenNothingUsableIsStored) {
    const struct {
        const char* name;
        std::optional<QString> stored;
        bool loadFails;
        bool displaysFail;
    } cases[] = {
        {"nothing stored", std::nullopt, false, false},
        {"three numbers", QStringLiteral("1,2,1500"), false, false},
        {"detached display", QStringLiteral("5000.0,0.0,1500.0,900.0"), false, false},
        {"preferences fail", QStringLiteral("10.0,10.0,1500.0,900.0"), true, false},
        {"display list fails", QStringLiteral("10.0,10.0,1500.0,900.0"), false, true},
    };
    for (const auto& c : cases) {
        HelperRig rig;
        rig.stored = c.stored;
        rig.loadFails = c.loadFails;
        rig.displays.fail = c.displaysFail;
        runTask(rig.helper->initializeMainWindow());
        EXPECT_EQ(rig.journal->join(QLatin1Char(';')),
                  QStringLiteral("waitUntilReady;startOptions 1500x900 center=1 min=1280x720"))
            << c.name;
        EXPECT_EQ(rig.callsAfterReady(),
                  QStringList({"setMinimumSize 1280x720", "setSize 1500x900", "center", "show", "focus"}))
            << c.name;
        EXPECT_TRUE(rig.helper->isInitialized());
        // A placement that could not be read leaves its trace.
        EXPECT_EQ(rig.logText().contains(QStringLiteral("Не удалось восстановить положение окна")),
                  c.loadFails || c.displaysFail)
            << c.name;
    }
}

TEST(WindowManagerHelper, RestoresStoredBoundsFittedToTheDisplays) {
    HelperRig rig;
    // The empty display is skipped, and 3000x2000 is cut to the other's 1920x1040. At that size
    // 0,0 is the one position left, so -50,20 moves there.
    rig.stored = QStringLiteral("-50.0,20.0,3000.0,2000.0");
    rig.displays.list = {FakeDisplayList::display({0, 0, 0, 0}),
                         FakeDisplayList::display({0, 0, 1920, 1040})};
    runTask(rig.helper->initializeMainWindow());
    ASSERT_TRUE(rig.wm.startOptions);
    EXPECT_EQ(rig.wm.startOptions->size, QSize(1920, 1040));
    EXPECT_FALSE(rig.wm.startOptions->center);
    EXPECT_EQ(rig.callsAfterReady(),
              QStringList({"setMinimumSize 1280x720", "setBounds 0,0 1920x1040", "show", "focus"}));
}

TEST(WindowManagerHelper, OnlyTheFirstInitializationDoesAnything) {
    HelperRig rig;
    runTask(rig.helper->initializeMainWindow());
    runTask(rig.helper->initializeMainWindow());
    EXPECT_EQ(rig.journal->count(QStringLiteral("waitUntilReady")), 1);
}

// Unlike a failed load, which falls back to the default size, a failed wait is passed on to the
// caller.
TEST(WindowManagerHelper, AWindowManagerThatIsNeverReadyFailsTheStart) {
    HelperRig rig;
    rig.wm.failOn = {QStringLiteral("waitUntilReady")};
    EXPECT_THROW(runTask(rig.helper->initializeMainWindow()), std::runtime_error);
    EXPECT_FALSE(rig.helper->isInitialized());
}

TEST(WindowManagerHelper, ADragOfTwoSecondsSavesOnce400MsAfterItEnds) {
    HelperRig rig;
    runTask(rig.helper->initializeMainWindow());
    rig.wm.makeReadyToShow();
    ASSERT_TRUE(rig.wm.onMoved);

    // A notice every 50 ms for two seconds.
    for (int step = 0; step < 40; ++step) {
        rig.wm.current.moveTo(100 + step, 60 + step);
        rig.wm.onMoved();
        // Each notice starts the delay afresh. 50 ms is shorter than the delay, so the 2000 ms of
        // the drag pass without a save.
        rig.clock.advance(50ms);
        processPendingEvents();
    }
    EXPECT_TRUE(rig.saves.isEmpty());
    // The loop has already moved the clock 50 ms past the last notice. Adding 400 - 50 - 1 = 349
    // ms makes 399 ms; the 1 ms after that makes the save due.
    rig.clock.advance(velmora::kPlacementSaveDelay - 50ms - 1ms);
    processPendingEvents();
    EXPECT_TRUE(rig.saves.isEmpty()) << "saved before 400 ms had passed since the last notice";
    rig.clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return !rig.saves.isEmpty(); }, 2s));
    rig.clock.advance(10 * velmora::kPlacementSaveDelay);
    processPendingEvents();
    ASSERT_EQ(rig.saves.size(), 1);
    EXPECT_EQ(rig.saves.first(), encodeWindowBounds(QRectF(rig.wm.current)));
}

TEST(WindowManagerHelper, SavingNowCancelsThePendingSave) {
    HelperRig rig(100ms);
    runTask(rig.helper->initializeMainWindow());
    rig.wm.current = {120, 80, 1500, 900};
    rig.helper->onWindowResized();
    // The resize has left a save due in 100 ms. Saving at once has to remove it, so going 1 s on
    // adds no second one.
    runTask(rig.helper->savePlacement());
    EXPECT_EQ(rig.saves, QStringList({"120.0,80.0,1500.0,900.0"}));
    EXPECT_EQ(rig.clock.pending(), 0);
    rig.clock.advance(1s);
    processPendingEvents();
    EXPECT_EQ(rig.saves.size(), 1);
}

TEST(WindowManagerHelper, SavePlacementSwallowsFailures) {
    HelperRig rig;
    rig.saveFails = true;
    EXPECT_NO_THROW(runTask(rig.helper->savePlacement()));
    // The store works again, so the second failure comes from reading the window's bounds. It
    // strikes before the store is reached, and saves stays empty.
    rig.saveFails = false;
    rig.wm.failOn = {QStringLiteral("bounds")};
    EXPECT_NO_THROW(runTask(rig.helper->savePlacement()));
    EXPECT_TRUE(rig.saves.isEmpty());
    // Swallowed, not lost: each failure is in the log with its own text.
    const QString log = rig.logText();
    EXPECT_EQ(log.count(QStringLiteral("[ERROR] Не удалось сохранить положение окна\n")), 2)
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Ошибка: disk full\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Ошибка: window manager refused bounds\n"))) << log.toStdString();
}

} // namespace
