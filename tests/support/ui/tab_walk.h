#pragma once
// The focus stops a keyboard user meets: Tab (or Shift+Tab) pressed from a control until the focus
// comes back to it, and what assistive technology reads at each stop.

#include <QAccessible>
#include <QApplication>
#include <QList>
#include <QTest>
#include <QWidget>

namespace velmora::test {

struct TabCycle {
    QList<QWidget*> stops; // the start first
    bool closed = false;   // the focus came back to the start
};

inline TabCycle walkTabs(QWidget* start, bool forward = true, int limit = 400) {
    TabCycle cycle;
    start->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    QCoreApplication::processEvents();
    cycle.stops << start;
    for (int i = 0; i < limit; ++i) {
        QWidget* at = QApplication::focusWidget();
        if (!at) {
            break;
        }
        QTest::keyClick(at, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* now = QApplication::focusWidget();
        if (now == start) {
            cycle.closed = true;
            break;
        }
        cycle.stops << now;
    }
    return cycle;
}

// The stops in the order Shift+Tab meets them from the same start: the forward cycle reversed.
inline QList<QWidget*> reversedCycle(const QList<QWidget*>& stops) {
    QList<QWidget*> out{stops.first()};
    for (qsizetype i = stops.size() - 1; i > 0; --i) {
        out << stops[i];
    }
    return out;
}

// What a screen reader says when the control gets the focus: its role, name and value; empty
// name when there is nothing to read it by.
struct Reading {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString value;
};

inline Reading readingOf(QWidget* w) {
    QAccessibleInterface* iface = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    if (!iface) {
        return {};
    }
    return {iface->role(), iface->text(QAccessible::Name).trimmed(), iface->text(QAccessible::Value)};
}

// The stops that would be read as nothing: without a name (a container the focus landed on reads
// so too).
inline QStringList unreadStops(const QList<QWidget*>& stops) {
    QStringList out;
    for (QWidget* w : stops) {
        const Reading r = readingOf(w);
        if (r.name.isEmpty()) {
            out << QStringLiteral("%1 \"%2\" (role %3)")
                       .arg(QString::fromLatin1(w ? w->metaObject()->className() : "null"),
                            w ? w->objectName() : QString())
                       .arg(int(r.role));
        }
    }
    return out;
}

} // namespace velmora::test
