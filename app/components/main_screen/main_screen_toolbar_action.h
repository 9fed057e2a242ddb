#pragma once
// The square action of the top bar and of the logs toolbar: 40 px, rounded, a 20 px icon. Without
// an action it is disabled and its icon muted; highlighted, it has the accent-soft fill and an
// accent border. The tooltip is also what a screen reader announces.

#include "widgets/app_icon.h"

#include <QAbstractButton>

#include <functional>

namespace velmora {

class MainScreenToolbarAction : public QAbstractButton {
    Q_OBJECT
public:
    using ColorSource = std::function<QColor()>;

    MainScreenToolbarAction(AppIcon icon, ColorSource iconColor, const QString& tooltip,
                            std::function<void()> action = {}, QWidget* parent = nullptr);

    // Each setter repaints only when the value changes.
    void setIcon(AppIcon icon);
    void setIconColor(ColorSource color);
    void setTooltipText(const QString& tooltip);
    void setAction(std::function<void()> action);
    void setHighlighted(bool highlighted);

    AppIcon icon() const { return m_icon; }
    bool isHighlighted() const { return m_highlighted; }
    QColor currentIconColor() const;

    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppIcon m_icon;
    ColorSource m_iconColor;
    std::function<void()> m_action;
    bool m_highlighted = false;
};

} // namespace velmora
