#include "widgets/toast_center.h"

#include "widgets/overlay_host.h"

namespace velmora {

void ToastCenter::show(const QString& message, ToastType type) {
    if (message.trimmed().isEmpty()) {
        return;
    }
    m_toasts.prepend(ToastData{m_nextId++, message, type});
    // The oldest go at once, without their exit animation.
    while (m_toasts.size() > maxToasts) {
        m_toasts.removeLast();
    }
    emit changed();
}

void ToastCenter::dismiss(int id) {
    const auto removed = m_toasts.removeIf([id](const ToastData& t) { return t.id == id; });
    if (removed > 0) {
        emit changed();
    }
}

void ToastWidget::show(const QWidget* context, const QString& message, ToastType type) {
    if (!context) {
        return;
    }
    if (OverlayHost* host = OverlayHost::of(context)) {
        host->toasts().show(message, type);
    }
}

} // namespace velmora
