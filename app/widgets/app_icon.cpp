/*
 * Draws an icon by writing its one character in the icon font. All three outputs end in paint:
 * pixmap calls it on a transparent image, and icon gathers such images for QIcon.
 */
#include "widgets/app_icon.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace velmora {

void AppIcon::paint(QPainter& painter, const QRectF& rect, const QColor& color) const {
    if (isNull()) {
        return;
    }
    QFont font(fontFamily());
    // The shorter side sets the glyph size; at least 1, since Qt rejects a pixel size of zero.
    font.setPixelSize(std::max(1, static_cast<int>(std::min(rect.width(), rect.height()))));
    font.setStyleStrategy(QFont::PreferAntialias);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(m_codepoint)));
    painter.restore();
}

QPixmap AppIcon::pixmap(int size, const QColor& color, qreal devicePixelRatio) const {
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    // Set before painting, so drawing uses logical units: size 18 at ratio 2.0 has 36 by 36 pixels
    // but is painted as 18 by 18.
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, QRectF(0, 0, size, size), color);
    return pm;
}

QIcon AppIcon::icon(int size, const QColor& color, const QColor& disabledColor) const {
    QIcon out;
    out.addPixmap(pixmap(size, color), QIcon::Normal);
    out.addPixmap(pixmap(size, color, 2.0), QIcon::Normal);
    if (disabledColor.isValid()) {
        out.addPixmap(pixmap(size, disabledColor), QIcon::Disabled);
        out.addPixmap(pixmap(size, disabledColor, 2.0), QIcon::Disabled);
    }
    return out;
}

} // namespace velmora
