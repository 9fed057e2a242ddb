#include "widgets/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace velmora {

namespace {

// Hands the tick to the nearest ancestor that takes it, as an unhandled wheel event travels.
void passToAncestors(QWidget* from, const QWheelEvent& wheel) {
    QPointF position = wheel.position();
    QWidget* child = from;
    for (QWidget* w = from->parentWidget(); w; w = w->parentWidget()) {
        position = child->mapToParent(position);
        QWheelEvent copy(position, w->mapToGlobal(position), wheel.pixelDelta(), wheel.angleDelta(),
                         wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source(),
                         wheel.pointingDevice());
        copy.setTimestamp(wheel.timestamp());
        copy.setAccepted(false);
        QCoreApplication::sendEvent(w, &copy);
        if (copy.isAccepted() || w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation)) {
            return;
        }
        child = w;
    }
}

} // namespace

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) {
    if (qApp) {
        qApp->installEventFilter(this);
    }
}

WheelGuard::~WheelGuard() {
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

bool WheelGuard::guards(const QWidget* widget) {
    // A scroll bar is a slider too, but scrolling is what it is for.
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget));
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Polish && event->type() != QEvent::Wheel) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !guards(widget)) {
        return false;
    }
    if (event->type() == QEvent::Polish) {
        // A wheel would otherwise focus the control first and then change it.
        if (widget->focusPolicy() == Qt::WheelFocus) {
            widget->setFocusPolicy(Qt::StrongFocus);
        }
        return false;
    }
    if (widget->hasFocus()) {
        return false;
    }
    passToAncestors(widget, *static_cast<QWheelEvent*>(event));
    return true;
}

} // namespace velmora
