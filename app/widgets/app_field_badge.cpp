/*
 * Sizes and paints a text badge in place of the label's own drawing, deriving the fill and the
 * border from one colour; the size hint measures with the same font that the painting uses.
 */
#include "widgets/app_field_badge.h"

#include "theme/theme_fonts.h"

#include <QPainter>

namespace velmora {

namespace {

constexpr int kPadX = 8;
constexpr int kPadY = 3;

} // namespace

AppFieldBadge::AppFieldBadge(const QString& label, QColor color, QWidget* parent)
    : QLabel(label, parent), m_color(color) {
    setObjectName(QStringLiteral("fieldBadge"));
    setTextFormat(Qt::PlainText);
    setFont(AppFonts::text(12, QFont::Bold));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The text's size plus padding on both sides: a text 40 wide and 15 high gives 56 by 21.
QSize AppFieldBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2 * kPadX, metrics.height() + 2 * kPadY);
}

void AppFieldBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    fill.setAlphaF(kFillOpacity);
    QColor border = m_color;
    border.setAlphaF(kBorderOpacity);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // Half a pixel inwards, the one-pixel border lies wholly inside the widget and is not clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.setPen(m_color);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace velmora
