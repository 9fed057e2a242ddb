/*
 * Builds each palette once, on the first call, and hands out a reference that stays valid, so
 * reading a colour constructs no table.
 */
#include "theme/app_palette.h"

namespace velmora {

namespace {

QColor c(QRgb argb) {
    return QColor::fromRgba(argb);
}

} // namespace

const AppPalette& AppPalette::dark() {
    // Values are matched to the fields of AppPalette by position alone: the tenth, 0xFFA5A5FF,
    // becomes accent. Reordering the fields means reordering both tables.
    static const AppPalette palette{
        c(0xFF0A0B0D), c(0xFF131417), c(0xFF191B1F), c(0xFF1D1F24), c(0xFF23252B),
        c(0xFF33363E), c(0xFFF3F4F6), c(0xFFB6BAC2), c(0xFF7F848E), c(0xFFA5A5FF),
        c(0xFF1A1B2B), c(0xFF0B0B12), c(0xFF4ADE80), c(0xFFFBBF24), c(0xFFF87171),
        c(0xFF60A5FA), c(0xFF101216), c(0xFFE6E8EE), c(0xFF000000),
    };
    return palette;
}

const AppPalette& AppPalette::light() {
    static const AppPalette palette{
        c(0xFFF6F7F9), c(0xFFFFFFFF), c(0xFFF1F3F5), c(0xFFF8F9FB), c(0xFFE5E7EB),
        c(0xFFD3D6DC), c(0xFF111318), c(0xFF565B66), c(0xFF8B909B), c(0xFF5B5BD6),
        c(0xFFEEEEFE), c(0xFFFFFFFF), c(0xFF16A34A), c(0xFFD97706), c(0xFFDC2626),
        c(0xFF2563EB), c(0xFF0E1014), c(0xFFE6E8EE), c(0xFF0F172A),
    };
    return palette;
}

QColor withAlpha(const QColor& color, qreal alpha) {
    // Changing a copy leaves the shared palette entry as it was.
    QColor out = color;
    out.setAlphaF(static_cast<float>(alpha));
    return out;
}

} // namespace velmora
