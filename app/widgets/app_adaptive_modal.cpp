/*
 * Sizes, places and paints a modal frame that is a bottom sheet on a compact window and a centred
 * dialog otherwise. overlaySize() picks the form from the host's size and records it in m_sheet,
 * which the margins, the painting and the drag then read, so it has to run before they can be
 * right. placement() is static and makes the same compact test itself. After a drag, or when the
 * content asks for another layout, the frame turns to its layer to be laid out again or dismissed.
 */
#include "widgets/app_adaptive_modal.h"

#include "layout/responsive_context.h"
#include "theme/theme_context.h"
#include "theme/theme_painting.h"
#include "widgets/app_dialog.h"

#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// The strip kept free above a sheet's content; the grip is painted inside it, from 7 to 11.
constexpr int kHandleHeight = 18;

int heightShare(const QSize& host) {
    // Rounded down so the frame never passes its share: a host 805 high gives 724, not 725.
    return static_cast<int>(std::floor(host.height() * AppAdaptiveFrame::maxHeightShare));
}

} // namespace

AppAdaptiveFrame::AppAdaptiveFrame(QWidget* content, ModalLayer* layer, QWidget* parent)
    : QWidget(parent), m_content(content), m_layer(layer) {
    setObjectName(QStringLiteral("appAdaptiveFrame"));
    if (content) {
        // A dialog stands on the frame's panel, which is a sheet or a dialog as the window asks.
        if (auto* dialog = qobject_cast<AppDialog*>(content)) {
            dialog->setOwnPanel(false);
        }
        // Name and focus proxy are read once, so the content must have set them before it is
        // wrapped.
        setAccessibleName(content->accessibleName());
        setFocusProxy(content->focusProxy() ? content->focusProxy() : nullptr);
    }
    auto* layout = new QVBoxLayout(this);
    // One pixel on each side keeps the content off the border that paintEvent() draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    if (content) {
        layout->addWidget(content);
        content->installEventFilter(this);
    }
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

int AppAdaptiveFrame::contentHeight(const QSize& host, int width) const {
    if (!m_content) {
        return 0;
    }
    // Content that is an OverlayCard works out its own height within the width and the height cap;
    // other content is measured at the width left inside the borders. The 2 added in both cases is
    // the top and bottom border.
    if (const auto* sized = dynamic_cast<const OverlayCard*>(m_content)) {
        return sized->overlaySize(host, QSize(width, heightShare(host))).height() + 2;
    }
    const int inner = width - 2;
    return 2 + (m_content->hasHeightForWidth() ? m_content->heightForWidth(inner)
                                               : m_content->sizeHint().height());
}

QSize AppAdaptiveFrame::overlaySize(const QSize& hostSize, const QSize& /*available*/) const {
    // Recorded from a const method, hence the mutable field. The size offered by the layer is
    // ignored; the host's size alone decides.
    m_sheet = ResponsiveContext(hostSize).isCompactLayout();
    if (m_sheet) {
        const int width = hostSize.width();
        const int wanted = contentHeight(hostSize, width) + kHandleHeight;
        // In a compact host 800 high, content of 300 gives 300 + 2 + 18 = 320, and content of 1000
        // is held to 720.
        return QSize(width, std::min(wanted, heightShare(hostSize)));
    }
    const QRect available =
        QRect(QPoint(0, 0), hostSize).marginsRemoved(ResponsiveContext(hostSize).dialogInsets());
    const int width = std::min(available.width(), maxDialogWidth);
    // The least of three: what the content asks, the share of the window, and what the dialog
    // insets leave.
    const int height = std::min({contentHeight(hostSize, width), heightShare(hostSize), available.height()});
    return QSize(width, height);
}

QRect AppAdaptiveFrame::placement(const QSize& host, const QSize& card) {
    QRect geometry(QPoint(0, 0), card);
    if (ResponsiveContext(host).isCompactLayout()) {
        // A QRect's bottom is its last row, hence the - 1: a sheet of 320 in a host of 800 covers
        // rows 480 to 799.
        geometry.moveBottomLeft(QPoint(0, host.height() - 1));
        return geometry;
    }
    geometry.moveCenter(QRect(QPoint(0, 0), host).center());
    return geometry;
}

void AppAdaptiveFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The sheet's handle sits above the content.
    layout()->setContentsMargins(1, m_sheet ? kHandleHeight : 1, 1, 1);
}

void AppAdaptiveFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the border's one-pixel pen covers whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    if (m_sheet) {
        // Rounded at the top only: the sheet stands on the window's bottom edge.
        path.moveTo(box.bottomLeft());
        path.lineTo(box.left(), box.top() + radius);
        // Angles count anticlockwise from three o'clock, so 180 with a sweep of -90 runs from the
        // left side up to the top.
        path.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 180, -90);
        path.lineTo(box.right() - radius, box.top());
        path.arcTo(QRectF(box.right() - 2 * radius, box.top(), 2 * radius, 2 * radius), 90, -90);
        path.lineTo(box.bottomRight());
        path.closeSubpath();
    } else {
        path.addRoundedRect(box, radius, radius);
    }
    painter.fillPath(path, AppThemeContext::appPanel());
    painter.setPen(QPen(AppThemeContext::appBorder(), 1));
    painter.drawPath(path);
    if (m_sheet) {
        // The handle that drags the sheet down.
        const QRectF grip(width() / 2.0 - 20, 7, 40, 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppThemeContext::appTextMuted());
        painter.drawRoundedRect(grip, 2, 2);
    }
}

void AppAdaptiveFrame::mousePressEvent(QMouseEvent* event) {
    // A press anywhere on the frame starts the drag, not just one on the grip. Positions are
    // global because the frame moves under the pointer, which would shift local ones.
    if (m_sheet && event->button() == Qt::LeftButton) {
        m_dragFrom = int(event->globalPosition().y());
        m_dragTop = y();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AppAdaptiveFrame::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragFrom) {
        // The sheet can't be pulled above its resting place: pressed at 500 with its top at 480,
        // it goes to 510 for a pointer at 530 and stays at 480 for one at 450.
        const int down = std::max(0, int(event->globalPosition().y()) - *m_dragFrom);
        move(x(), m_dragTop + down);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void AppAdaptiveFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragFrom) {
        const int down = int(event->globalPosition().y()) - *m_dragFrom;
        m_dragFrom.reset();
        event->accept();
        // A drag of 72 dismisses; one of 71 or less has the layer lay the sheet out again, which
        // undoes the move.
        if (down >= dismissDrag && m_layer) {
            m_layer->dismiss();
        } else if (m_layer) {
            m_layer->layoutCard();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool AppAdaptiveFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::LayoutRequest && m_layer) {
        // The content asks for another height: fit the frame to it again.
        m_layer->layoutCard();
    }
    // The event is not consumed, so the content still handles its own layout request.
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
