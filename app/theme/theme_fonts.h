#pragma once
// The type of the program: "Inter" for themed text, "Fira Code" for code, with the text styles
// of the theme. Sizes are logical pixels, fractional ones included.

#include <QFont>
#include <QString>

namespace velmora::AppFonts {

inline QString textFamily() {
    return QStringLiteral("Inter");
}
inline QString codeFamily() {
    return QStringLiteral("Fira Code");
}

QFont text(qreal px, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0);
QFont code(qreal px, QFont::Weight weight = QFont::Normal);

// The theme's text styles.
inline QFont pageHeading() {
    return text(26, QFont::DemiBold, -0.8);
}
inline QFont largeTitle() {
    return text(18, QFont::DemiBold, -0.3);
}
inline QFont mediumTitle() {
    return text(15, QFont::DemiBold);
}
inline QFont body() {
    return text(14);
}
inline QFont smallBody() {
    return text(12.5);
}
inline QFont label() {
    return text(13.5, QFont::DemiBold);
}
inline QFont dialogTitle() {
    return text(17, QFont::DemiBold);
}

// A style-sheet font size for a logical pixel size (fractional sizes go through points).
QString cssSize(qreal px);

// True when both families are known to the font database (the Debian font packages).
bool familiesAvailable();

} // namespace velmora::AppFonts
