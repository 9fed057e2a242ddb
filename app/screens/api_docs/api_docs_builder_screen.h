#pragma once
// The builder section ("API Конструктор"): the projects as a drill-down (projects, collections of
// the selected project, requests of the selected collection, one request) beside a sidebar, or
// with the sidebar in a drawer below 900 pixels. It creates and owns one controller, loads the
// projects when made and disposes of the controller when it goes (leaving the section).
//
// A notification rebuilds only the parts whose state changed (header, sidebar lists, workspace),
// so the focus, the scroll positions and the text cursors of the rest survive it.

#include "components/api_docs/api_docs_item_list.h"
#include "controllers/api_docs_builder_controller.h"
#include "screens/api_docs/api_docs_builder_actions.h"
#include "screens/api_docs/api_docs_builder_state.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class FileLogger;

class ApiDocsBuilderScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowBelow = 900;

    struct Dependencies {
        ApiDocsBuilderController::Dependencies controller;
        FileLogger* logger = nullptr;
        // The groups of flows (dialogs, files, cloud, sending); an entry whose group is absent is
        // disabled. The groups act on the screen, so they usually come through setActions.
        ApiDocsBuilderActions actions;
    };

    explicit ApiDocsBuilderScreen(Dependencies deps, QWidget* parent = nullptr);
    ~ApiDocsBuilderScreen() override;

    ApiDocsBuilderController* controller() const { return m_controller; }
    const ApiDocsBuilderActions& actions() const { return m_deps.actions; }
    // Replaces the groups and re-renders the screen.
    void setActions(ApiDocsBuilderActions actions);

    // The ids of the projects that have a copy in the cloud (the sidebar marks them).
    void setCloudProjectIds(QSet<QString> ids);
    // A warning toast "<label> обязательно" while the screen is shown: the editing dialogs'
    // message for a missing required field.
    void showRequiredFieldMessage(const QString& label);

    // Runs the opening of a project, collection or request, and puts the focus on what it opened
    // (its page's first control, in view): the keyboard goes on there.
    void openWithFocus(const std::function<void()>& open);

    bool isNarrow() const;
    bool isDrawerOpen() const;
    void openDrawer();
    void closeDrawer();
    QScrollArea* workspace() const { return m_workspace; }
    // The sidebar's project list, and the open collection's request list (or none).
    ApiDocsItemList* projectList() const { return m_projectList; }
    ApiDocsItemList* requestList() const { return m_requestList; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A part of the screen and the state it shows.
    template <typename State> struct Slot {
        QVBoxLayout* layout = nullptr;
        QWidget* content = nullptr;
        std::optional<State> shown;
    };
    void render();
    // Replaces the slot's content when the state differs from the one shown; true when it did.
    template <typename State>
    bool replace(Slot<State>& slot, State state, const std::function<QWidget*()>& build);
    QWidget* buildHeader();
    QWidget* buildSidebarHeader();
    QWidget* buildProjectList();
    QWidget* buildCollectionList();
    QWidget* buildWorkspace();
    QWidget* buildRequestList();
    // The list keeps its current row and scroll under the key while it is shown, and takes them
    // back when it is built again.
    void keepSpot(ApiDocsItemList* list, const QString& key);
    std::optional<ApiRequestDefinition> requestById(const QString& id) const;
    // After the workspace opened something else: the focus goes to what was opened.
    void focusOpened();
    void placeSidebar();
    void forceRender();
    QCoro::Task<> load();

    Dependencies m_deps;
    QPointer<ApiDocsBuilderController> m_controller;
    QSet<QString> m_cloudProjectIds;
    // A part was built again: the Tab order follows the layout once the render is done.
    bool m_tabsToOrder = false;
    QStackedWidget* m_pages = nullptr;
    Slot<ApiDocsBuilderHeaderState> m_header;
    Slot<ApiDocsSidebarHeaderState> m_sidebarHeader;
    Slot<ApiDocsProjectListState> m_projects;
    Slot<ApiDocsCollectionListState> m_collections;
    Slot<ApiDocsWorkspaceState> m_workspaceSlot;
    QWidget* m_sidebar = nullptr;
    QWidget* m_sidebarHost = nullptr;
    QScrollArea* m_workspace = nullptr;
    QWidget* m_drawer = nullptr;
    QWidget* m_scrim = nullptr;
    // What the workspace shows (the level and the ids of its project, collection and request);
    // none before the first render.
    std::optional<QString> m_opened;
    bool m_focusOpened = false;
    QPointer<ApiDocsItemList> m_projectList;
    QPointer<ApiDocsItemList> m_requestList;
    // Where each list was: the project list's, and each collection's by its project's id and its
    // name, so that two projects' collections of one name each keep their own.
    struct ListSpot {
        int current = -1;
        int scroll = 0;
    };
    QHash<QString, ListSpot> m_listSpots;
};

} // namespace velmora
