#pragma once
// The pop-up menu of the program: a list of actions over the window, opened by an icon button or
// by showActionMenu under any area. Entries without an action are shown disabled; danger entries
// are drawn in the danger colour; an entry may carry a muted subtitle and a check mark (a menu
// with check marks is a choice: its icons are muted, the checked one's in the accent). When no
// entry has an action the icon button is not shown at all.

#include "widgets/app_icon.h"
#include "widgets/app_icon_action.h"

#include <QList>
#include <QString>

#include <optional>

#include <functional>

namespace velmora {

struct AppAction {
    QString label{};
    AppIcon icon{};
    std::function<void()> action{}; // none: shown disabled
    bool danger = false;
    QString subtitle{};            // a muted second line; also read after the label
    std::optional<bool> checked{}; // a check mark at the right: set, or an empty ring
    QString objectName{};          // of the entry's row, for tests
    bool divider = false;          // a thin line between groups in place of an entry

    static AppAction separator() { return AppAction{.divider = true}; }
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

struct AppMenuOptions {
    QString name{};       // the layer's name for the test hook and the guard
    QString objectName{}; // of the card
    int width = 0;        // 0: as wide as the entries, at least 180
};

// Opens a pop-up list of actions under an area of a widget (above it when there is no room
// below), its right or left edge on the area's; closed runs when the list closes, before the
// chosen entry's action. False when the widget is not inside an overlay host.
bool showActionMenu(QWidget* from, const QRect& area, MenuSide side, QList<AppAction> actions,
                    std::function<void()> closed = {}, AppMenuOptions menu = {});

} // namespace velmora
