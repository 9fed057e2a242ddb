#pragma once
// The two palettes of the program and the few colours that stay the same in both themes.

#include <QColor>

namespace velmora {

struct AppPalette {
    QColor background;
    QColor panel;
    QColor panelAlt;
    QColor surfaceHover;
    QColor border;
    QColor outline;
    QColor textPrimary;
    QColor textSecondary;
    QColor textMuted;
    QColor accent;
    QColor accentSoft;
    QColor onAccent;
    QColor success;
    QColor warning;
    QColor danger;
    QColor info;
    QColor codeBackground;
    QColor codeText;
    QColor shadow;

    static const AppPalette& dark();
    static const AppPalette& light();
};

// Colours that do not follow the theme: code views keep their dark look and search matches keep
// their yellow marks in both themes.
namespace FixedColors {
inline QColor searchMatchText() {
    return QColor::fromRgba(0xFF241B10);
}
inline QColor searchMatchBackground() {
    return QColor::fromRgba(0xFFFFE38A);
}
inline QColor currentMatchBackground() {
    return QColor::fromRgba(0xFFFFC53D);
}
// A rule inside a code block (under its toolbar): code blocks are dark in both themes, where the
// theme's border colour is light in the light theme.
inline QColor codeDivider() {
    return QColor::fromRgba(0x1FFFFFFF);
}
// The scrim behind a modal dialog.
inline QColor modalBarrier() {
    return QColor::fromRgba(0x8A000000);
}
} // namespace FixedColors

// The colour with its alpha replaced (0..1), for tints and translucent fills.
QColor withAlpha(const QColor& color, qreal alpha);

} // namespace velmora
