/*
 * Measures the top-level window, not the view itself; a null view gives QSize(), whose width of -1
 * counts as compact.
 */
#include "layout/responsive_context.h"

#include <QWidget>

namespace velmora {

ResponsiveContext ResponsiveContext::of(const QWidget* view) {
    if (!view) {
        return ResponsiveContext(QSize());
    }
    return ResponsiveContext(view->window()->size());
}

} // namespace velmora
