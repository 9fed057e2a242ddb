#pragma once
// The route list of the mock server: ungrouped routes, then each group with its routes, and
// every action on routes and groups. It is redrawn from its state only when that differs from
// the one shown, so an edit elsewhere in the project keeps its focus and scroll.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace velmora {

class AppLabel;
class AppSidebar;
class FakerController;

// What the list shows: the selection and, of each route, what its tile shows.
struct FakerSidebarState {
    struct Route {
        QString id;
        QString method;
        QString path;
        QString name;
        bool enabled = true;
        bool operator==(const Route&) const = default;
    };
    struct Group {
        QString id;
        QString name;
        QList<Route> routes;
        bool operator==(const Group&) const = default;
    };
    std::optional<QString> selectedRouteId;
    QList<Route> ungrouped;
    QList<Group> groups;

    bool operator==(const FakerSidebarState&) const = default;
    static FakerSidebarState of(const FakerController& controller);
};

class FakerSidebar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(std::optional<QString>)> onAddRoute;
        std::function<void()> onRouteSelected;
    };
    FakerSidebar(FakerController* controller, Actions actions, QWidget* parent = nullptr);

    // Redraws when the routes, groups or selection differ from what is shown.
    void setState(const FakerSidebarState& state);
    // In the narrow layout the list fills the width.
    void setFill(bool fill);
    void addGroup();
    void renameGroup(const QString& groupId);
    void deleteGroup(const QString& groupId);

private:
    void rebuild();
    QWidget* buildList();

    FakerController* m_controller;
    Actions m_actions;
    AppSidebar* m_panel = nullptr;
    AppLabel* m_subtitle = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::optional<FakerSidebarState> m_state;
};

} // namespace velmora
