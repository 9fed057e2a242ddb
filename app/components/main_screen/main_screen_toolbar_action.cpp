/*
 * A checkless icon button whose enabled state follows from its action: with one it can be pressed,
 * without one it is disabled and muted. A mouse click and Enter both end in the clicked signal,
 * whose handler runs the stored action. Colours are fetched at paint time, so a theme change needs
 * only a repaint.
 */
#include "components/main_screen/main_screen_toolbar_action.h"

#include "theme/theme_context.h"

#include <QKeyEvent>
#include <QPainter>

namespace velmora {

MainScreenToolbarAction::MainScreenToolbarAction(AppIcon icon, ColorSource iconColor, const QString& tooltip,
                                                 std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_iconColor(std::move(iconColor)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTooltipText(tooltip);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) {
            auto run = m_action; // the action may replace itself
            run();
        }
    });
    // Goes through the setter so that a button built without an action starts disabled.
    setAction(std::move(action));
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void MainScreenToolbarAction::setIcon(AppIcon icon) {
    if (!(icon == m_icon)) {
        m_icon = icon;
        update();
    }
}

// Two functions cannot be compared, so this repaints on each call.
void MainScreenToolbarAction::setIconColor(ColorSource color) {
    m_iconColor = std::move(color);
    update();
}

// Tooltip and accessible name change together, as the icon alone tells a screen reader nothing.
void MainScreenToolbarAction::setTooltipText(const QString& tooltip) {
    if (toolTip() != tooltip) {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }
}

void MainScreenToolbarAction::setAction(std::function<void()> action) {
    m_action = std::move(action);
    const bool enabled = static_cast<bool>(m_action);
    // Swapping one action for another changes nothing visible; only gaining or losing one needs a
    // repaint.
    if (isEnabled() != enabled) {
        setEnabled(enabled);
        update();
    }
}

void MainScreenToolbarAction::setHighlighted(bool highlighted) {
    if (m_highlighted != highlighted) {
        m_highlighted = highlighted;
        update();
    }
}

// Being disabled wins over the colour source, and a missing source also gives the muted colour.
QColor MainScreenToolbarAction::currentIconColor() const {
    if (!isEnabled() || !m_iconColor) {
        return AppThemeContext::appTextMuted();
    }
    return m_iconColor();
}

void MainScreenToolbarAction::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_highlighted ? AppThemeContext::appAccentSoft() : AppThemeContext::appPanel();
    // The highlight fill wins over hover, so a highlighted button keeps its look under the mouse.
    if (isEnabled() && underMouse() && !m_highlighted) {
        fill = AppThemeContext::appSurfaceHover();
    }
    QColor border = m_highlighted ? AppThemeContext::appAccent() : AppThemeContext::appBorder();
    if (hasFocus()) {
        border = AppThemeContext::appAccent();
    }
    p.setPen(QPen(border, hasFocus() ? 1.5 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    QRectF iconRect(0, 0, 20, 20);
    iconRect.moveCenter(QRectF(rect()).center());
    m_icon.paint(p, iconRect, currentIconColor());
}

void MainScreenToolbarAction::keyPressEvent(QKeyEvent* event) {
    // Enter presses it like Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() emits clicked as the mouse does, and does nothing on a disabled button.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace velmora
