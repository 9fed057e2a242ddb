/*
 * Paints small chips and icons by hand so that they follow the application theme. Each widget
 * registers a repaint for theme changes and asks for its colours while painting, so a new theme
 * needs no rebuilding. Size hints and paint code share the same constants and fonts, and a change
 * to one side must be matched in the other or the text no longer fits.
 */
#include "components/request_runner/runner_chips.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_accessible.h"

#include <QFontMetrics>
#include <QPainter>

namespace velmora {

namespace {
constexpr int kHeight = 30;
constexpr int kIcon = 15;

QColor tint(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}
} // namespace

SelectChip::SelectChip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    // It chooses the view it names: assistive technology's press does what a click does.
    AppAccessible::markPageTab(this);
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    // Chips under one parent do not uncheck each other, so whoever shows a set of them has to keep
    // one selected.
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(AppFonts::text(12.5, QFont::DemiBold));
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

QSize SelectChip::sizeHint() const {
    // The 28 px leave 14 on each side of the centred text, which keeps it clear of the round ends.
    return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 28, kHeight);
}

void SelectChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QColor accent = AppThemeContext::appAccent();
    QColor border = on ? accent : AppThemeContext::appBorder();
    if (hasFocus()) {
        border = accent;
    }
    p.setPen(QPen(border, hasFocus() ? 2 : 1));
    p.setBrush(on ? AppThemeContext::appAccentSoft() : QColor(Qt::transparent));
    // The inset of 1 px keeps the 2 px focus border inside the widget, where it would otherwise be
    // cut in half.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kHeight / 2.0, kHeight / 2.0);
    p.setPen(on ? accent : AppThemeContext::appTextMuted());
    p.drawText(rect(), Qt::AlignCenter, text());
}

InfoChip::InfoChip(const QString& text, AppIcon icon, Style style, QWidget* parent)
    : QWidget(parent), m_text(text), m_icon(icon), m_style(std::move(style)) {
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

QFont InfoChip::chipFont() const {
    return m_style.code ? AppFonts::code(11.5) : AppFonts::text(12, QFont::DemiBold);
}

// Must agree with the offsets in paintEvent. With an icon the extra width is 21 + 22 = 43;
// painting uses 11 + 21 on the left and 8 on the right, which leaves the text its own width plus 3
// px.
QSize InfoChip::sizeHint() const {
    const int icon = m_icon.isNull() ? 0 : kIcon + 6;
    return QSize(QFontMetrics(chipFont()).horizontalAdvance(m_text) + icon + 22, kHeight - 2);
}

void InfoChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_style.color();
    // Half a pixel of inset puts the 1 px border on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_style.tinted ? tint(color, 110) : AppThemeContext::appBorder(), 1));
    p.setBrush(m_style.tinted ? tint(color, 28) : QColor(Qt::transparent));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    qreal x = 11;
    if (!m_icon.isNull()) {
        m_icon.paint(p, QRectF(x, (height() - kIcon) / 2.0, kIcon, kIcon), color);
        x += kIcon + 6;
    }
    p.setFont(chipFont());
    p.setPen(color);
    p.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

IconMark::IconMark(AppIcon icon, int size, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_color(std::move(color)) {
    setFixedSize(size, size);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void IconMark::setIcon(AppIcon icon, std::function<QColor()> color) {
    m_icon = icon;
    m_color = std::move(color);
    update();
}

void IconMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_icon.paint(p, QRectF(rect()), m_color());
}

} // namespace velmora
