#pragma once
// Button styles that views put on their own buttons: the kit's compact primary (filled in the
// accent), secondary (outlined), ghost (text only) and danger (primary's shape filled in the
// danger colour), and the theme's filled, outlined and text buttons. Colours come from the
// theme, so they follow theme changes.

#include "widgets/app_icon.h"

#include <QColor>

#include <functional>

class QAbstractButton;
class QPushButton;
class QString;
class QWidget;

namespace velmora {

class AppButtonStyle {
public:
    enum class Kind { primary, secondary, ghost, danger, filled, outlined, text };

    static void primary(QAbstractButton* button) { apply(button, Kind::primary); }
    static void secondary(QAbstractButton* button) { apply(button, Kind::secondary); }
    static void ghost(QAbstractButton* button) { apply(button, Kind::ghost); }
    static void apply(QAbstractButton* button, Kind kind);

    // The secondary (outlined) shape with its label and border in a colour of the theme; the
    // border at the given opacity. Renewed with the theme.
    static void outlinedIn(QAbstractButton* button, std::function<QColor()> colour, qreal borderAlpha = 1);

    // The button's icon in a colour of the theme, drawn again when the theme changes.
    static void themedIcon(QAbstractButton* button, AppIcon icon, int size, std::function<QColor()> colour);

    // A new push button of the kind.
    static QPushButton* make(const QString& text, Kind kind, QWidget* parent = nullptr);
};

} // namespace velmora
