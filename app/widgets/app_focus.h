#pragma once
// Where the focus was, so that it can be given back: to the same control while it is there, else
// to the control that took its place when its part of the page was built again (same kind, name
// and text), else to its nearest living neighbour in the Tab order. Dialogs and overlays give the
// focus back this way when they close, and a part that is rebuilt under the focus keeps it.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace velmora {

class FocusSpot {
public:
    FocusSpot() = default;
    // The spot of a control; of nothing, an empty spot.
    static FocusSpot of(QWidget* widget);
    // The control that has the focus in the window, or that the window gives it back to when it
    // is active again (while a native file dialog shows, the application's focus is nowhere).
    static FocusSpot current(const QWidget* window);

    bool isEmpty() const { return m_steps.isEmpty() && !m_widget; }
    // The control to give the focus to now; null when nothing of the spot's window is left.
    QWidget* resolve() const;

private:
    struct Step {
        QPointer<QWidget> ancestor;
        int index = 0; // of the control among the ancestor's controls that take Tab focus
    };

    QPointer<QWidget> m_widget;
    QString m_identity;
    QList<Step> m_steps;
};

namespace AppFocus {

// Whether a control can take the focus now (shown, enabled, taking focus at all).
bool canTake(const QWidget* widget);

// Gives the focus to the spot and keeps it there while the page builds the control under it
// again: until the user presses a key or a mouse button, the focus is moved to another living
// control, or the next spot is given. False when the spot has nowhere left to go.
bool giveBack(const FocusSpot& spot, Qt::FocusReason reason = Qt::OtherFocusReason);

// Sets the Tab order of the controls inside root to the order of its layouts (what the eye reads:
// a column top to bottom, a row left to right). Controls made after the others, a part rebuilt
// included, would otherwise come last in the Tab order, wherever they stand.
void orderTabsAsLaidOut(QWidget* root);

// The control that Tab (next) or Shift+Tab (back) gives the focus to from the given one: the
// controls inside the roots in the order of their layouts, root after root, round from the last to
// the first. Null when none of them can take the focus. The window moves the focus this way, so
// that one cycle reaches every part of it whatever order its parts were made in.
QWidget* nextAsLaidOut(const QList<QWidget*>& roots, QWidget* from, bool next);

// Draws the kit's focus ring over a control that paints itself without one (Qt's own buttons
// inside a line edit) while it has the focus.
void drawFocusRing(QWidget* control, qreal radius = 8);

} // namespace AppFocus

} // namespace velmora
