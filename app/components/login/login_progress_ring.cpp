/*
 * Paints a three-quarter arc whose start angle comes from an endless animation that runs only
 * between the show and hide events, so a hidden ring causes no repaints.
 */
#include "components/login/login_progress_ring.h"

#include <QPainter>

namespace velmora {

LoginProgressRing::LoginProgressRing(QWidget* parent) : QWidget(parent), m_color(Qt::white) {
    setObjectName(QStringLiteral("loginProgressRing"));
    setFixedSize(20, 20);
    // Clicks on the ring reach the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(900);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void LoginProgressRing::setColor(const QColor& color) {
    m_color = color;
    update();
}

void LoginProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn.start();
}

void LoginProgressRing::hideEvent(QHideEvent* event) {
    m_turn.stop();
    QWidget::hideEvent(event);
}

void LoginProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus turns the
    // ring clockwise: 90 degrees become -1440.
    const int start = static_cast<int>(-m_turn.currentValue().toDouble() * 16);
    p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), start, 270 * 16);
}

} // namespace velmora
