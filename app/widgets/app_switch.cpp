/*
 * Paints a checkable button as a thumb sliding on a track. A toggle starts the slide, the slide
 * writes m_position, and paintEvent places the thumb from it. The colours come from the enabled
 * and checked states instead, so the track changes at once while the thumb of a visible switch
 * takes 150 milliseconds to follow.
 */
#include "widgets/app_switch.h"

#include "theme/theme_context.h"

#include <QPainter>
#include <QVariantAnimation>

namespace velmora {

AppSwitch::AppSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(150);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_position = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        m_slide->stop();
        // Starting from where the thumb is now lets a second toggle in mid-slide turn it back
        // without a jump to the end.
        m_slide->setStartValue(m_position);
        m_slide->setEndValue(on ? 1.0 : 0.0);
        if (isVisible()) {
            m_slide->start();
        } else {
            // A hidden switch skips the slide, so it appears with its thumb already in place.
            m_position = on ? 1.0 : 0.0;
        }
    });
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

QColor AppSwitch::trackColor() const {
    // Disabled is tested first: a disabled switch shows the same track on and off.
    if (!isEnabled()) {
        return withAlpha(AppThemeContext::appAccent(), 0.24);
    }
    if (isChecked()) {
        return AppThemeContext::appAccent();
    }
    return withAlpha(AppThemeContext::appPalette().outline, 0.6);
}

QColor AppSwitch::thumbColor() const {
    return isEnabled() ? QColor(Qt::white) : withAlpha(AppThemeContext::appPanel(), 0.7);
}

void AppSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The margins leave room for the focus ring, which lies 3 pixels out and adds half of its
    // 2-pixel pen.
    const QRectF track = QRectF(rect()).adjusted(4, 5, -4, -5);
    const qreal r = track.height() / 2;
    if (hasFocus()) {
        // The kit's ring, apart from the track: on, the track is in the accent too.
        p.setPen(QPen(AppThemeContext::appAccent(), 2));
        p.setBrush(Qt::NoBrush);
        const QRectF ring = track.adjusted(-3, -3, 3, 3);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor());
    p.drawRoundedRect(track, r, r);
    const qreal thumb = track.height() - 4;
    // At the hinted 46 by 30 the track is 38 by 20 and the thumb 16, so x runs from 6 to 24,
    // keeping 2 pixels free at either end.
    const qreal x = track.left() + 2 + (track.width() - thumb - 4) * m_position;
    p.setBrush(thumbColor());
    p.drawEllipse(QRectF(x, track.top() + 2, thumb, thumb));
}

} // namespace velmora
