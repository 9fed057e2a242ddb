#include "widgets/app_focus.h"

#include "theme/theme_context.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QTimer>

#include <cstdlib>
#include <utility>

namespace velmora {

namespace {

bool takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) != 0 && !widget->focusProxy();
}

// What tells a control from its neighbours and finds the one built in its place.
QString identityOf(const QWidget* widget) {
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        text = edit->placeholderText();
    }
    return QLatin1String(widget->metaObject()->className()) + QChar(0x1f) + widget->objectName() +
           QChar(0x1f) + widget->accessibleName() + QChar(0x1f) + text;
}

// The controls inside the ancestor that take Tab focus, in Tab order.
QList<QWidget*> tabControlsIn(QWidget* ancestor) {
    QList<QWidget*> out;
    for (QWidget* w = ancestor->nextInFocusChain(); w && w != ancestor; w = w->nextInFocusChain()) {
        if (ancestor->isAncestorOf(w) && takesTab(w)) {
            out.append(w);
        }
    }
    return out;
}

void collectLaidOut(QWidget* widget, QList<QWidget*>& out);

void visit(QWidget* child, QList<QWidget*>& out) {
    if (child->isWindow()) {
        return;
    }
    if (takesTab(child)) {
        out.append(child);
    }
    collectLaidOut(child, out);
}

void walkLayout(QLayout* layout, QList<QWidget*>& out, QSet<const QWidget*>& seen) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            seen.insert(w);
            visit(w, out);
        } else if (QLayout* inner = item->layout()) {
            walkLayout(inner, out, seen);
        }
    }
}

// The widget's children in the order of its layout, then those outside any layout.
void collectLaidOut(QWidget* widget, QList<QWidget*>& out) {
    QSet<const QWidget*> seen;
    if (QLayout* layout = widget->layout()) {
        walkLayout(layout, out, seen);
    }
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !seen.contains(child)) {
            visit(child, out);
        }
    }
}

// Keeps the focus on a spot while the page settles, see giveBack.
class FocusKeeper : public QObject {
public:
    FocusKeeper(FocusSpot spot, Qt::FocusReason reason)
        : QObject(qApp), m_spot(std::move(spot)), m_reason(reason) {
        if (current()) {
            current()->retire();
        }
        current() = this;
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    }

    bool give() {
        QWidget* to = m_spot.resolve();
        if (!to) {
            return false;
        }
        m_given = to;
        if (QApplication::focusWidget() != to) {
            m_giving = true;
            to->setFocus(m_reason);
            m_giving = false;
        }
        return true;
    }

    // Once more on the next turn, when the part under the spot is being built again.
    void giveNextTurn() {
        if (std::exchange(m_queued, true)) {
            return;
        }
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            if (m_retired) {
                return;
            }
            if (!give() && !m_given) {
                retire();
            }
        });
    }

    void retire() {
        qApp->removeEventFilter(this);
        disconnect(qApp, nullptr, this, nullptr);
        m_retired = true;
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The user acts: from here the focus is theirs.
            retire();
            break;
        case QEvent::FocusIn:
            // The program puts the focus somewhere itself: that place holds. (Qt moving it on from
            // a control that hides says Tab, a window coming back says ActiveWindow.)
            if (!m_giving && watched != m_given &&
                static_cast<QFocusEvent*>(event)->reason() == Qt::OtherFocusReason) {
                retire();
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void focusMoved(QWidget* now) {
        if (m_retired || m_giving || now == m_given) {
            return;
        }
        if (now && m_given && AppFocus::canTake(m_given)) {
            // Moved on purpose while the control is still there.
            retire();
            return;
        }
        // The control went (hidden or deleted with its part): its stand-in, once the part is
        // built again.
        giveNextTurn();
    }

    // One spot is kept at a time: the newest.
    static QPointer<FocusKeeper>& current() {
        static QPointer<FocusKeeper> keeper;
        return keeper;
    }

    FocusSpot m_spot;
    Qt::FocusReason m_reason;
    QPointer<QWidget> m_given;
    bool m_giving = false;
    bool m_queued = false;
    bool m_retired = false;
};

// Paints the ring after the control's own picture, inside the same paint event.
class FocusRingPainter : public QObject {
public:
    FocusRingPainter(QWidget* control, qreal radius) : QObject(control), m_radius(radius) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* control = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            control->update();
        }
        if (event->type() != QEvent::Paint || m_painting) {
            return false;
        }
        m_painting = true;
        QCoreApplication::sendEvent(control, event);
        m_painting = false;
        if (control->hasFocus()) {
            QPainter p(control);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(AppThemeContext::appAccent(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(control->rect()).adjusted(0.75, 0.75, -0.75, -0.75), m_radius, m_radius);
        }
        return true;
    }

private:
    qreal m_radius;
    bool m_painting = false;
};

} // namespace

FocusSpot FocusSpot::of(QWidget* widget) {
    FocusSpot spot;
    if (!widget) {
        return spot;
    }
    spot.m_widget = widget;
    spot.m_identity = identityOf(widget);
    for (QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        const QList<QWidget*> controls = tabControlsIn(ancestor);
        const qsizetype at = controls.indexOf(widget);
        // A control that takes no Tab focus stands before its next neighbour.
        qsizetype index = at;
        if (at < 0) {
            index = 0;
            for (QWidget* w = widget->nextInFocusChain(); w && w != widget; w = w->nextInFocusChain()) {
                if (const qsizetype i = controls.indexOf(w); i >= 0) {
                    index = i;
                    break;
                }
            }
        }
        spot.m_steps.append(Step{ancestor, int(index)});
        if (ancestor->isWindow()) {
            break;
        }
    }
    return spot;
}

FocusSpot FocusSpot::current(const QWidget* window) {
    QWidget* focused = QApplication::focusWidget();
    if (window && (!focused || focused->window() != window->window())) {
        focused = window->window()->focusWidget();
    }
    return of(focused);
}

QWidget* FocusSpot::resolve() const {
    if (m_widget && AppFocus::canTake(m_widget)) {
        return m_widget;
    }
    for (const Step& step : m_steps) {
        QWidget* ancestor = step.ancestor;
        if (!ancestor || !ancestor->isVisible()) {
            continue;
        }
        QList<QWidget*> controls;
        for (QWidget* w : tabControlsIn(ancestor)) {
            if (AppFocus::canTake(w)) {
                controls.append(w);
            }
        }
        if (controls.isEmpty()) {
            continue;
        }
        // The one built in its place (nearest to where it stood when there are several)...
        QWidget* same = nullptr;
        for (qsizetype i = 0; i < controls.size(); ++i) {
            if (identityOf(controls[i]) == m_identity &&
                (!same || std::abs(i - step.index) < std::abs(controls.indexOf(same) - step.index))) {
                same = controls[i];
            }
        }
        if (same) {
            return same;
        }
        // ...else the control that now stands where it stood in the Tab order.
        return controls[std::min<qsizetype>(step.index, controls.size() - 1)];
    }
    return nullptr;
}

namespace AppFocus {

bool canTake(const QWidget* widget) {
    return widget && widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}

bool giveBack(const FocusSpot& spot, Qt::FocusReason reason) {
    if (spot.isEmpty()) {
        return false;
    }
    auto* keeper = new FocusKeeper(spot, reason);
    if (keeper->give()) {
        return true;
    }
    keeper->giveNextTurn();
    return false;
}

void drawFocusRing(QWidget* control, qreal radius) {
    if (control) {
        new FocusRingPainter(control, radius);
    }
}

QWidget* nextAsLaidOut(const QList<QWidget*>& roots, QWidget* from, bool next) {
    QList<QWidget*> stops;
    for (QWidget* root : roots) {
        if (!root || !root->isVisible()) {
            continue;
        }
        QList<QWidget*> laidOut;
        collectLaidOut(root, laidOut);
        for (QWidget* w : laidOut) {
            if (canTake(w)) {
                stops.append(w);
            }
        }
    }
    if (stops.isEmpty()) {
        return nullptr;
    }
    const qsizetype at = stops.indexOf(from);
    if (at >= 0) {
        const qsizetype n = stops.size();
        return stops[(at + (next ? 1 : n - 1)) % n];
    }
    // A control that is no Tab stop (clicked into, or a part of a control): the stop that follows
    // or precedes it in Qt's chain.
    if (from) {
        for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
             w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
            if (stops.contains(w)) {
                return w;
            }
        }
    }
    return next ? stops.first() : stops.last();
}

void orderTabsAsLaidOut(QWidget* root) {
    if (!root) {
        return;
    }
    QList<QWidget*> controls;
    collectLaidOut(root, controls);
    for (qsizetype i = 1; i < controls.size(); ++i) {
        QWidget::setTabOrder(controls[i - 1], controls[i]);
    }
}

} // namespace AppFocus

} // namespace velmora
