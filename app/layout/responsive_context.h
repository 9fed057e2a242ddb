#pragma once
// Layout tests of the application's view: every screen and dialog adapts to narrow windows by
// these thresholds (logical pixels).

#include <QMargins>
#include <QSize>

class QWidget;

namespace velmora {

class ResponsiveContext {
public:
    static constexpr int mobileBelow = 1024;
    static constexpr int compactBelow = 720;

    explicit ResponsiveContext(QSize screenSize) : m_size(screenSize) {}
    // The size of the window that shows the view.
    static ResponsiveContext of(const QWidget* view);

    QSize screenSize() const { return m_size; }
    int screenWidth() const { return m_size.width(); }
    int screenHeight() const { return m_size.height(); }
    bool isMobileLayout() const { return screenWidth() < mobileBelow; }
    bool isCompactLayout() const { return screenWidth() < compactBelow; }

    // On a compact layout a dialog spans the window less 24, whatever width it asked for.
    int dialogMaxWidth(int wanted) const { return isCompactLayout() ? screenWidth() - 24 : wanted; }
    QMargins dialogInsets() const {
        return isCompactLayout() ? QMargins(12, 12, 12, 12) : QMargins(40, 24, 40, 24);
    }

private:
    QSize m_size;
};

} // namespace velmora
