#pragma once
// An icon button that opens a pop-up list of actions over the window. Entries without an action
// are shown disabled; danger entries are drawn in the danger colour. When no entry has an action
// the button is not shown at all.

#include "widgets/app_icon.h"
#include "widgets/app_icon_action.h"

#include <QList>
#include <QString>

#include <functional>

namespace velmora {

struct AppAction {
    QString label;
    AppIcon icon;
    std::function<void()> action; // none: shown disabled
    bool danger = false;
};

class AppActionMenu : public AppIconAction {
    Q_OBJECT
public:
    AppActionMenu(QList<AppAction> actions, const QString& tooltip, AppIcon icon, QWidget* parent = nullptr);

    void setActions(QList<AppAction> actions);
    const QList<AppAction>& actions() const { return m_actions; }
    bool hasEnabledEntry() const;

    // Opens the list (what a click does).
    void open();
    bool isOpen() const { return m_open; }

    QSize sizeHint() const override;

private:
    QList<AppAction> m_actions;
    bool m_open = false;
};

enum class MenuSide { alignRight, alignLeft };

// Opens a pop-up list of actions under an area of a widget (above it when there is no room
// below), its right or left edge on the area's; closed runs when the list closes, before the
// chosen entry's action. False when the widget is not inside an overlay host.
bool showActionMenu(QWidget* from, const QRect& area, MenuSide side, QList<AppAction> actions,
                    std::function<void()> closed = {});

} // namespace velmora
