#pragma once
// The application style sheet of a theme.

#include "theme/app_palette.h"

#include <QString>

namespace velmora {

QString buildStyleSheet(bool dark, const AppPalette& palette);

// A colour in style-sheet form, alpha included.
QString cssColor(const QColor& color);

} // namespace velmora
