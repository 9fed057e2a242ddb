#include "widgets/app_progress_ring.h"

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

void AppProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn.start();
}

void AppProgressRing::hideEvent(QHideEvent* event) {
    m_turn.stop();
    QWidget::hideEvent(event);
}

void AppProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, std::max(2.2, width() / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const int start = static_cast<int>(-m_turn.currentValue().toDouble() * 16);
    const qreal inset = width() / 10.0;
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), start, 270 * 16);
}

} // namespace velmora
