/*
 * Checks the theme from its colour tables up to the provider that chooses between them, along with
 * the layout breakpoints, the fonts and the rounded box painting. The colour and shadow getters of
 * AppThemeContext read a provider held in static state, so a test that sets one clears it before
 * it ends. The ThemeProvider tests pass in a storage made of two coroutines and a callback that
 * plays the desktop. FakeStore supplies that storage, and its latch stops a load or a save halfway
 * so that the state in between can be checked. Loading is asynchronous, so these tests wait for
 * isLoaded() before they rely on the loaded mode.
 */
#include "layout/responsive_context.h"
#include "support/event_loop.h"
#include "support/latch.h"
#include "theme/app_palette.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "theme/theme_provider.h"
#include "theme/theme_style.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velmora;

namespace {

TEST(AppPalette, EveryEntryOfBothThemes) {
    struct Entry {
        const char* name;
        // A pointer to member lets one row read the same entry from both palettes, so a name is
        // tied to its dark and light values in one place.
        QColor AppPalette::*field;
        QRgb dark;
        QRgb light;
    };
    const Entry entries[] = {
        {"background", &AppPalette::background, 0xFF0A0B0D, 0xFFF6F7F9},
        {"panel", &AppPalette::panel, 0xFF131417, 0xFFFFFFFF},
        {"panelAlt", &AppPalette::panelAlt, 0xFF191B1F, 0xFFF1F3F5},
        {"surfaceHover", &AppPalette::surfaceHover, 0xFF1D1F24, 0xFFF8F9FB},
        {"border", &AppPalette::border, 0xFF23252B, 0xFFE5E7EB},
        {"outline", &AppPalette::outline, 0xFF33363E, 0xFFD3D6DC},
        {"textPrimary", &AppPalette::textPrimary, 0xFFF3F4F6, 0xFF111318},
        {"textSecondary", &AppPalette::textSecondary, 0xFFB6BAC2, 0xFF565B66},
        {"textMuted", &AppPalette::textMuted, 0xFF7F848E, 0xFF8B909B},
        {"accent", &AppPalette::accent, 0xFFA5A5FF, 0xFF5B5BD6},
        {"accentSoft", &AppPalette::accentSoft, 0xFF1A1B2B, 0xFFEEEEFE},
        {"onAccent", &AppPalette::onAccent, 0xFF0B0B12, 0xFFFFFFFF},
        {"success", &AppPalette::success, 0xFF4ADE80, 0xFF16A34A},
        {"warning", &AppPalette::warning, 0xFFFBBF24, 0xFFD97706},
        {"danger", &AppPalette::danger, 0xFFF87171, 0xFFDC2626},
        {"info", &AppPalette::info, 0xFF60A5FA, 0xFF2563EB},
        {"codeBackground", &AppPalette::codeBackground, 0xFF101216, 0xFF0E1014},
        {"codeText", &AppPalette::codeText, 0xFFE6E8EE, 0xFFE6E8EE},
        {"shadow", &AppPalette::shadow, 0xFF000000, 0xFF0F172A},
    };
    for (const auto& e : entries) {
        // rgba() includes the alpha, so the leading 0xFF of each value also requires the entry to
        // be opaque.
        EXPECT_EQ((AppPalette::dark().*e.field).rgba(), e.dark) << e.name;
        EXPECT_EQ((AppPalette::light().*e.field).rgba(), e.light) << e.name;
    }
}

// The rows sit on both sides of each breakpoint: 1024 is the first width that is not mobile, and
// 720 the first that is not compact.
TEST(ResponsiveContext, BreakpointsWidthsAndInsets) {
    struct Case {
        int width;
        bool mobile;
        bool compact;
        // The result of dialogMaxWidth(400). Above the compact range the requested 400 is kept; in
        // a compact layout the dialog takes the width less the two side insets, whatever was asked
        // for: 719 - 12 - 12 = 695, and 300 - 24 = 276.
        int dialogFor400;
        QMargins insets;
    };
    const Case cases[] = {
        {1280, false, false, 400, QMargins(40, 24, 40, 24)},
        {1024, false, false, 400, QMargins(40, 24, 40, 24)},
        {1023, true, false, 400, QMargins(40, 24, 40, 24)},
        {720, true, false, 400, QMargins(40, 24, 40, 24)},
        {719, true, true, 695, QMargins(12, 12, 12, 12)},
        {700, true, true, 676, QMargins(12, 12, 12, 12)},
        {300, true, true, 276, QMargins(12, 12, 12, 12)},
    };
    for (const auto& c : cases) {
        const ResponsiveContext r(QSize(c.width, 800));
        EXPECT_EQ(r.isMobileLayout(), c.mobile) << c.width;
        EXPECT_EQ(r.isCompactLayout(), c.compact) << c.width;
        EXPECT_EQ(r.dialogMaxWidth(400), c.dialogFor400) << c.width;
        EXPECT_EQ(r.dialogInsets(), c.insets) << c.width;
        EXPECT_EQ(r.screenHeight(), 800);
    }
}

TEST(AppThemeContext, ShadowsAndPanelDecoration) {
    // With no storage the mode is system, so the callback's true makes this provider dark.
    ThemeProvider dark({}, [] { return true; });
    // The context is given the address of a local object, which is why the pointer is cleared at
    // the end of the test.
    AppThemeContext::setProvider(&dark);
    const auto soft = AppThemeContext::appSoftShadow();
    ASSERT_EQ(soft.size(), 1);
    // rgb() drops the alpha, so the palette's colour and the shadow's own opacity are checked
    // separately.
    EXPECT_EQ(soft[0].color.rgb(), AppPalette::dark().shadow.rgb());
    // The tolerance leaves room for an alpha rounded to 8 bits: 0.06 * 255 = 15.3, and 15 / 255 is
    // about 0.0588.
    EXPECT_NEAR(soft[0].color.alphaF(), 0.06, 0.005);
    EXPECT_EQ(soft[0].offset, QPointF(0, 4));
    EXPECT_EQ(soft[0].blur, 12);
    const auto glow = AppThemeContext::appGlowShadow();
    EXPECT_EQ(glow[0].color.rgb(), AppPalette::dark().accent.rgb());
    EXPECT_NEAR(glow[0].color.alphaF(), 0.28, 0.005);
    EXPECT_EQ(glow[0].offset, QPointF(0, 8));
    const auto overlay = AppThemeContext::appOverlayShadow();
    EXPECT_NEAR(overlay[0].color.alphaF(), 0.22, 0.005);
    EXPECT_EQ(overlay[0].blur, 44);

    // Without options a panel takes the palette's fill and border and casts no shadow.
    const auto plain = AppThemeContext::panelDecoration(12);
    EXPECT_EQ(plain.color, AppPalette::dark().panel);
    EXPECT_EQ(plain.borderColor, AppPalette::dark().border);
    EXPECT_EQ(plain.radius, 12);
    EXPECT_TRUE(plain.shadows.isEmpty());
    PanelOptions elevated;
    elevated.elevated = true;
    EXPECT_EQ(AppThemeContext::panelDecoration(8, elevated).shadows.size(), 1);
    // A given shadow wins over the elevation.
    PanelOptions options = elevated;
    options.color = QColor(Qt::red);
    options.shadow = AppThemeContext::appGlowShadow();
    const auto custom = AppThemeContext::panelDecoration(16, options);
    EXPECT_EQ(custom.color, QColor(Qt::red));
    // A blur of 24 identifies the glow, since the soft shadow has 12 and the overlay shadow 44.
    EXPECT_EQ(custom.shadows[0].blur, 24);
    AppThemeContext::setProvider(nullptr);
}

// A large box comes from a nine-patch of a small drawing of it: the pixels are the ones the
// painter draws for the whole box, wherever the box lies within a pixel, over any background.
TEST(PaintRoundedBox, PaintsWhatThePainterDrawsForTheWholeBox) {
    struct Case {
        const char* name;
        // Many boxes start at half a pixel because a pen is centred on the outline: 1 pixel wide
        // at x = 16.5, it covers exactly the column from 16 to 17. The fractional boxes give edges
        // that cover pixels only in part.
        QRectF box;
        qreal radius;
        qreal penWidth; // 0: no pen
        QColor fill;    // invalid: no brush
        // Picks the painter call to match, since a path and drawRoundedRect() are drawn by
        // separate calls whose edge pixels need not agree.
        RoundedShape shape;
        QPoint offset; // the painter's translation
        QRect clip;    // empty: none
    };
    const QColor border = QColor::fromRgba(0xFF3A4150);
    const QColor panel = QColor::fromRgba(0xFF1B1F27);
    const Case cases[] = {
        {"card, 1 px border",
         QRectF(16.5, 0.5, 1247, 547),
         11.5,
         1,
         panel,
         RoundedShape::roundedRect,
         {},
         {}},
        {"pinned card, 2 px", QRectF(17, 1, 1246, 546), 11, 2, panel, RoundedShape::roundedRect, {}, {}},
        {"code frame, fractional bottom",
         QRectF(30.5, 52.5, 1219, 431.25),
         8,
         1,
         panel,
         RoundedShape::path,
         {},
         {}},
        {"fractions everywhere",
         QRectF(20.3, 10.7, 600.45, 300.15),
         10,
         1.5,
         panel,
         RoundedShape::path,
         {},
         {}},
        {"no pen", QRectF(20, 20, 500, 300), 12, 0, panel, RoundedShape::roundedRect, {}, {}},
        {"outline only", QRectF(20.5, 20.5, 500, 300), 12, 1, QColor(), RoundedShape::roundedRect, {}, {}},
        {"see-through fill",
         QRectF(20.5, 20.5, 500, 300),
         12,
         1,
         QColor(40, 90, 200, 120),
         RoundedShape::roundedRect,
         {},
         {}},
        {"translated and clipped", QRectF(0.5, 0.5, 900, 500), 12, 1, panel, RoundedShape::path,
         QPoint(37, 21), QRect(0, 100, 1280, 120)},
        {"too small for a patch", QRectF(10.5, 10.5, 20, 14), 8, 1, panel, RoundedShape::path, {}, {}},
    };
    // A background that differs in every pixel, so a wrong blend or a shifted piece shows.
    QImage background(1300, 700, QImage::Format_ARGB32_Premultiplied);
    // One step to the right changes red by 7 and one step down changes green by 5, modulo 256.
    // Both are above the accepted difference of 2, so background moved by a single pixel is
    // noticed.
    for (int y = 0; y < background.height(); ++y) {
        for (int x = 0; x < background.width(); ++x) {
            background.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
        }
    }
    for (const Case& c : cases) {
        // Draws one case on its own copy of the background: with the painter's own calls when
        // whole is true, otherwise through paintRoundedBox(). The painter's state is set up the
        // same way for both, so the two images differ only by the drawing call.
        const auto paint = [&](bool whole) {
            QImage out = background;
            QPainter p(&out);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.offset);
            if (!c.clip.isEmpty()) {
                // The clip is set after the translation and therefore moves with it. In the
                // translated case, rows 100 to 219 moved by 21 become image rows 121 to 240, which
                // cuts through the middle of the box.
                p.setClipRect(c.clip);
            }
            // A QPen of width 0 would still draw a thin line, so a case without a border needs
            // Qt::NoPen.
            p.setPen(c.penWidth > 0 ? QPen(border, c.penWidth) : QPen(Qt::NoPen));
            p.setBrush(c.fill.isValid() ? QBrush(c.fill) : QBrush(Qt::NoBrush));
            if (!whole) {
                paintRoundedBox(p, c.box, c.radius, c.shape);
            } else if (c.shape == RoundedShape::path) {
                QPainterPath path;
                path.addRoundedRect(c.box, c.radius, c.radius);
                p.drawPath(path);
            } else {
                p.drawRoundedRect(c.box, c.radius, c.radius);
            }
            return out;
        };
        const QImage expected = paint(true);
        const QImage got = paint(false);
        // The whole image is compared, not just the box, so paint outside it counts too. Only the
        // largest difference in a single channel is kept.
        int worst = 0;
        QPoint at;
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x) {
                const QRgb a = got.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                // The strict comparison keeps the first pixel, row by row, that has the largest
                // difference; at stays at 0,0 when the images are equal.
                if (d > worst) {
                    worst = d;
                    at = QPoint(x, y);
                }
            }
        }
        // Blending the patch onto the background rounds once more than drawing there does: an
        // edge pixel may differ by a level or two, nothing more.
        EXPECT_LE(worst, 2) << c.name << " at " << at.x() << "," << at.y();
    }
}

TEST(AppThemeContext, CodeBlocksStayDarkInBothThemes) {
    for (const bool dark : {false, true}) {
        // The flag is captured by value, and each pass installs its own provider before a colour
        // is read.
        ThemeProvider provider({}, [dark] { return dark; });
        AppThemeContext::setProvider(&provider);
        // Lightness is the mean of the largest and smallest channel. The code backgrounds give (22
        // + 16) / 2 = 19 in the dark palette and (20 + 14) / 2 = 17 in the light one; the text
        // gives (238 + 230) / 2 = 234 in both.
        EXPECT_LT(AppThemeContext::appCodeBackground().lightness(), 30) << dark;
        EXPECT_GT(AppThemeContext::appCodeText().lightness(), 200) << dark;
    }
    AppThemeContext::setProvider(nullptr);
    // The search colours are read after the provider has been cleared, as they do not depend on a
    // theme.
    EXPECT_EQ(FixedColors::searchMatchText().rgba(), 0xFF241B10u);
    EXPECT_EQ(FixedColors::searchMatchBackground().rgba(), 0xFFFFE38Au);
    EXPECT_EQ(FixedColors::currentMatchBackground().rgba(), 0xFFFFC53Du);
}

TEST(AppFonts, DebianFamiliesAreInstalled) {
    // family() returns the name a font was asked for, even when another one is substituted. The
    // name checks below therefore say nothing about what is installed, and this one is needed too.
    EXPECT_TRUE(AppFonts::familiesAvailable());
    EXPECT_EQ(AppFonts::pageHeading().family(), QStringLiteral("Inter"));
    EXPECT_EQ(AppFonts::pageHeading().weight(), QFont::DemiBold);
    EXPECT_EQ(AppFonts::code(13).family(), QStringLiteral("Fira Code"));
}

// A storage stand-in: the stored value, the saves made, and a way to hold a save or a load open.
struct FakeStore {
    // No value stands for a store that has not been written to, which differs from a stored
    // "system".
    std::optional<QString> stored;
    QStringList saves;
    bool failLoad = false;
    bool holdLoad = false;
    bool holdSave = false;
    // The load and the save share this latch, so opening it lets both through.
    test::Latch released;

    // Both functions capture this, so the store has to outlive the provider; the tests declare it
    // first for that reason. The captures are read again after each co_await, so the function
    // objects must also live until their tasks finish.
    ThemeProvider::Storage storage() {
        return {
            [this]() -> QCoro::Task<std::optional<ThemeMode>> {
                if (holdLoad) {
                    // The wait comes before the flags and the value are read, so a held load sees
                    // what the store contains once it is released.
                    co_await released.wait();
                }
                if (failLoad) {
                    // The exception is kept in the task and comes out where the task is awaited,
                    // as a failed read would.
                    throw std::runtime_error("disk gone");
                }
                if (!stored) {
                    co_return std::nullopt;
                }
                co_return themeModeFromName(*stored);
            },
            [this](ThemeMode mode) -> QCoro::Task<> {
                if (holdSave) {
                    // A held save has recorded nothing yet: saves and stored change only after the
                    // latch opens.
                    co_await released.wait();
                }
                saves << themeModeName(mode);
                stored = themeModeName(mode);
            },
        };
    }
};

TEST(ThemeProvider, LoadsTheStoredMode) {
    struct Case {
        std::optional<QString> stored;
        ThemeMode mode;
        // How often themeChanged is emitted by the load. It is 0 only when nothing was stored.
        int notifications;
    };
    const Case cases[] = {
        {QStringLiteral("light"), ThemeMode::light, 1},
        {QStringLiteral("dark"), ThemeMode::dark, 1},
        // A stored system mode still notifies; an unknown text reads as system.
        {QStringLiteral("system"), ThemeMode::system, 1},
        {QStringLiteral("blue"), ThemeMode::system, 1},
        {std::nullopt, ThemeMode::system, 0},
    };
    for (const auto& c : cases) {
        FakeStore store;
        store.stored = c.stored;
        // The load is held until the spy is connected; otherwise it could finish inside the
        // constructor and its signal would be missed.
        store.holdLoad = true;
        ThemeProvider provider(store.storage(), [] { return false; });
        QSignalSpy changed(&provider, &ThemeProvider::themeChanged);
        store.released.open();
        ASSERT_TRUE(velmora::test::waitUntil([&] { return provider.isLoaded(); }));
        EXPECT_EQ(provider.themeMode(), c.mode) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(changed.count(), c.notifications);
    }
}

TEST(ThemeProvider, AFailedLoadKeepsTheSystemMode) {
    FakeStore store;
    store.failLoad = true;
    ThemeProvider provider(store.storage(), [] { return true; });
    // A failed load still has to end in isLoaded(), or whoever waits for it would wait forever.
    ASSERT_TRUE(velmora::test::waitUntil([&] { return provider.isLoaded(); }));
    EXPECT_EQ(provider.themeMode(), ThemeMode::system);
    // The mode is system, so the dark answer comes from the callback and not from the store.
    EXPECT_TRUE(provider.isDarkMode());
}

TEST(ThemeProvider, SavesBeforeItShowsAndIgnoresTheSameMode) {
    FakeStore store;
    ThemeProvider provider(store.storage(), [] { return false; });
    ASSERT_TRUE(velmora::test::waitUntil([&] { return provider.isLoaded(); }));
    QSignalSpy changed(&provider, &ThemeProvider::themeChanged);

    // The mode is system already, so the call has to end without a save or a signal.
    velmora::test::runTask(provider.setThemeMode(ThemeMode::system));
    EXPECT_TRUE(store.saves.isEmpty());
    EXPECT_EQ(changed.count(), 0);

    // Set only now, since the store was not to hold anything during the load.
    store.holdSave = true;
    // The task is kept in a variable because the save is still waiting inside it; runTask()
    // finishes it once the latch is open.
    auto pending = provider.setThemeMode(ThemeMode::dark);
    // The write has not been made yet: the light theme still shows and nobody was told.
    EXPECT_EQ(provider.themeMode(), ThemeMode::dark);
    // The chosen mode and the theme on show are separate: the mode changes at once, the theme only
    // after the save.
    EXPECT_FALSE(provider.isDarkMode());
    EXPECT_EQ(changed.count(), 0);
    store.released.open();
    velmora::test::runTask(std::move(pending));
    EXPECT_TRUE(provider.isDarkMode());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.saves, QStringList{QStringLiteral("dark")});
}

TEST(ThemeProvider, ToggleFromSystemOnADarkDesktop) {
    FakeStore store;
    // The mode is system, yet the theme on show is dark. A toggle that looked at the mode alone
    // could not tell which theme is the other one.
    store.stored = QStringLiteral("system");
    ThemeProvider provider(store.storage(), [] { return true; });
    ASSERT_TRUE(velmora::test::waitUntil([&] { return provider.isLoaded(); }));
    ASSERT_TRUE(provider.isDarkMode());
    // What the toggle does: the other theme than the one showing.
    for (int tap = 0; tap < 2; ++tap) {
        // Each save is finished before the next pass reads isDarkMode() again: the first pass
        // finds dark and saves light, the second finds light and saves dark.
        velmora::test::runTask(
            provider.setThemeMode(provider.isDarkMode() ? ThemeMode::light : ThemeMode::dark));
    }
    EXPECT_EQ(store.saves, (QStringList{QStringLiteral("light"), QStringLiteral("dark")}));
}

TEST(ThemeProvider, AChoiceMadeDuringTheLoadIsNotUndoneByIt) {
    FakeStore store;
    store.stored = QStringLiteral("light");
    store.holdLoad = true;
    ThemeProvider provider(store.storage(), [] { return false; });
    // The load is still waiting on the latch here, so the choice has to complete without it; if
    // setThemeMode() waited for the load, this line would not return.
    velmora::test::runTask(provider.setThemeMode(ThemeMode::dark));
    store.released.open();
    ASSERT_TRUE(velmora::test::waitUntil([&] { return provider.isLoaded(); }));
    EXPECT_EQ(provider.themeMode(), ThemeMode::dark);
    EXPECT_TRUE(provider.isDarkMode());
}

TEST(ThemeProvider, SystemModeFollowsTheDesktop) {
    bool desktopDark = false;
    // Captured by reference, so a later change of desktopDark is what the provider reads at its
    // next refresh.
    ThemeProvider provider({}, [&] { return desktopDark; });
    ASSERT_TRUE(velmora::test::waitUntil([&] { return provider.isLoaded(); }));
    QSignalSpy changed(&provider, &ThemeProvider::themeChanged);
    desktopDark = true;
    // The provider does not notice the variable changing by itself; the refresh makes it ask the
    // callback again.
    provider.refreshPlatformBrightness();
    EXPECT_TRUE(provider.isDarkMode());
    EXPECT_EQ(changed.count(), 1);
    // A fixed mode does not follow.
    velmora::test::runTask(provider.setThemeMode(ThemeMode::light));
    // The desktop was dark already. Going to light and back gives the fixed mode two real changes
    // to ignore, the last of them to dark.
    desktopDark = false;
    provider.refreshPlatformBrightness();
    desktopDark = true;
    provider.refreshPlatformBrightness();
    EXPECT_FALSE(provider.isDarkMode());
}

} // namespace

namespace {

// The system mode reads the desktop from the application palette; the theme's own colours must
// not feed back into it, or a dark theme would make a light desktop look dark.
TEST(AppTheme, ApplyingAThemeLeavesThePlatformPaletteAlone) {
    // The starting value depends on the machine, so the test compares with it instead of expecting
    // a fixed answer. Both themes are applied because one of them may agree with the desktop and
    // would hide a change.
    const bool before = ThemeProvider::paletteSaysDark();
    AppTheme::apply(AppTheme::darkTheme());
    EXPECT_EQ(ThemeProvider::paletteSaysDark(), before);
    AppTheme::apply(AppTheme::lightTheme());
    EXPECT_EQ(ThemeProvider::paletteSaysDark(), before);
    // Widgets still get the theme's palette.
    AppTheme::apply(AppTheme::darkTheme());
    QWidget widget;
    // The widget is not shown, and a style otherwise polishes a widget only when it is first
    // shown; without this call the palette might not be the theme's yet.
    widget.ensurePolished();
    EXPECT_EQ(widget.palette().color(QPalette::Window), AppPalette::dark().background);
}

} // namespace
