#pragma once
// One toast: a panel with the kind's badge, the message and a close button. It fades and slides
// in, dismisses itself after its time, and on dismissal (at most once) fades out, collapses its
// height and then tells its owner.

#include "platform/time/ui_timers.h"
#include "widgets/toast_center.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace velmora {

class AppLabel;

class ToastCard : public QWidget {
    Q_OBJECT
public:
    ToastCard(const ToastData& toast, UiTimers& timers, std::function<void()> onDismissed,
              QWidget* parent = nullptr);
    ~ToastCard() override;

    int toastId() const { return m_toast.id; }
    const ToastData& toast() const { return m_toast; }
    QAbstractButton* closeButton() const { return m_close; }
    bool isDismissing() const { return m_dismissing; }

    void dismiss();
    // Removed by other means: no more timers, no more animation.
    void retire();

    // 0 when hidden, 1 in place.
    qreal entryProgress() const { return m_entryValue; }
    // The share of its height the card still takes in the stack.
    qreal heightFactor() const { return m_heightFactor; }
    // Space around the panel for its shadow.
    QMargins shadowMargins() const;

    static QColor kindColor(ToastType type);

signals:
    void animated();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startCollapse();

    ToastData m_toast;
    UiTimers& m_timers;
    std::function<void()> m_onDismissed;
    std::unique_ptr<UiTimers::Handle> m_timer;
    QVariantAnimation* m_entry = nullptr;
    QVariantAnimation* m_collapse = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QAbstractButton* m_close = nullptr;
    AppLabel* m_message = nullptr;
    qreal m_entryValue = 0;
    qreal m_heightFactor = 1;
    bool m_dismissing = false;
    bool m_retired = false;
};

} // namespace velmora
