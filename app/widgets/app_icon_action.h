#pragma once
// A small square icon button with a tooltip: danger colour, accent when active, muted otherwise,
// on a faint tint of its colour (the accent-soft fill when active). Without an action it is
// disabled.

#include "widgets/app_icon.h"

#include <QAbstractButton>

#include <functional>

namespace velmora {

class AppIconAction : public QAbstractButton {
    Q_OBJECT
public:
    AppIconAction(const QString& tooltip, AppIcon icon, std::function<void()> action = {},
                  bool danger = false, bool active = false, int iconSize = 18, QWidget* parent = nullptr);

    void setAction(std::function<void()> action);
    void setActive(bool active);
    void setDanger(bool danger);
    void setIcon(AppIcon icon);
    bool isActive() const { return m_active; }
    bool isDanger() const { return m_danger; }

    QColor iconColor() const;
    QColor fillColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Enter presses it as Space does (a menu button opens its list).
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppIcon m_icon;
    std::function<void()> m_action;
    bool m_danger;
    bool m_active;
    int m_iconSize;
};

} // namespace velmora
