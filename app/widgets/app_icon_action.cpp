/*
 * Paints a flat square button and runs a stored callback when it is clicked. Mouse, Space and
 * Enter all end in the clicked signal, whose handler calls the callback. Setters store the new
 * state and ask for a repaint; colours are worked out anew in each paint, so a theme change needs
 * nothing more than update().
 */
#include "widgets/app_icon_action.h"

#include "theme/theme_context.h"

#include <QKeyEvent>
#include <QPainter>

namespace velmora {

AppIconAction::AppIconAction(const QString& tooltip, AppIcon icon, std::function<void()> action, bool danger,
                             bool active, int iconSize, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_danger(danger), m_active(active), m_iconSize(iconSize) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) {
            // A copy is run, so the callback may replace the stored action through setAction
            // without destroying the function being executed.
            auto run = m_action;
            run();
        }
    });
    setAction(std::move(action));
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void AppIconAction::setAction(std::function<void()> action) {
    m_action = std::move(action);
    setEnabled(static_cast<bool>(m_action));
    update();
}

void AppIconAction::setActive(bool active) {
    m_active = active;
    update();
}

void AppIconAction::setDanger(bool danger) {
    m_danger = danger;
    update();
}

void AppIconAction::setIcon(AppIcon icon) {
    m_icon = icon;
    update();
}

QColor AppIconAction::iconColor() const {
    // Danger wins over active for the glyph, while fillColor checks active first: a button that is
    // both has a danger glyph on the accent-soft fill.
    if (m_danger) {
        return AppThemeContext::appDanger();
    }
    return m_active ? AppThemeContext::appAccent() : AppThemeContext::appTextMuted();
}

QColor AppIconAction::fillColor() const {
    if (m_active) {
        return AppThemeContext::appAccentSoft();
    }
    return withAlpha(iconColor(), underMouse() && isEnabled() ? 0.14 : 0.07);
}

QSize AppIconAction::sizeHint() const {
    // Leaves 8 pixels on each side of the glyph, but never goes below 34: icon size 18 gives 34,
    // size 24 gives 40.
    const int side = std::max(34, m_iconSize + 16);
    return QSize(side, side);
}

void AppIconAction::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is left out, so holding Enter clicks once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
        isEnabled()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void AppIconAction::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        p.setOpacity(0.45);
    }
    p.setPen(hasFocus() ? QPen(AppThemeContext::appAccent(), 1.5) : QPen(Qt::NoPen));
    p.setBrush(fillColor());
    // The inset is half the 1.5 focus pen, which keeps the outline from being cut off at the
    // widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    QRectF iconRect(0, 0, m_iconSize, m_iconSize);
    iconRect.moveCenter(QRectF(rect()).center());
    m_icon.paint(p, iconRect, iconColor());
}

} // namespace velmora
