#include "widgets/app_combo_box.h"

#include "theme/app_palette.h"
#include "theme/theme_context.h"
#include "widgets/app_icon.h"

#include <QPainter>

namespace velmora {

AppComboBox::AppComboBox(QWidget* parent) : QComboBox(parent) {
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

QRect AppComboBox::arrowRect() const {
    return {width() - arrowSize - 14, (height() - arrowSize) / 2, arrowSize, arrowSize};
}

void AppComboBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    // Disabled: the colour of the kit's disabled button text.
    const QColor color =
        isEnabled() ? AppThemeContext::appTextMuted() : withAlpha(AppThemeContext::appTextPrimary(), 0.38);
    AppIcons::expandMore.paint(painter, arrowRect(), color);
}

} // namespace velmora
