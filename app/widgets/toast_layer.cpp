/*
 * Turns a ToastCenter's list into card widgets stacked down the right edge of the parent. Each
 * changed() runs rebuild(), which matches cards to toasts by id and ends in relayout(); a card's
 * animated() signal and a parent resize lead to relayout() alone. A card closes through
 * m_center.dismiss(), so the list changes first and rebuild() then removes the card.
 */
#include "widgets/toast_layer.h"

#include "widgets/toast_card.h"

#include <QEvent>

#include <cmath>

namespace velmora {

namespace {

constexpr int wideFrom = 700;
constexpr int wideMargin = 16;
constexpr int narrowMargin = 10;
constexpr int maxWideWidth = 400;
constexpr int gap = 10;

} // namespace

ToastLayer::ToastLayer(QWidget* parent, ToastCenter& center, UiTimers& timers)
    : QWidget(parent), m_center(center), m_timers(timers) {
    setObjectName(QStringLiteral("toastLayer"));
    hide();
    if (parent) {
        parent->installEventFilter(this);
        m_area = parent->rect();
    }
    connect(&m_center, &ToastCenter::changed, this, &ToastLayer::rebuild);
    // The center may already hold toasts, and changed() reports only later edits.
    rebuild();
}

void ToastLayer::place(const QRect& area) {
    m_area = area;
    relayout();
}

QList<ToastCard*> ToastLayer::cards() const {
    QList<ToastCard*> out;
    // m_cards is sorted by id, oldest first, so the stack order has to come from the list.
    for (const auto& toast : m_center.toasts()) {
        const auto it = m_cards.find(toast.id);
        if (it != m_cards.end()) {
            out.append(it->second);
        }
    }
    return out;
}

bool ToastLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        place(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void ToastLayer::rebuild() {
    const auto& toasts = m_center.toasts();
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        const int id = it->first;
        const bool kept =
            std::any_of(toasts.begin(), toasts.end(), [id](const ToastData& t) { return t.id == id; });
        if (kept) {
            ++it;
            continue;
        }
        // Gone from the list (dismissed, or pushed out by a newer toast): no exit animation.
        ToastCard* card = it->second;
        card->retire();
        card->hide();
        // The card's own callback can lead here through dismiss() and changed(), so deleting it at
        // once could destroy an object whose code is still running.
        card->deleteLater();
        it = m_cards.erase(it);
    }
    for (const auto& toast : toasts) {
        if (m_cards.count(toast.id) > 0) {
            continue;
        }
        const int id = toast.id;
        auto* card = new ToastCard(
            toast, m_timers, [this, id] { m_center.dismiss(id); }, this);
        connect(card, &ToastCard::animated, this, &ToastLayer::relayout);
        m_cards.emplace(id, card);
        card->show();
    }
    setVisible(!toasts.isEmpty());
    if (!toasts.isEmpty()) {
        raise();
    }
    relayout();
}

void ToastLayer::relayout() {
    setGeometry(m_area);
    const int width = m_area.width();
    const bool wide = width >= wideFrom;
    const int margin = wide ? wideMargin : narrowMargin;
    const int stackWidth = wide ? std::min(maxWideWidth, width - 2 * margin) : width - 2 * margin;
    // A 1280 px area gives margin 16, stack width 400 and left 864; a 360 px one gives 10, 340 and
    // 10.
    const int left = width - margin - stackWidth;
    int y = margin;
    QRegion mask;
    for (ToastCard* card : cards()) {
        const QMargins shadow = card->shadowMargins();
        const int cardWidth = stackWidth + shadow.left() + shadow.right();
        const int forWidth = card->heightForWidth(cardWidth);
        const int height = forWidth > 0 ? forWidth : card->sizeHint().height();
        const int panelHeight = height - shadow.top() - shadow.bottom();
        // At progress 0 a card in a 400 px stack starts 24 px to the right, and a 100 px panel 5
        // px higher; both offsets shrink to 0 at progress 1.
        const qreal hidden = 1.0 - card->entryProgress();
        const int dx = static_cast<int>(std::lround(0.06 * stackWidth * hidden));
        const int dy = static_cast<int>(std::lround(-0.05 * panelHeight * hidden));
        const QRect geometry(left - shadow.left() + dx, y - shadow.top() + dy, cardWidth, height);
        card->setGeometry(geometry);
        mask += geometry;
        // The gap shrinks along with the panel: 60 px at factor 0.5 advances y by 35, so the cards
        // below move smoothly.
        y += static_cast<int>(std::lround((panelHeight + gap) * card->heightFactor()));
    }
    // y ends one gap past the last panel; an empty stack would give -10, hence the clamp.
    m_stack = QRect(left, margin, stackWidth, std::max(0, y - gap - margin));
    if (mask.isEmpty()) {
        clearMask();
    } else {
        // The layer spans the whole area, so the mask lets clicks between and beside the cards
        // reach the page.
        setMask(mask);
    }
}

} // namespace velmora
