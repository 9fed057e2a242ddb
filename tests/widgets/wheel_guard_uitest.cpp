/*
 * Checks who gets a wheel tick when the pointer is over an input control inside a scrolled form.
 * Each test keeps one guard alive, builds a fresh form for every kind of control, sends one tick
 * and compares the control's value and the scroll position before and after. Without focus the
 * page must move and the value stay; with focus it is the other way round.
 */
#include "widgets/wheel_guard.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A tall form in a scroll area with one control half-way down, as in a request or route editor.
struct ScrolledForm {
    // The layout makes the control a child of the content widget, and the scroll area takes
    // ownership of that, so nothing is deleted by hand. With 600 px on both sides of the control,
    // the page still has room to move down from 400.
    explicit ScrolledForm(QWidget* halfWay) : control(halfWay) {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->addSpacing(600);
        layout->addWidget(halfWay);
        layout->addSpacing(600);
        area.setWidget(content);
        area.resize(300, 300);
        area.show();
        area.verticalScrollBar()->setValue(400);
    }

    // One tick down over the middle of the control.
    void tick() {
        const QPointF at = QRectF(control->rect()).center();
        QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent directly rather than posted, so the tick has been handled when this returns and the
        // results can be read at once.
        QCoreApplication::sendEvent(control, &wheel);
    }

    int scrolled() const { return area.verticalScrollBar()->value(); }

    QScrollArea area;
    QWidget* control;
};

// The value function casts to the concrete type without a check, so it may only be given a widget
// from the make function of the same row.
struct Kind {
    const char* name;
    std::function<QWidget*()> make;
    std::function<int(QWidget*)> value;
};

// Each start value leaves room for a downward tick: the combo box is on the first of three
// entries, and the other two stand at 50 of 0 to 100. At the far end of its range a control would
// keep its value even if it took the tick.
const Kind kinds[] = {
    {"combo",
     [] {
         auto* combo = new QComboBox;
         combo->addItems({QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT")});
         return combo;
     },
     [](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex(); }},
    {"spin box",
     [] {
         auto* spin = new QSpinBox;
         spin->setRange(0, 100);
         spin->setValue(50);
         return spin;
     },
     [](QWidget* w) { return static_cast<QSpinBox*>(w)->value(); }},
    {"slider",
     [] {
         auto* slider = new QSlider(Qt::Horizontal);
         slider->setRange(0, 100);
         slider->setValue(50);
         return slider;
     },
     [](QWidget* w) { return static_cast<QSlider*>(w)->value(); }},
};

TEST(WheelGuard, UnfocusedControlKeepsItsValueAndThePageScrolls) {
    WheelGuard guard;
    for (const Kind& kind : kinds) {
        ScrolledForm form(kind.make());
        const int before = kind.value(form.control);
        const int top = form.scrolled();
        form.tick();
        EXPECT_EQ(kind.value(form.control), before) << kind.name;
        EXPECT_GT(form.scrolled(), top) << kind.name;
        // A wheel no longer hands the control the focus on its way.
        EXPECT_EQ(form.control->focusPolicy() & Qt::WheelFocus, Qt::StrongFocus) << kind.name;
    }
}

TEST(WheelGuard, FocusedControlStillTakesTheWheel) {
    WheelGuard guard;
    for (const Kind& kind : kinds) {
        ScrolledForm form(kind.make());
        form.area.activateWindow();
        form.control->setFocus();
        if (!form.control->hasFocus()) {
            // The offscreen platform may not activate windows; focus is what is being tested.
            QApplication::setActiveWindow(&form.area);
            form.control->setFocus();
        }
        ASSERT_TRUE(form.control->hasFocus()) << kind.name;
        const int before = kind.value(form.control);
        const int top = form.scrolled();
        form.tick();
        // The direction of the change differs between kinds, so only a difference is asked for.
        EXPECT_NE(kind.value(form.control), before) << kind.name;
        EXPECT_EQ(form.scrolled(), top) << kind.name;
    }
}

} // namespace
