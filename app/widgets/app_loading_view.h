#pragma once
// What a page or a part of a dialog shows while its content loads: a turning ring in the middle,
// in the accent colour (or another colour of the theme), renewed when the theme changes. The
// ring is announced as "Загрузка".

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>

namespace velmora {

class AppProgressRing;

class AppLoadingView : public QWidget {
    Q_OBJECT
public:
    using ColorSource = std::function<QColor()>;

    explicit AppLoadingView(int ringSize = 28, QWidget* parent = nullptr);

    // The room around the ring; the layout's default until set.
    void setPadding(const QMargins& padding);
    void setRingColor(ColorSource color);
    AppProgressRing* ring() const { return m_ring; }

private:
    void recolor();

    AppProgressRing* m_ring;
    ColorSource m_color;
};

} // namespace velmora
