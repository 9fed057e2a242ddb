#pragma once
// Small painted pieces in colours of the theme (or derived from them), renewed when the theme
// changes: a rounded panel to lay other views on, and a round badge (a dot, an icon, an avatar
// letter).

#include "widgets/app_icon.h"

#include <QWidget>

#include <functional>

namespace velmora {

class AppTintPanel : public QWidget {
    Q_OBJECT
public:
    using ColorSource = std::function<QColor()>;

    AppTintPanel(ColorSource fill, ColorSource border, qreal radius = 10, QWidget* parent = nullptr);

    void setColors(ColorSource fill, ColorSource border, qreal borderWidth = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorSource m_fill;
    ColorSource m_border;
    qreal m_radius;
    qreal m_borderWidth = 1;
};

// A circle of the fill colour (none: no circle) with an icon or a short text in the foreground
// colour, centred. Decorative: screen readers read the text beside it.
class AppBadge : public QWidget {
    Q_OBJECT
public:
    using ColorSource = std::function<QColor()>;

    AppBadge(ColorSource fill, ColorSource foreground, int size, QWidget* parent = nullptr);

    void setIcon(AppIcon icon, int iconSize);
    void setText(const QString& text);
    void setColors(ColorSource fill, ColorSource foreground);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorSource m_fill;
    ColorSource m_foreground;
    AppIcon m_icon;
    int m_iconSize = 0;
    QString m_text;
};

} // namespace velmora
