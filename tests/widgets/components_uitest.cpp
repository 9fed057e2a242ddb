/*
 * Checks the widget kit by building its widgets, putting them in a window where layout matters,
 * and reading back colours, geometry, texts and accessible interfaces. Widgets take their colours
 * from the theme provider in force, a global that has to be set up before the widgets are built.
 * Expected colours come straight from AppPalette, not from the widgets. Layout tests show the
 * window and run pending events before they measure, and outcomes that may arrive after a click
 * are awaited with waitUntil.
 */
#include "support/event_loop.h"
#include "support/ui/overlay_window.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_style.h"
#include "widgets/app_action_menu.h"
#include "widgets/app_button_style.h"
#include "widgets/app_clipboard.h"
#include "widgets/app_combo_box.h"
#include "widgets/app_empty_state.h"
#include "widgets/app_form_row.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_item_tile.h"
#include "widgets/app_label.h"
#include "widgets/app_method_chip.h"
#include "widgets/app_panels.h"
#include "widgets/app_section.h"
#include "widgets/app_switch.h"
#include "widgets/overlay_host.h"
#include "widgets/theme_toggle.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::waitUntil;

namespace {

// Puts the light theme in force for a scope. The callback answering false leads to the light
// theme; the ThemeToggle test answers true and starts dark. The destructor's body runs before
// provider is destroyed, so the global pointer is cleared while its target still exists. Declare
// this ahead of the widgets, so that they are gone before the theme is.
struct LightTheme {
    LightTheme() : provider({}, [] { return false; }) { AppTheme::install(&provider); }
    ~LightTheme() { AppThemeContext::setProvider(nullptr); }
    ThemeProvider provider;
};

// The method is matched as a whole word after upper-casing: "Delete" gets the danger colour, while
// "GETS" falls to info like an empty or unlisted method.
TEST(AppMethodChip, ColourByUpperCasedMethod) {
    LightTheme theme;
    const auto& p = AppPalette::light();
    const std::pair<const char*, QColor> cases[] = {
        {"GET", p.success},   {"get", p.success},   {"POST", p.accent},  {"put", p.warning},
        {"PATCH", p.warning}, {"Delete", p.danger}, {"OPTIONS", p.info}, {"HEAD", p.info},
        {"", p.info},         {"GETS", p.info},
    };
    for (const auto& [method, color] : cases) {
        AppMethodChip chip(QString::fromLatin1(method));
        EXPECT_EQ(chip.color(), color) << method;
        EXPECT_EQ(chip.shownText(), QString::fromLatin1(method).toUpper());
    }
    EXPECT_GT(AppMethodChip(QStringLiteral("GET"), true).sizeHint().height(),
              AppMethodChip(QStringLiteral("GET")).sizeHint().height());
}

// Danger decides the icon's colour ahead of active, while active alone decides the kind of fill:
// accentSoft, even for a danger action. Without active the fill is the icon's own colour, nearly
// transparent.
TEST(AppIconAction, ColoursAndFillsByFlags) {
    LightTheme theme;
    const auto& p = AppPalette::light();
    struct Case {
        bool danger;
        bool active;
        QColor icon;
        bool softFill;
    };
    const Case cases[] = {
        {false, false, p.textMuted, false},
        {false, true, p.accent, true},
        {true, false, p.danger, false},
        {true, true, p.danger, true},
    };
    for (const auto& c : cases) {
        AppIconAction button(
            QStringLiteral("Копировать"), AppIcons::copy, [] {}, c.danger, c.active);
        EXPECT_EQ(button.iconColor(), c.icon) << c.danger << c.active;
        if (c.softFill) {
            EXPECT_EQ(button.fillColor(), p.accentSoft);
        } else {
            EXPECT_EQ(button.fillColor().rgb(), c.icon.rgb());
            EXPECT_LT(button.fillColor().alphaF(), 0.2);
        }
        EXPECT_GE(button.sizeHint().width(), 34);
    }
    // Without a callback there is nothing to run, so the button is disabled, yet it still has its
    // label as tooltip.
    AppIconAction inert(QStringLiteral("Нет"), AppIcons::copy);
    EXPECT_FALSE(inert.isEnabled());
    EXPECT_EQ(inert.toolTip(), QStringLiteral("Нет"));
}

TEST(AppActionMenu, HiddenWithoutActionsAndDisabledEntriesGreyed) {
    LightTheme theme;
    OverlayHost host;
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    // An entry with an empty callback is one that cannot run. This menu has no other, so its
    // button hides itself; the next menu also has one that can run, so it is shown and lists the
    // other as disabled.
    auto* none = new AppActionMenu({{QStringLiteral("Удалить"), AppIcons::deleteOutline, {}, true}},
                                   QStringLiteral("Действия"), AppIcons::moreVert);
    int ran = 0;
    auto* some = new AppActionMenu({{QStringLiteral("Изменить"), AppIcons::edit, [&] { ++ran; }, false},
                                    {QStringLiteral("Удалить"), AppIcons::deleteOutline, {}, true}},
                                   QStringLiteral("Действия"), AppIcons::moreVert);
    row->addWidget(none);
    row->addWidget(some);
    row->addStretch();
    host.setPage(page);
    host.resize(800, 600);
    host.show();
    test::processPendingEvents();
    EXPECT_FALSE(none->isVisible());
    EXPECT_TRUE(some->isVisible());

    QTest::mouseClick(some, Qt::LeftButton);
    ModalLayer* popup = host.topLayer();
    ASSERT_TRUE(popup);
    const auto rows = popup->card()->findChildren<QAbstractButton*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->isEnabled());
    EXPECT_FALSE(rows[1]->isEnabled());
    // The list opens by the button, inside the window.
    EXPECT_TRUE(host.rect().contains(popup->card()->geometry()));
    QTest::mouseClick(rows[0], Qt::LeftButton);
    // The action may run after the click returns. By the time it has run, the popup is already
    // closed.
    ASSERT_TRUE(waitUntil([&] { return ran == 1; }));
    EXPECT_TRUE(host.openLayers().isEmpty());
    EXPECT_FALSE(some->isOpen());
}

TEST(AppActionMenu, AChoiceMarksItsCheckedEntryAndReadsSubtitles) {
    LightTheme theme;
    OverlayHost host;
    auto* page = new QWidget;
    host.setPage(page);
    host.resize(800, 600);
    host.show();
    QStringList ran;
    const auto entry = [&](const QString& label, const QString& subtitle, std::optional<bool> checked) {
        // label may refer to a temporary that is gone when the entry runs, so the callback keeps
        // its own copy.
        AppAction action{label, AppIcons::key, [&ran, label] { ran << label; }};
        action.subtitle = subtitle;
        // There are three states: true and false make a checkable entry with and without its mark,
        // and no value makes a plain one, as the last entry is.
        action.checked = checked;
        action.objectName = QStringLiteral("entry:") + label;
        return action;
    };
    AppMenuOptions menu;
    menu.name = QStringLiteral("Источник");
    menu.objectName = QStringLiteral("choiceMenu");
    menu.width = 300;
    ASSERT_TRUE(showActionMenu(
        page, QRect(10, 10, 100, 30), MenuSide::alignLeft,
        {entry(QStringLiteral("Мой ключ"), QStringLiteral("личный поток"), true),
         entry(QStringLiteral("Команда"), QStringLiteral("3 участн."), false), AppAction::separator(),
         entry(QStringLiteral("Создать"), {}, std::nullopt)},
        [&ran] { ran << QStringLiteral("closed"); }, menu));
    ModalLayer* popup = host.topLayer();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->card()->objectName(), QStringLiteral("choiceMenu"));
    EXPECT_EQ(popup->card()->width(), 300);
    const auto rows = popup->card()->findChildren<QAbstractButton*>();
    ASSERT_EQ(rows.size(), 3); // the separator is no entry
    EXPECT_EQ(rows[0]->objectName(), QStringLiteral("entry:Мой ключ"));
    // Label and subtitle are read as one name, joined by a comma; without a subtitle the label
    // stands alone.
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("Мой ключ, личный поток"));
    EXPECT_TRUE(rows[0]->isCheckable() && rows[0]->isChecked());
    EXPECT_TRUE(rows[1]->isCheckable() && !rows[1]->isChecked());
    EXPECT_FALSE(rows[2]->isCheckable());
    EXPECT_EQ(rows[2]->accessibleName(), QStringLiteral("Создать"));
    // Rows with a subtitle are taller; the others of a choice keep one height.
    EXPECT_EQ(rows[0]->sizeHint().height(), 50);
    EXPECT_EQ(rows[2]->sizeHint().height(), 40);
    // Assistive technology reads the menu by its name and its entries as menu items with their
    // mark, not as check boxes; an entry's press chooses it as a click does.
    EXPECT_EQ(popup->accessibleName(), QStringLiteral("Источник"));
    for (QAbstractButton* row : rows) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(row);
        EXPECT_EQ(read->role(), QAccessible::MenuItem) << row->accessibleName().toStdString();
        EXPECT_EQ(read->state().checked, row->isChecked());
        EXPECT_EQ(read->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::pressAction()});
    }
    QAccessible::queryAccessibleInterface(rows[1])->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 2; }));
    // The popup's closing is reported before the chosen action runs, so the action starts with the
    // menu already closed.
    EXPECT_EQ(ran, QStringList({QStringLiteral("closed"), QStringLiteral("Команда")}));
    EXPECT_TRUE(host.openLayers().isEmpty());
}

// Writers nest like scopes: the newest takes the text, and its destructor puts back the one
// before. They therefore have to end in the reverse order of their making, as the nested blocks
// ensure.
TEST(AppClipboard, AWriterStandsInWhileItLivesAndTheOneBeforeComesBack) {
    QString outerText;
    QString innerText;
    {
        const AppClipboard::ScopedWriter outer([&](const QString& text) {
            outerText = text;
            return true;
        });
        {
            const AppClipboard::ScopedWriter inner([&](const QString& text) {
                innerText = text;
                return false;
            });
            // The inner writer's false comes back as it is. Were the text passed on to the outer
            // writer, the answer would be true.
            EXPECT_FALSE(AppClipboard::setText(QStringLiteral("first")));
        }
        EXPECT_TRUE(AppClipboard::setText(QStringLiteral("second")));
    }
    EXPECT_EQ(innerText, QStringLiteral("first"));
    EXPECT_EQ(outerText, QStringLiteral("second"));
    // Without a writer the text reaches the system clipboard.
    EXPECT_TRUE(AppClipboard::setText(QStringLiteral("third")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("third"));
}

// Stacking needs both a width below 760 and actions to move: 759 with actions stacks, 760 does
// not, and 700 without actions stays a row.
TEST(AppSectionHeader, StacksBelow760OnlyWithActions) {
    LightTheme theme;
    struct Case {
        int width;
        bool actions;
        bool compact;
        bool stacked;
    };
    const Case cases[] = {
        {700, true, false, true},  {700, false, false, false}, {759, true, false, true},
        {760, true, false, false}, {1200, true, true, false},
    };
    for (const auto& c : cases) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // Without margins the header is exactly as wide as the window, which the breakpoint cases
        // and the right edge below count on.
        column->setContentsMargins(0, 0, 0, 0);
        QList<QWidget*> actions;
        if (c.actions) {
            actions << new QPushButton(QStringLiteral("Импорт"))
                    << new QPushButton(QStringLiteral("Экспорт"));
        }
        auto* header = new AppSectionHeader(QStringLiteral("Документация API"), QStringLiteral("Проекты"),
                                            AppIcons::api, actions, c.compact);
        column->addWidget(header);
        column->addStretch();
        window.resize(c.width, 500);
        window.show();
        test::processPendingEvents();
        EXPECT_EQ(header->isStacked(), c.stacked) << c.width << c.actions;
        if (c.stacked) {
            EXPECT_GE(header->actionsBox()->y(), header->titleBlock()->geometry().bottom()) << c.width;
        } else if (!c.compact) {
            EXPECT_EQ(header->height(), AppSectionHeader::rowHeight) << c.width;
        } else {
            EXPECT_LT(header->height(), AppSectionHeader::rowHeight);
        }
        if (c.actions && !c.stacked) {
            EXPECT_GT(header->actionsBox()->x(), header->titleBlock()->x());
            // QRect::right() is x + width - 1, hence the - 1. At 760 wide with a padding of 20 the
            // actions end at column 739; compact at 1200 with 14 gives 1185.
            EXPECT_EQ(header->actionsBox()->geometry().right(), c.width - 1 - (c.compact ? 14 : 20));
        }
    }
}

// The row gets weights 2 and 1, a gap of 12 and a breakpoint of 520, a width that itself still
// counts as side by side.
TEST(AppFormRow, SideBySideFromTheBreakpoint) {
    LightTheme theme;
    for (const int width : {520, 519}) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLineEdit;
        auto* value = new QLineEdit;
        auto* row = new AppFormRow({{name, 2}, {value, 1}}, 12, 520);
        column->addWidget(row);
        column->addStretch();
        window.resize(width, 400);
        window.show();
        test::processPendingEvents();
        if (width == 520) {
            EXPECT_TRUE(row->isSideBySide());
            EXPECT_EQ(name->y(), value->y());
            EXPECT_EQ(name->width() + value->width() + 12, 520);
            // 520 - 12 leaves 508 to share, and 508 / 3 is no whole number: 339 and 169 miss the
            // exact 2:1 by 1, so the tolerance of 2 takes up the rounding.
            EXPECT_NEAR(name->width(), 2 * value->width(), 2);
        } else {
            EXPECT_FALSE(row->isSideBySide());
            EXPECT_EQ(name->width(), 519);
            EXPECT_EQ(value->width(), 519);
            // bottom() is the last pixel row inside the field, so + 1 gives the first one below
            // it, and the gap of 12 follows.
            EXPECT_EQ(value->y(), name->geometry().bottom() + 1 + 12);
        }
    }
}

// The first tile has its flags set, a tap and a menu; the second has just a title. At 260 wide the
// long title does not fit and ends in an ellipsis, so what the label shows differs from the title
// given.
TEST(AppItemTile, SelectionTapMenuAndElidedTitle) {
    LightTheme theme;
    int taps = 0;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* tile =
        new AppItemTile(QStringLiteral("Очень длинное название запроса, которое не помещается в строку"),
                        QStringLiteral("/api/v1/users"), nullptr, nullptr, true, true, true, [&] { ++taps; },
                        {{QStringLiteral("Удалить"), AppIcons::deleteOutline, [] {}, true}});
    auto* plain = new AppItemTile(QStringLiteral("Запрос"), QString());
    column->addWidget(tile);
    column->addWidget(plain);
    window.resize(260, 200);
    window.show();
    test::processPendingEvents();
    EXPECT_EQ(tile->fillColor(), AppPalette::light().accentSoft);
    EXPECT_EQ(plain->fillColor().alpha(), 0);
    EXPECT_TRUE(tile->titleLabel()->shownText().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(tile->titleLabel()->font().strikeOut());
    EXPECT_EQ(tile->titleLabel()->font().family(), QStringLiteral("Fira Code"));
    ASSERT_TRUE(tile->menu());
    EXPECT_EQ(tile->menu()->toolTip(), QStringLiteral("Действия"));
    EXPECT_FALSE(plain->menu());
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, tile->height() / 2));
    EXPECT_EQ(taps, 1);

    // Assistive technology reads a selected list item named after the row, presses it as a tap
    // does and tells each row's menu apart.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(tile);
    ASSERT_TRUE(row && row->actionInterface());
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_TRUE(row->state().selected);
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(taps, 2);
    // The menu is named by the full title and not by the elided one; its tooltip stays short.
    EXPECT_EQ(tile->menu()->accessibleName(),
              QStringLiteral("Действия: Очень длинное название запроса, которое не помещается в строку"));
    // With no tap callback there is nothing to press, so no action is offered.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(plain)->actionInterface()->actionNames().isEmpty());
}

// Upper case is applied to the inner label; text() keeps the spelling it was given.
TEST(AppSectionLabel, ShowsUpperCaseKeepsTheText) {
    LightTheme theme;
    AppSectionLabel label(QStringLiteral("Коллекции"), {new QPushButton(QStringLiteral("+"))});
    EXPECT_EQ(label.text(), QStringLiteral("Коллекции"));
    EXPECT_EQ(label.label()->text(), QStringLiteral("КОЛЛЕКЦИИ"));
    EXPECT_EQ(label.label()->currentColor(), AppPalette::light().textMuted);
}

// Polishing a label again brings back the palette it had at its first polish. After a theme
// switch that is the other theme's text colour: dark text on the dark page, a label gone blank.
TEST(AppLabel, KeepsItsColourWhenPolishedAgainAfterAThemeSwitch) {
    velmora::test::OverlayWindow w;
    auto* box = new QFrame(w.host.page());
    box->setObjectName(QStringLiteral("box"));
    box->setStyleSheet(QStringLiteral("#box { border: 1px solid gray; }"));
    auto* label = new AppLabel(
        QStringLiteral("Новый запрос"), AppFonts::body(), [] { return AppThemeContext::appTextPrimary(); },
        box);
    box->show();
    QCoreApplication::processEvents();
    const auto shown = [&] { return label->palette().color(QPalette::WindowText).name(); };
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        velmora::test::runTask(w.provider.setThemeMode(mode));
        QCoreApplication::processEvents();
        const QString want =
            (mode == ThemeMode::dark ? AppPalette::dark() : AppPalette::light()).textPrimary.name();
        SCOPED_TRACE(mode == ThemeMode::dark ? "dark" : "light");
        EXPECT_EQ(shown(), want);
        // Setting a parent's sheet makes Qt polish its descendants again, with no theme change in
        // between.
        box->setStyleSheet(QStringLiteral("#box { border: 2px solid gray; }"));
        EXPECT_EQ(shown(), want) << "a parent's style sheet set again";
        auto* other = new QWidget(w.host.page());
        label->setParent(other);
        EXPECT_EQ(shown(), want) << "a new parent";
        // The label goes back into box first, because deleting other would delete its children
        // with it, and the next round needs the label.
        label->setParent(box);
        delete other;
    }
}

// The sidebar takes 330 of the 1400. The empty state gets the rest through its stretch of 1, about
// 1070 before margins, yet its content stops at maxContentWidth.
TEST(Panels, SidebarWidthAndEmptyStateWidth) {
    LightTheme theme;
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* sidebar =
        new AppSidebar(new QWidget, new AppSidebarHeader(QStringLiteral("Проекты"),
                                                         QStringLiteral("3 проекта"), new QWidget));
    auto* empty =
        new AppEmptyState(QStringLiteral("Нет сообщений"), QStringLiteral("Сообщения появятся здесь"),
                          AppIcons::inbox, {new QPushButton(QStringLiteral("Обновить"))});
    row->addWidget(sidebar);
    row->addWidget(empty, 1);
    window.resize(1400, 700);
    window.show();
    test::processPendingEvents();
    EXPECT_EQ(sidebar->width(), 330);
    EXPECT_EQ(empty->content()->width(), AppEmptyState::maxContentWidth);
}

// The button speaks of the theme a click leads to: while dark shows it has the moon and offers the
// light one. Each click goes through the provider, whose save callback records the mode, so two
// clicks leave light, then dark.
TEST(ThemeToggle, TextsAndTapsFollowTheShowingTheme) {
    QStringList saves;
    ThemeProvider provider({{},
                            [&](ThemeMode m) -> QCoro::Task<> {
                                saves << themeModeName(m);
                                co_return;
                            }},
                           [] { return true; });
    AppTheme::install(&provider);
    ThemeToggle toggle;
    EXPECT_TRUE(toggle.showsMoon());
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Светлая тема"));
    EXPECT_EQ(toggle.accessibleName(), QStringLiteral("Включить светлую тему"));
    EXPECT_EQ(toggle.size(), QSize(40, 40));
    QTest::mouseClick(&toggle, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !toggle.showsMoon(); }));
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Тёмная тема"));
    EXPECT_EQ(toggle.accessibleName(), QStringLiteral("Включить тёмную тему"));
    QTest::mouseClick(&toggle, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toggle.showsMoon(); }));
    EXPECT_EQ(saves, (QStringList{QStringLiteral("light"), QStringLiteral("dark")}));
    // provider is local to this test, so the global pointer is cleared before it goes.
    AppThemeContext::setProvider(nullptr);
}

} // namespace

namespace {

// On and off differ by the track; the thumb is white for both while enabled. Colours are read
// straight after the state is set, with no event loop run between.
TEST(AppSwitch, TrackAndThumbByState) {
    LightTheme theme;
    const auto& p = AppPalette::light();
    struct Case {
        bool enabled;
        bool checked;
        QColor track;
        QColor thumb;
    };
    const Case cases[] = {
        {true, true, p.accent, QColor(Qt::white)},
        {true, false, withAlpha(p.outline, 0.6), QColor(Qt::white)},
        // Disabled wins over on and off alike.
        {false, true, withAlpha(p.accent, 0.24), withAlpha(p.panel, 0.7)},
        {false, false, withAlpha(p.accent, 0.24), withAlpha(p.panel, 0.7)},
    };
    for (const auto& c : cases) {
        AppSwitch toggle;
        toggle.setChecked(c.checked);
        toggle.setEnabled(c.enabled);
        EXPECT_EQ(toggle.trackColor().rgba(), c.track.rgba()) << c.enabled << c.checked;
        EXPECT_EQ(toggle.thumbColor().rgba(), c.thumb.rgba()) << c.enabled << c.checked;
    }
}

} // namespace

namespace {

// Seven kinds in two themes, each to reach a text contrast of 4.5. A kind added to the style is
// tested once it stands in this list too.
TEST(AppButtonStyle, EveryKindIsReadableInBothThemes) {
    using Kind = AppButtonStyle::Kind;
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::primary, "primary"}, {Kind::secondary, "secondary"}, {Kind::ghost, "ghost"},
        {Kind::danger, "danger"},   {Kind::filled, "filled"},       {Kind::outlined, "outlined"},
        {Kind::text, "text"},
    };
    for (const bool dark : {false, true}) {
        test::OverlayWindow window(QSize(400, 300), dark);
        for (const auto& [kind, name] : kinds) {
            QPushButton* button = AppButtonStyle::make(QStringLiteral("Сохранить"), kind, window.host.page());
            button->show();
            EXPECT_GE(test::buttonTextContrast(button), 4.5) << name << (dark ? " dark" : " light");
        }
    }
}

// The kit's drop-down draws its arrow, where a plain one leaves the spot empty, in the muted text
// colour of the theme in force, through light, dark and light again.
TEST(AppComboBox, DrawsItsArrowInTheThemesColour) {
    velmora::test::OverlayWindow w;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* combo = new AppComboBox;
    auto* plain = new QComboBox;
    for (QComboBox* box : {static_cast<QComboBox*>(combo), plain}) {
        box->addItems({QStringLiteral("GET"), QStringLiteral("POST")});
        // Both boxes have one size, so the arrow's rectangle asked of combo marks the same spot in
        // plain.
        box->setFixedSize(220, 48);
        column->addWidget(box);
    }
    w.host.setPage(page);
    QCoreApplication::processEvents();
    // Pixels of the arrow's spot within a small distance of the colour.
    const auto inked = [&](QWidget* box, const QColor& color) {
        // The widget is drawn into an image. arrowRect is in widget coordinates and is used for
        // pixels, which match at a device pixel ratio of 1.
        const QImage image = box->grab().toImage();
        const QRect spot = combo->arrowRect();
        int count = 0;
        for (int y = spot.top(); y <= spot.bottom(); ++y) {
            for (int x = spot.left(); x <= spot.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The three channel differences are summed: 7 off in each gives 21 and counts, 8
                // off in each gives 24 and does not.
                if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                        std::abs(c.blue() - color.blue()) <
                    24) {
                    ++count;
                }
            }
        }
        return count;
    };
    // Returning to light shows that the colour follows the theme and is not kept from the dark
    // round.
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark, ThemeMode::light}) {
        velmora::test::runTask(w.provider.setThemeMode(mode));
        QCoreApplication::processEvents();
        const AppPalette palette = mode == ThemeMode::dark ? AppPalette::dark() : AppPalette::light();
        SCOPED_TRACE(mode == ThemeMode::dark ? "dark" : "light");
        EXPECT_GT(inked(combo, palette.textMuted), 6);
        // A count of zero in the plain box shows that background and frame do not come near the
        // colour, so what is counted in combo is the arrow.
        EXPECT_EQ(inked(plain, palette.textMuted), 0);
    }
}

} // namespace
