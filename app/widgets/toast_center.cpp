/*
 * Keeps the newest-first toast list and emits changed() once per edit that took effect, so a
 * listener can read the whole list again.
 */
#include "widgets/toast_center.h"

#include "widgets/overlay_host.h"

#include <algorithm>
#include <iterator>

namespace velmora {

void ToastCenter::show(const QString& message, ToastType type, ToastStay stay) {
    if (message.trimmed().isEmpty()) {
        return;
    }
    m_toasts.prepend(ToastData{m_nextId++, message, type, stay});
    // The oldest go at once, without their exit animation; one waiting to be closed only when
    // nothing else can go.
    while (m_toasts.size() > maxToasts) {
        // The search starts at the oldest end. With four untilClosed toasts and a new timed one,
        // it reaches the newcomer itself and drops that.
        const auto timed = std::find_if(m_toasts.rbegin(), m_toasts.rend(),
                                        [](const ToastData& t) { return t.stay == ToastStay::timed; });
        if (timed != m_toasts.rend()) {
            // base() points one past its reverse iterator's element, so stepping on first yields
            // the forward iterator of the found toast.
            m_toasts.erase(std::next(timed).base());
        } else {
            m_toasts.removeLast();
        }
    }
    emit changed();
}

void ToastCenter::dismiss(int id) {
    const auto removed = m_toasts.removeIf([id](const ToastData& t) { return t.id == id; });
    if (removed > 0) {
        emit changed();
    }
}

void ToastWidget::show(const QWidget* context, const QString& message, ToastType type, ToastStay stay) {
    if (!context) {
        return;
    }
    if (OverlayHost* host = OverlayHost::of(context)) {
        host->toasts().show(message, type, stay);
    }
}

} // namespace velmora
