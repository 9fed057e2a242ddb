#pragma once
// A larger view shown modally in the form that suits the window: a bottom sheet across the whole
// width on a compact layout (as tall as its content asks, at most 90 % of the window; a click
// outside, Escape or dragging its handle down dismisses it), a centred dialog at most 560 wide
// and 90 % of the window high otherwise. The content stands on one panel, rounded at the top
// and, as a dialog, at the bottom. The form follows the window while it is open.
//
// The content asks for its height as an OverlayCard when it is one, else by its size hint. An
// AppDialog as the content keeps its header, body and actions and leaves the panel to the frame.

#include "widgets/app_modal.h"

#include <QWidget>

namespace velmora {

class AppAdaptiveFrame : public QWidget, public OverlayCard {
    Q_OBJECT
public:
    static constexpr int maxDialogWidth = 560;
    static constexpr qreal maxHeightShare = 0.9;
    static constexpr int radius = 22;
    // A drag of the handle this far down dismisses the sheet.
    static constexpr int dismissDrag = 72;

    AppAdaptiveFrame(QWidget* content, ModalLayer* layer, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // Whether the frame is shown as a bottom sheet (for the window it was last laid out in).
    bool isSheet() const { return m_sheet; }

    QSize overlaySize(const QSize& hostSize, const QSize& available) const override;
    // Where the layer puts the frame.
    static QRect placement(const QSize& host, const QSize& card);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentHeight(const QSize& host, int width) const;

    QWidget* m_content;
    QPointer<ModalLayer> m_layer;
    mutable bool m_sheet = false;
    std::optional<int> m_dragFrom;
    int m_dragTop = 0;
};

// build(ModalController<T>) makes the content (the frame takes it). Completes with the value the
// content completes with, or nothing when it is dismissed.
template <typename T, typename Build>
QCoro::Task<std::optional<T>> showAppModal(QWidget* context, Build build, ModalOptions options = {}) {
    // The frame keeps its own margins from the window's edges.
    options.insets = QMargins();
    options.placement = &AppAdaptiveFrame::placement;
    return showModal<T>(
        context,
        [build = std::move(build)](ModalController<T> controller) -> QWidget* {
            return new AppAdaptiveFrame(build(controller), controller.layer());
        },
        std::move(options));
}

} // namespace velmora
