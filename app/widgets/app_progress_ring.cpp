/*
 * Draws a ring in one of two modes, chosen by whether m_progress holds a value: a fixed arc for a
 * known share, or a 270-degree arc turned by a looping animation. The animation's ticks merely
 * request repaints; paintEvent reads the current angle from it. Setting a share or hiding the
 * widget stops the animation, and showing it without a share starts it again.
 */
#include "widgets/app_progress_ring.h"

#include "theme/app_palette.h"

#include <QPainter>

#include <algorithm>

namespace velmora {

AppProgressRing::AppProgressRing(QWidget* parent, int size) : QWidget(parent), m_color(Qt::white) {
    setObjectName(QStringLiteral("progressRing"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(900);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AppProgressRing::setColor(const QColor& color) {
    m_color = color;
    update();
}

void AppProgressRing::setProgress(std::optional<qreal> share) {
    if (share) {
        share = std::clamp(*share, 0.0, 1.0);
    }
    m_progress = share;
    if (m_progress) {
        m_turn.stop();
    } else if (isVisible()) {
        // Starting an animation that already runs does nothing, so repeated calls without a share
        // do not throw the arc back to its first angle.
        m_turn.start();
    }
    update();
}

void AppProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_progress) {
        m_turn.start();
    }
}

void AppProgressRing::hideEvent(QHideEvent* event) {
    m_turn.stop();
    QWidget::hideEvent(event);
}

void AppProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At 16 pixels a ninth is 1.8, so the 2.2 floor applies; the inset of 1.6 still holds the
    // outer half of that pen, 1.1.
    QPen pen(m_color, std::max(2.2, width() / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    const qreal inset = width() / 10.0;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_progress) {
        QPen track = pen;
        track.setColor(withAlpha(m_color, 0.3));
        p.setPen(track);
        p.drawEllipse(ring);
        p.setPen(pen);
        // Clockwise from the top.
        p.drawArc(ring, 90 * 16, -static_cast<int>(*m_progress * 360 * 16));
        return;
    }
    p.setPen(pen);
    // Angles are in sixteenths of a degree and positive ones run counter-clockwise, so the minus
    // turns the arc clockwise: 90 degrees gives -1440.
    const int start = static_cast<int>(-m_turn.currentValue().toDouble() * 16);
    p.drawArc(ring, start, 270 * 16);
}

} // namespace velmora
