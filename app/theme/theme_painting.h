#pragma once
// Painting of box decorations: the fill, the border and soft shadows. Shadows come from a small
// cache of blurred nine-patches, so a panel with a shadow costs a few image blits per paint.

#include "theme/theme_context.h"

#include <QMargins>
#include <QRectF>

class QPainter;

namespace velmora {

// How far the decoration's shadows reach beyond its rectangle on each side.
QMargins shadowExtent(const AppShadows& shadows);

void paintShadows(QPainter& painter, const QRectF& rect, qreal radius, const AppShadows& shadows);
void paintBoxDecoration(QPainter& painter, const QRectF& rect, const BoxDecoration& decoration);

} // namespace velmora
