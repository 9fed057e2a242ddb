// Qt's own parts under both themes: drop-down pop-ups sized to their items up to a maximum with
// a scroll, the file dialog's column header readable, the tabs as rounded segments, and focus
// drawn as the buttons' own rounded border.

#include "support/event_loop.h"
#include "support/ui/overlay_window.h"
#include "theme/theme_context.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// How far apart two colours are, summed over the channels.
int distance(QColor a, QColor b) {
    // Alpha is left out, so a transparent pixel is compared by its red, green and blue alone. The
    // result runs from 0 to 765: #101010 against #141210 gives 4 + 2 + 0 = 6.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The pixels of an area that are near a colour.
int pixelsNear(const QImage& image, const QRect& area, QColor color, int within = 60) {
    // QRect's right() and bottom() name the last pixel inside the area, hence <= in both loops.
    // The area is in image pixels and has to lie within the image.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += distance(image.pixelColor(x, y), color) < within ? 1 : 0;
        }
    }
    return n;
}

// The page owns the combo, and the geometry is set by hand. The caller deletes it between cases,
// since each one is put at the same place.
QComboBox* comboWith(QWidget* page, int items) {
    auto* combo = new QComboBox(page);
    for (int i = 0; i < items; ++i) {
        combo->addItem(QStringLiteral("Пункт %1").arg(i));
    }
    combo->setGeometry(20, 20, 240, combo->sizeHint().height());
    combo->show();
    return combo;
}

TEST(NativeParts, PopUpsShowEveryItemUpToAMaximumThenScroll) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        OverlayWindow window(QSize(800, 1000), dark);
        struct Case {
            int items;
            bool scrolls;
        };
        // Five and six items have to fit without a scroll bar; sixty have to exceed the combo's
        // maximum.
        for (const Case c : {Case{5, false}, Case{6, false}, Case{60, true}}) {
            SCOPED_TRACE(c.items);
            QComboBox* combo = comboWith(window.host.page(), c.items);
            combo->showPopup();
            QAbstractItemView* view = combo->view();
            ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
            // visualRect() is in the viewport's coordinates, so the last row can be compared with
            // the viewport's height directly.
            const QRect last = view->visualRect(view->model()->index(c.items - 1, 0));
            if (c.scrolls) {
                EXPECT_TRUE(view->verticalScrollBar()->isVisible());
                // One row more than the maximum, plus 40 pixels for frame and margins: with 10
                // visible items and 30 pixel rows the limit is 11 * 30 + 40 = 370.
                EXPECT_LE(view->window()->height(),
                          (combo->maxVisibleItems() + 1) * view->sizeHintForRow(0) + 40)
                    << "not the whole screen";
            } else {
                EXPECT_FALSE(view->verticalScrollBar()->isVisible());
                EXPECT_LE(last.bottom(), view->viewport()->height()) << "the last item is not cut";
            }
            combo->hidePopup();
            // The view belongs to the combo, so neither pointer may be used after this.
            delete combo;
        }
    }
}

TEST(NativeParts, TheFileDialogsHeaderIsReadableInBothThemes) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        OverlayWindow window(QSize(400, 200), dark);
        QFileDialog dialog(&window.host);
        // A native dialog has no QTreeView for findChild() to return.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The header belongs to the detail view; in the list view the wait for it to become
        // visible would time out.
        dialog.setViewMode(QFileDialog::Detail);
        dialog.resize(800, 500);
        dialog.show();
        auto* tree = dialog.findChild<QTreeView*>();
        ASSERT_TRUE(tree);
        QHeaderView* header = tree->header();
        ASSERT_TRUE(waitUntil([&] { return header->isVisible(); }));
        const QImage image = header->grab().toImage();
        // Taken near the top edge, above the title's letters, so that it is the section's fill and
        // not its text.
        const QColor back = image.pixelColor(header->sectionSize(0) / 2, 2);
        EXPECT_LT(distance(back, AppThemeContext::appPanelAlt()), 30);
        // The section titles are drawn in a colour far from the section's own.
        EXPECT_GT(pixelsNear(image, image.rect(), AppThemeContext::appTextSecondary(), 90), 20);
        // With the palette's values the distance is 157 + 159 + 163 = 479 in the dark theme and
        // 155 + 152 + 143 = 450 in the light one.
        EXPECT_GT(distance(AppThemeContext::appTextSecondary(), back), 200);
    }
}

TEST(NativeParts, AFocusedButtonIsRingedByItsRoundedBorderNotADottedRectangle) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        OverlayWindow window(QSize(400, 200), dark);
        // A widget reports hasFocus() only in the active window, so the window is activated before
        // setFocus().
        window.host.activateWindow();
        auto* button = new QPushButton(QStringLiteral("Отмена"), window.host.page());
        button->setGeometry(20, 20, 160, 44);
        button->show();
        button->setFocus();
        ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); }));
        const QImage image = button->grab().toImage();
        const QColor accent = AppThemeContext::appAccent();
        // The ring runs along the straight edges and leaves the rounded corners' outside empty.
        EXPECT_GT(pixelsNear(image, QRect(20, 0, 120, 2), accent), 100);
        EXPECT_EQ(pixelsNear(image, QRect(0, 0, 2, 2), accent), 0);
    }
}

TEST(NativeParts, TabsAreTheKitsRoundedSegments) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        OverlayWindow window(QSize(600, 300), dark);
        auto* tabs = new QTabWidget(window.host.page());
        for (const char* title : {"Основное", "Правила", "Подстановка"}) {
            // addTab() takes ownership of the page.
            tabs->addTab(new QWidget, QString::fromUtf8(title));
        }
        tabs->setGeometry(10, 10, 500, 200);
        tabs->show();
        // The second tab is chosen so that the first shows the unselected fill.
        tabs->setCurrentIndex(1);
        QTabBar* bar = tabs->tabBar();
        const QImage image = bar->grab().toImage();
        const QRect first = bar->tabRect(0);
        const QRect chosen = bar->tabRect(1);
        // The limit of 20 keeps the two fills apart: panel and panelAlt differ by 6 + 7 + 8 = 21
        // in the dark palette and 14 + 12 + 10 = 36 in the light one. The sample points keep clear
        // of the titles.
        EXPECT_LT(
            distance(image.pixelColor(first.left() + 6, first.center().y()), AppThemeContext::appPanelAlt()),
            20);
        EXPECT_LT(
            distance(image.pixelColor(chosen.center().x(), chosen.top() + 3), AppThemeContext::appPanel()),
            20);
        // The outer corner is rounded off: neither the segment's fill nor its border.
        const QColor corner = image.pixelColor(first.topLeft() + QPoint(1, 1));
        // The limit is small because the light palette's background is only 5 + 4 + 4 = 13 away
        // from panelAlt.
        EXPECT_GT(distance(corner, AppThemeContext::appPanelAlt()), 5);
        EXPECT_GT(distance(corner, AppThemeContext::appBorder()), 5);
    }
}

} // namespace
