/*
 * Builds fonts and style-sheet sizes from logical pixels. QFont takes pixel sizes only as
 * integers, so fractional sizes are converted to points using the primary screen's DPI.
 */
#include "theme/theme_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace velmora::AppFonts {

namespace {

qreal logicalDpi() {
    if (qGuiApp) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            return screen->logicalDotsPerInchY();
        }
    }
    // Without an application or a screen, 96 DPI makes one pixel 0.75 points.
    return 96.0;
}

void setSize(QFont& font, qreal px) {
    // Sizes within 0.01 of a whole number count as whole. At 96 DPI, 12.5 pixels become 9.375
    // points.
    if (std::abs(px - std::round(px)) < 0.01) {
        font.setPixelSize(static_cast<int>(std::lround(px)));
    } else {
        font.setPointSizeF(px * 72.0 / logicalDpi());
    }
}

} // namespace

QFont text(qreal px, QFont::Weight weight, qreal letterSpacing) {
    QFont font(textFamily());
    setSize(font, px);
    font.setWeight(weight);
    if (letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

QFont code(qreal px, QFont::Weight weight) {
    QFont font(codeFamily());
    font.setStyleHint(QFont::Monospace);
    setSize(font, px);
    font.setWeight(weight);
    return font;
}

QString cssSize(qreal px) {
    // Has to use the same test and conversion as setSize, or styled text and painted text would
    // differ in size.
    if (std::abs(px - std::round(px)) < 0.01) {
        return QString::number(std::lround(px)) + QStringLiteral("px");
    }
    return QString::number(px * 72.0 / logicalDpi(), 'f', 3) + QStringLiteral("pt");
}

bool familiesAvailable() {
    const QStringList families = QFontDatabase::families();
    return families.contains(textFamily()) && families.contains(codeFamily());
}

} // namespace velmora::AppFonts
