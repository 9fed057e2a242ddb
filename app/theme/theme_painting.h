#pragma once
// Painting of box decorations: the fill, the border and soft shadows. Shadows come from a small
// cache of blurred nine-patches, so a panel with a shadow costs a few image blits per paint; a
// large rounded box is drawn from a cached nine-patch of its corners and edges as well.

#include "theme/theme_context.h"

#include <QMargins>
#include <QRectF>

class QPainter;

namespace velmora {

// How far the decoration's shadows reach beyond its rectangle on each side.
QMargins shadowExtent(const AppShadows& shadows);

void paintShadows(QPainter& painter, const QRectF& rect, qreal radius, const AppShadows& shadows);
// covered: a part of the box that the caller paints over opaquely afterwards, whose fill may
// be left out.
void paintBoxDecoration(QPainter& painter, const QRectF& rect, const BoxDecoration& decoration,
                        const QRectF& covered = {});

// What the painter draws for a rounded rectangle with the pen and brush it holds (the box is the
// outline's centre line): a QPainterPath's rounded rectangle with asPath, else drawRoundedRect.
// Large boxes on an unscaled painter come from a cached nine-patch of the same drawing: the
// antialiased outline of a big box costs far more than its corners and a plain fill.
enum class RoundedShape { roundedRect, path };
void paintRoundedBox(QPainter& painter, const QRectF& box, qreal radius,
                     RoundedShape shape = RoundedShape::roundedRect, const QRectF& covered = {});

} // namespace velmora
