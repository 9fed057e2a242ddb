/*
 * Paints a rounded panel and a round badge in colours that are asked for at each paint rather than
 * stored. A theme change therefore needs only a repaint, and so do the setters.
 */
#include "widgets/app_painted.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"

#include <QPainter>

namespace velmora {

AppTintPanel::AppTintPanel(ColorSource fill, ColorSource border, qreal radius, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)), m_border(std::move(border)), m_radius(radius) {
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void AppTintPanel::setColors(ColorSource fill, ColorSource border, qreal borderWidth) {
    m_fill = std::move(fill);
    m_border = std::move(border);
    // The width is set on every call: leaving the argument out returns the border to 1, even if it
    // was wider before.
    m_borderWidth = borderWidth;
    update();
}

void AppTintPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    BoxDecoration box;
    // An empty source paints nothing for its part, so a panel can have a fill without a border or
    // the reverse.
    box.color = m_fill ? m_fill() : QColor(Qt::transparent);
    box.borderColor = m_border ? m_border() : QColor(Qt::transparent);
    box.borderWidth = m_borderWidth;
    box.radius = m_radius;
    paintBoxDecoration(p, QRectF(rect()), box);
}

AppBadge::AppBadge(ColorSource fill, ColorSource foreground, int size, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)), m_foreground(std::move(foreground)) {
    setFixedSize(size, size);
    // Clicks pass through to the widget beneath, so a badge on a button or row does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void AppBadge::setIcon(AppIcon icon, int iconSize) {
    m_icon = icon;
    m_iconSize = iconSize;
    update();
}

void AppBadge::setText(const QString& text) {
    m_text = text;
    update();
}

void AppBadge::setColors(ColorSource fill, ColorSource foreground) {
    m_fill = std::move(fill);
    m_foreground = std::move(foreground);
    update();
}

void AppBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill());
        p.drawEllipse(QRectF(rect()));
    }
    const QColor fg = m_foreground ? m_foreground() : QColor();
    // An icon wins over text; the text is drawn only while the icon is null. In a badge of 40 an
    // icon of 20 starts at (40 - 20) / 2 = 10 on both axes.
    if (!m_icon.isNull()) {
        const qreal s = m_iconSize;
        m_icon.paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), fg);
    } else if (!m_text.isEmpty()) {
        // The letter scales with the badge: a height of 40 gives a font size of 16.8.
        p.setFont(AppFonts::text(height() * 0.42, QFont::Bold));
        p.setPen(fg);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }
}

} // namespace velmora
