#pragma once
// The route list of the mock server: ungrouped routes, then each group with its routes, and
// every action on routes and groups. It keeps nothing of its own: it is redrawn from the
// controller's project whenever what it shows has changed.

#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace velmora {

class AppLabel;
class AppSidebar;
class FakerController;

class FakerSidebar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(std::optional<QString>)> onAddRoute;
        std::function<void()> onRouteSelected;
    };
    FakerSidebar(FakerController* controller, Actions actions, QWidget* parent = nullptr);

    // Redraws when the routes, groups or selection differ from what is shown.
    void refresh();
    // In the narrow layout the list fills the width.
    void setFill(bool fill);
    void addGroup();
    void renameGroup(const QString& groupId);
    void deleteGroup(const QString& groupId);

private:
    QString signature() const;
    QWidget* buildList();

    FakerController* m_controller;
    Actions m_actions;
    AppSidebar* m_panel = nullptr;
    AppLabel* m_subtitle = nullptr;
    QScrollArea* m_scroll = nullptr;
    QString m_shown;
};

} // namespace velmora
