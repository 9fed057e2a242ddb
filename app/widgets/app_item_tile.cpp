/*
 * Builds a list row from an optional leading widget, a title with a subtitle, an optional trailing
 * widget and an optional action menu. A click or a key press ends in press, which runs the tap
 * callback; without a callback the row takes no keyboard focus and isn't pressable. Selection,
 * hover and focus are read at paint time, so changes to them only need a repaint. The outer margin
 * belongs to the widget but is neither filled nor tappable.
 */
#include "widgets/app_item_tile.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_accessible.h"
#include "widgets/app_label.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

AppItemTile::AppItemTile(const QString& title, const QString& subtitle, QWidget* leading, QWidget* trailing,
                         bool selected, bool struck, bool monospace, std::function<void()> onTap,
                         QList<AppAction> actions, QMargins margin, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_margin(margin), m_selected(selected) {
    // Before anything asks what the row is: the answer is kept.
    AppAccessible::markRow(this);
    // Repaints the row when the pointer enters or leaves, which the hover colour in fillColor
    // relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        // Enter or Space taps the focused row.
        setFocusPolicy(Qt::StrongFocus);
    }
    auto* row = new QHBoxLayout(this);
    // The outer margin is added to the inner padding, so the contents keep their distance from the
    // painted shape rather than from the widget's edge.
    row->setContentsMargins(margin.left() + 12, margin.top() + 9, margin.right() + 6, margin.bottom() + 9);
    row->setSpacing(10);
    if (leading) {
        row->addWidget(leading, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QFont titleFont = monospace ? AppFonts::code(13.5, QFont::Medium) : AppFonts::text(14, QFont::Medium);
    titleFont.setStrikeOut(struck);
    m_title = new AppLabel(title, titleFont, &AppThemeContext::appTextPrimary, this);
    m_title->setObjectName(QStringLiteral("tileTitle"));
    texts->addWidget(m_title);
    m_subtitle = new AppLabel(subtitle, AppFonts::smallBody(), &AppThemeContext::appTextMuted, this);
    m_subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    // A hidden label takes no room in the layout, so without a subtitle the title is centred
    // alone.
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    if (trailing) {
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    if (!actions.isEmpty()) {
        m_menu = new AppActionMenu(std::move(actions), QStringLiteral("Действия"), AppIcons::moreVert, this);
        // Each row's menu is told apart by the row it belongs to.
        m_menu->setAccessibleName(QStringLiteral("Действия: ") + title);
        row->addWidget(m_menu, 0, Qt::AlignVCenter);
    }
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void AppItemTile::setSelected(bool selected) {
    // Assistive technology is told only when the value really changes; setting the same value
    // again just repaints.
    if (m_selected != selected) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent notice(this, changed);
        QAccessible::updateAccessibility(&notice);
    }
    m_selected = selected;
    update();
}

bool AppItemTile::press() {
    if (!m_onTap) {
        // False tells keyPressEvent that the key wasn't used, so it goes on to the base class.
        return false;
    }
    // The tap may rebuild the list this row belongs to.
    auto onTap = m_onTap;
    onTap();
    return true;
}

QColor AppItemTile::fillColor() const {
    // Selection hides hover: a selected row looks the same with the pointer over it.
    if (m_selected) {
        return AppThemeContext::appAccentSoft();
    }
    return underMouse() ? AppThemeContext::appSurfaceHover() : QColor(Qt::transparent);
}

void AppItemTile::paintEvent(QPaintEvent*) {
    const QColor fill = fillColor();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (fill.alpha() != 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect().marginsRemoved(m_margin)), 12, 12);
    }
    // Over the fill: a selected or hovered row shows its focus too.
    if (hasFocus()) {
        p.setPen(QPen(AppThemeContext::appAccent(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect().marginsRemoved(m_margin)).adjusted(1, 1, -1, -1), 12, 12);
    }
}

void AppItemTile::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && press()) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppItemTile::mousePressEvent(QMouseEvent* event) {
    // Any other button clears the flag, so pressing the right button while the left is held calls
    // off the tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AppItemTile::mouseReleaseEvent(QMouseEvent* event) {
    // The release must also fall inside the painted area, so dragging off the row before letting
    // go cancels the tap.
    const bool tap = m_pressed && event->button() == Qt::LeftButton &&
                     rect().marginsRemoved(m_margin).contains(event->position().toPoint());
    // Cleared before the callback runs, since the row may be gone afterwards; nothing here touches
    // a member after press.
    m_pressed = false;
    if (tap) {
        press();
    }
}

} // namespace velmora
