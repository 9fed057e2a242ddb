#include "plugins/qt_display_list.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmora::runner {

QCoro::Task<std::vector<plugins::DisplayInfo>> QtDisplayList::displays() {
    std::vector<plugins::DisplayInfo> out;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect whole = screen->geometry();
        QRect visible = screen->availableGeometry();
        // A screen that does not tell its free area counts as wholly free, from the origin.
        if (visible.isEmpty()) {
            visible = QRect(QPoint(0, 0), whole.size());
        }
        out.push_back({whole, visible, screen->devicePixelRatio()});
    }
    co_return out;
}

} // namespace velmora::runner
