#pragma once
// A selectable list row: leading view, a one-line title over a one-line muted subtitle, trailing
// view and a menu of actions; the accent-soft fill when selected, a hover fill otherwise.

#include "widgets/app_action_menu.h"

#include <QMargins>
#include <QWidget>

#include <functional>

namespace velmora {

class AppLabel;

class AppItemTile : public QWidget {
    Q_OBJECT
public:
    AppItemTile(const QString& title, const QString& subtitle, QWidget* leading = nullptr,
                QWidget* trailing = nullptr, bool selected = false, bool struck = false,
                bool monospace = false, std::function<void()> onTap = {}, QList<AppAction> actions = {},
                QMargins margin = {}, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // What a tap does, for the keyboard and for assistive technology; false when a tap does nothing.
    bool press();
    bool isPressable() const { return bool(m_onTap); }
    AppLabel* titleLabel() const { return m_title; }
    AppLabel* subtitleLabel() const { return m_subtitle; }
    AppActionMenu* menu() const { return m_menu; }
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AppLabel* m_title = nullptr;
    AppLabel* m_subtitle = nullptr;
    AppActionMenu* m_menu = nullptr;
    std::function<void()> m_onTap;
    QMargins m_margin;
    bool m_selected;
    bool m_pressed = false;
};

} // namespace velmora
