#include "theme/theme_painting.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace velmora {

namespace {

// The blur radius of a shadow spreads it by about this many pixels.
int spread(qreal blur) {
    return static_cast<int>(std::ceil(blur));
}

// One pass of a box blur over an 8-bit alpha image, along rows or columns.
void boxBlur(QImage& image, int radius, bool horizontal) {
    if (radius <= 0) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    std::vector<int> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar& { return horizontal ? image.scanLine(l)[i] : image.scanLine(i)[l]; };
        for (int i = 0; i < length; ++i) {
            line[static_cast<size_t>(i)] = at(i);
        }
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += (i >= 0 && i < length) ? line[static_cast<size_t>(i)] : 0;
        }
        for (int i = 0; i < length; ++i) {
            at(i) = static_cast<uchar>(sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum -= (out >= 0) ? line[static_cast<size_t>(out)] : 0;
            sum += (in < length) ? line[static_cast<size_t>(in)] : 0;
        }
    }
}

// A blurred rounded square whose middle row and column can be stretched: corners of
// (pad + radius) pixels, one pixel of body between them.
QImage shadowPatch(int radius, qreal blur, const QColor& color) {
    const int pad = spread(blur);
    const int side = 2 * (pad + radius) + 1;
    QImage mask(side, side, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(pad, pad, side - 2 * pad, side - 2 * pad), radius, radius);
    }
    // Three box passes approximate a Gaussian of sigma = blur / 2.
    const int boxRadius = std::max(1, static_cast<int>(std::lround(blur / 2.0 * 0.9)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(mask, boxRadius, true);
        boxBlur(mask, boxRadius, false);
    }
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(0, 0, mask);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

const QImage& cachedPatch(int radius, qreal blur, const QColor& color) {
    static QCache<QString, QImage> cache(64);
    const QString key = QString::number(radius) + QLatin1Char('/') + QString::number(blur) +
                        QLatin1Char('/') + QString::number(color.rgba(), 16);
    if (QImage* hit = cache.object(key)) {
        return *hit;
    }
    auto* image = new QImage(shadowPatch(radius, blur, color));
    cache.insert(key, image);
    return *cache.object(key);
}

void drawNinePatch(QPainter& painter, const QImage& patch, const QRectF& target, int corner) {
    const int s = patch.width();
    const qreal midW = target.width() - 2 * corner;
    const qreal midH = target.height() - 2 * corner;
    if (midW < 0 || midH < 0) {
        painter.drawImage(target, patch);
        return;
    }
    const qreal xs[] = {target.left(), target.left() + corner, target.right() - corner};
    const qreal ys[] = {target.top(), target.top() + corner, target.bottom() - corner};
    const qreal ws[] = {qreal(corner), midW, qreal(corner)};
    const qreal hs[] = {qreal(corner), midH, qreal(corner)};
    const int sx[] = {0, corner, corner + 1};
    const int sw[] = {corner, 1, s - corner - 1};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            painter.drawImage(QRectF(xs[col], ys[row], ws[col], hs[row]), patch,
                              QRectF(sx[col], sx[row], sw[col], sw[row]));
        }
    }
}

} // namespace

QMargins shadowExtent(const AppShadows& shadows) {
    QMargins out;
    for (const auto& s : shadows) {
        const int pad = spread(s.blur);
        out.setLeft(std::max(out.left(), pad - static_cast<int>(std::floor(s.offset.x()))));
        out.setRight(std::max(out.right(), pad + static_cast<int>(std::ceil(s.offset.x()))));
        out.setTop(std::max(out.top(), pad - static_cast<int>(std::floor(s.offset.y()))));
        out.setBottom(std::max(out.bottom(), pad + static_cast<int>(std::ceil(s.offset.y()))));
    }
    return out;
}

void paintShadows(QPainter& painter, const QRectF& rect, qreal radius, const AppShadows& shadows) {
    const int r = static_cast<int>(std::lround(radius));
    for (const auto& s : shadows) {
        if (s.color.alpha() == 0) {
            continue;
        }
        const int pad = spread(s.blur);
        const QImage& patch = cachedPatch(r, s.blur, s.color);
        const QRectF target = rect.translated(s.offset).adjusted(-pad, -pad, pad, pad);
        drawNinePatch(painter, patch, target, pad + r);
    }
}

void paintBoxDecoration(QPainter& painter, const QRectF& rect, const BoxDecoration& decoration) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadows(painter, rect, decoration.radius, decoration.shadows);
    const qreal half = decoration.borderWidth / 2.0;
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    painter.setPen(decoration.borderWidth > 0 && decoration.borderColor.alpha() > 0
                       ? QPen(decoration.borderColor, decoration.borderWidth)
                       : QPen(Qt::NoPen));
    painter.setBrush(decoration.color);
    const qreal r = std::max<qreal>(0, decoration.radius - half);
    painter.drawRoundedRect(inner, r, r);
    painter.restore();
}

} // namespace velmora
