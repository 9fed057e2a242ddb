#include "theme/theme_painting.h"

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <memory>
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

void drawRounded(QPainter& painter, const QRectF& box, qreal radius, RoundedShape shape) {
    if (shape == RoundedShape::path) {
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.drawPath(path);
    } else {
        painter.drawRoundedRect(box, radius, radius);
    }
}

// A rounded box drawn at its smallest, with the same pen, brush and position within a pixel as
// the box it stands for: its corners, its straight edges as tiles, and its body's colour.
struct BoxPatch {
    struct Key {
        qreal left, top, right, bottom; // the box inside the patch
        qreal radius;
        QRgba64 pen, brush;
        qreal penWidth;
        RoundedShape shape;
        QPainter::RenderHints hints;
        bool operator==(const Key&) const = default;
    };
    static constexpr int kTile = 128;
    Key key;
    int corner = 0;
    QImage corners; // 2 * corner + 1 square: the middle row and column are the straight edges
    QImage top, bottom, left, right;
    QRgb body = 0;
    // A body neither opaque nor empty would need a blend of its own: such a box is drawn whole.
    bool usable = false;
};

// One edge of the patch repeated along a tile: the middle column for the top and bottom edges,
// the middle row for the left and right ones.
QImage edgeTile(const QImage& corners, int corner, bool horizontal, bool far) {
    const int length = BoxPatch::kTile;
    QImage tile(horizontal ? length : corner, horizontal ? corner : length,
                QImage::Format_ARGB32_Premultiplied);
    const int offset = far ? corner + 1 : 0;
    for (int y = 0; y < tile.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(tile.scanLine(y));
        if (horizontal) {
            const QRgb px = reinterpret_cast<const QRgb*>(corners.constScanLine(offset + y))[corner];
            std::fill(out, out + length, px);
        } else {
            const auto* in = reinterpret_cast<const QRgb*>(corners.constScanLine(corner)) + offset;
            std::copy(in, in + corner, out);
        }
    }
    return tile;
}

std::shared_ptr<const BoxPatch> makeBoxPatch(const BoxPatch::Key& key, int corner, const QPen& pen,
                                             const QBrush& brush) {
    auto patch = std::make_shared<BoxPatch>();
    patch->key = key;
    patch->corner = corner;
    const int side = 2 * corner + 1;
    patch->corners = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    patch->corners.fill(Qt::transparent);
    {
        QPainter p(&patch->corners);
        p.setRenderHints(key.hints);
        p.setPen(pen);
        p.setBrush(brush);
        drawRounded(p, QRectF(QPointF(key.left, key.top), QPointF(key.right, key.bottom)), key.radius,
                    key.shape);
    }
    patch->body = patch->corners.pixel(corner, corner);
    patch->usable = qAlpha(patch->body) == 255 || qAlpha(patch->body) == 0;
    patch->top = edgeTile(patch->corners, corner, true, false);
    patch->bottom = edgeTile(patch->corners, corner, true, true);
    patch->left = edgeTile(patch->corners, corner, false, false);
    patch->right = edgeTile(patch->corners, corner, false, true);
    return patch;
}

std::shared_ptr<const BoxPatch> cachedBoxPatch(const BoxPatch::Key& key, int corner, const QPen& pen,
                                               const QBrush& brush) {
    // A few themes' panels and code frames at a few positions within a pixel.
    constexpr size_t kKept = 32;
    // Cards are laid out and painted on more than one thread; the patches themselves are read only.
    static QMutex lock;
    static std::vector<std::shared_ptr<const BoxPatch>> cache;
    const QMutexLocker locked(&lock);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if ((*it)->key == key) {
            std::rotate(cache.begin(), it, it + 1); // the most recent first
            return cache.front();
        }
    }
    if (cache.size() >= kKept) {
        cache.pop_back();
    }
    cache.insert(cache.begin(), makeBoxPatch(key, corner, pen, brush));
    return cache.front();
}

} // namespace

void paintRoundedBox(QPainter& painter, const QRectF& box, qreal radius, RoundedShape shape,
                     const QRectF& covered) {
    const QPen& pen = painter.pen();
    const QBrush& brush = painter.brush();
    const QTransform device = painter.deviceTransform();
    const bool penPlain = pen.style() == Qt::NoPen || (pen.style() == Qt::SolidLine && pen.widthF() > 0 &&
                                                       pen.brush().style() == Qt::SolidPattern);
    const bool brushPlain = brush.style() == Qt::NoBrush || brush.style() == Qt::SolidPattern;
    // Whole pixels of the device match whole pixels of the painter only without a scale.
    const bool unscaled = device.type() <= QTransform::TxTranslate &&
                          device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy());
    const bool plain = penPlain && brushPlain && unscaled && painter.opacity() == 1.0 &&
                       painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    const qreal half = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
    const int corner = static_cast<int>(std::ceil(std::max<qreal>(0, radius) + 2 * half)) + 4;
    // The pixels the drawing may touch, with a margin for the antialiasing.
    const int left = static_cast<int>(std::floor(box.left() - half)) - 2;
    const int top = static_cast<int>(std::floor(box.top() - half)) - 2;
    const int right = static_cast<int>(std::ceil(box.right() + half)) + 2;
    const int bottom = static_cast<int>(std::ceil(box.bottom() + half)) + 2;
    // Any box with room for its corners and a pixel between them: the part of a box that a clip
    // leaves (visiblePart) then comes from the same patch as the whole box, without a seam.
    if (!plain || right - left <= 2 * corner || bottom - top <= 2 * corner) {
        drawRounded(painter, box, radius, shape);
        return;
    }
    const int side = 2 * corner + 1;
    const BoxPatch::Key key{box.left() - left,
                            box.top() - top,
                            box.right() - (right - side),
                            box.bottom() - (bottom - side),
                            radius,
                            pen.style() == Qt::NoPen ? QRgba64() : pen.color().rgba64(),
                            brush.style() == Qt::NoBrush ? QRgba64() : brush.color().rgba64(),
                            half * 2,
                            shape,
                            painter.renderHints() & QPainter::Antialiasing};
    const std::shared_ptr<const BoxPatch> patch = cachedBoxPatch(key, corner, pen, brush);
    if (!patch->usable) {
        drawRounded(painter, box, radius, shape);
        return;
    }
    const QImage& c = patch->corners;
    painter.drawImage(QPoint(left, top), c, QRect(0, 0, corner, corner));
    painter.drawImage(QPoint(right - corner, top), c, QRect(corner + 1, 0, corner, corner));
    painter.drawImage(QPoint(left, bottom - corner), c, QRect(0, corner + 1, corner, corner));
    painter.drawImage(QPoint(right - corner, bottom - corner), c,
                      QRect(corner + 1, corner + 1, corner, corner));
    for (int x = left + corner; x < right - corner; x += BoxPatch::kTile) {
        const int w = std::min(BoxPatch::kTile, right - corner - x);
        painter.drawImage(QPoint(x, top), patch->top, QRect(0, 0, w, corner));
        painter.drawImage(QPoint(x, bottom - corner), patch->bottom, QRect(0, 0, w, corner));
    }
    for (int y = top + corner; y < bottom - corner; y += BoxPatch::kTile) {
        const int h = std::min(BoxPatch::kTile, bottom - corner - y);
        painter.drawImage(QPoint(left, y), patch->left, QRect(0, 0, corner, h));
        painter.drawImage(QPoint(right - corner, y), patch->right, QRect(0, 0, corner, h));
    }
    if (qAlpha(patch->body) == 255) {
        QRegion body(left + corner, top + corner, right - left - 2 * corner, bottom - top - 2 * corner);
        if (!covered.isEmpty()) {
            // Only the whole pixels inside it.
            const QPoint from(int(std::ceil(covered.left())), int(std::ceil(covered.top())));
            const QPoint to(int(std::floor(covered.right())), int(std::floor(covered.bottom())));
            body -= QRect(from, to - QPoint(1, 1));
        }
        for (const QRect& r : body) {
            painter.fillRect(r, QColor::fromRgb(patch->body));
        }
    }
}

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

void paintBoxDecoration(QPainter& painter, const QRectF& rect, const BoxDecoration& decoration,
                        const QRectF& covered) {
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
    paintRoundedBox(painter, inner, r, RoundedShape::roundedRect, covered);
    painter.restore();
}

} // namespace velmora
