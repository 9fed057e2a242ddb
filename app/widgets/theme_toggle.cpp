/*
 * Draws a square button that shows the current theme as an icon and switches between dark and
 * light. A click only asks the theme provider for the other mode; the button's own state changes
 * when the theme notice reaches sync, which renews the texts, starts the icon turn and stores
 * m_moon. The animation then feeds m_turn, from which paintEvent blends the two icons.
 */
#include "widgets/theme_toggle.h"

#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_painting.h"
#include "widgets/app_focus.h"
#include "widgets/app_icon.h"

#include <QPainter>
#include <QVariantAnimation>

namespace velmora {

ThemeToggle::ThemeToggle(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("themeToggle"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // It paints itself: the focus shows as the kit's ring.
    AppFocus::drawFocusRing(this, 8);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(220);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_turn = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [] {
        auto& provider = AppThemeContext::provider();
        async::detach(provider.setThemeMode(provider.isDarkMode() ? ThemeMode::light : ThemeMode::dark));
    });
    sync(false);
    AppThemeContext::onThemeChanged(this, [this] { sync(true); });
}

void ThemeToggle::sync(bool animate) {
    const bool moon = AppThemeContext::isDarkMode();
    setToolTip(moon ? QStringLiteral("Светлая тема") : QStringLiteral("Тёмная тема"));
    setAccessibleName(moon ? QStringLiteral("Включить светлую тему")
                           : QStringLiteral("Включить тёмную тему"));
    // Compared before m_moon is overwritten below, so a notice that leaves the darkness as it was
    // repaints without a turn. start does nothing on a running animation; the stop lets a quick
    // second switch begin again from 0.
    if (moon != m_moon && animate) {
        m_animation->stop();
        m_animation->start();
    }
    m_moon = moon;
    update();
}

void ThemeToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    BoxDecoration decoration = AppThemeContext::panelDecoration(8);
    if (underMouse()) {
        decoration.color = AppThemeContext::appSurfaceHover();
    }
    paintBoxDecoration(p, QRectF(rect()), decoration);
    const QColor color = AppThemeContext::appTextSecondary();
    const QPointF centre = QRectF(rect()).center();
    // Rotation and scaling work about the button's centre because the origin moves there first and
    // the icon box spans -10 to 10 around it.
    auto drawIcon = [&](AppIcon icon, qreal angle, qreal scale, qreal opacity) {
        p.save();
        p.setOpacity(opacity);
        p.translate(centre);
        p.rotate(angle);
        p.scale(scale, scale);
        icon.paint(p, QRectF(-10, -10, 20, 20), color);
        p.restore();
    };
    const AppIcon current = m_moon ? AppIcons::darkMode : AppIcons::lightMode;
    const AppIcon previous = m_moon ? AppIcons::lightMode : AppIcons::darkMode;
    if (m_turn < 1.0) {
        // The old icon turns out while the new one turns in.
        drawIcon(previous, 90 * m_turn, 1.0 - 0.5 * m_turn, 1.0 - m_turn);
        // At m_turn 0.5 the old icon stands at 45 degrees and this one at -45, both at scale 0.75
        // and opacity 0.5.
        drawIcon(current, -90 * (1.0 - m_turn), 0.5 + 0.5 * m_turn, m_turn);
    } else {
        drawIcon(current, 0, 1, 1);
    }
}

} // namespace velmora
