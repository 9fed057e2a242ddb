#pragma once
// The toast stack: the topmost layer of the overlay host, anchored to the top right of the
// window, drawing the list of a ToastCenter. Cards are keyed by toast id, so a card keeps its
// animation while others come and go.

#include "platform/time/ui_timers.h"
#include "widgets/toast_center.h"

#include <QWidget>

#include <map>

namespace velmora {

class ToastCard;

class ToastLayer : public QWidget {
    Q_OBJECT
public:
    ToastLayer(QWidget* parent, ToastCenter& center, UiTimers& timers = UiTimers::system());

    // Lays the stack out in the given area of the parent (its whole rectangle by default).
    void place(const QRect& area);
    // The cards in stack order, newest first.
    QList<ToastCard*> cards() const;
    // Where the visible stack stands (without the cards' shadows).
    QRect stackRect() const { return m_stack; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void relayout();

    ToastCenter& m_center;
    UiTimers& m_timers;
    QRect m_area;
    QRect m_stack;
    std::map<int, ToastCard*> m_cards;
};

} // namespace velmora
