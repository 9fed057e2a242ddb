#include "widgets/app_button_style.h"

#include <QPushButton>
#include <QStyle>

namespace velmora {

namespace {

const char* kindName(AppButtonStyle::Kind kind) {
    switch (kind) {
    case AppButtonStyle::Kind::primary:
        return "primary";
    case AppButtonStyle::Kind::secondary:
        return "secondary";
    case AppButtonStyle::Kind::ghost:
        return "ghost";
    case AppButtonStyle::Kind::filled:
        return "filled";
    case AppButtonStyle::Kind::text:
        return "text";
    case AppButtonStyle::Kind::outlined:
        break;
    }
    return "outlined";
}

} // namespace

void AppButtonStyle::apply(QAbstractButton* button, Kind kind) {
    button->setProperty("buttonStyle", QString::fromLatin1(kindName(kind)));
    button->setCursor(Qt::PointingHandCursor);
    // The style sheet matches on the property: polish again so the new one takes effect.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

QPushButton* AppButtonStyle::make(const QString& text, Kind kind, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    apply(button, kind);
    return button;
}

} // namespace velmora
