#pragma once
// The builder section ("API Конструктор"): the projects as a drill-down (projects, collections of
// the selected project, requests of the selected collection, one request) beside a sidebar, or
// with the sidebar in a drawer below 900 pixels. It creates and owns one controller, loads the
// projects when made and disposes of the controller when it goes (leaving the section).
//
// A notification rebuilds only the parts whose state changed (header, sidebar lists, workspace),
// so the focus, the scroll positions and the text cursors of the rest survive it.

#include "controllers/api_docs_builder_controller.h"
#include "screens/api_docs/api_docs_builder_actions.h"
#include "screens/api_docs/api_docs_builder_state.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class AppItemTile;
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

    bool isNarrow() const;
    bool isDrawerOpen() const;
    void openDrawer();
    void closeDrawer();
    QScrollArea* workspace() const { return m_workspace; }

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
    // The project rows of the list in `box` from the next one not made yet up to `upTo`; the rest
    // once the window has drawn these.
    void addProjectTiles(QWidget* box, qsizetype upTo);
    QWidget* buildCollectionList();
    QWidget* buildWorkspace();
    QWidget* buildRequestList();
    // The rows of `requests` from `from` up to `to` in the request list `box`, and below them a
    // button that shows the next page while some are left.
    void addRequestTiles(QWidget* box, const QList<ApiRequestDefinition>& requests, qsizetype from,
                         qsizetype to);
    void placeSidebar();
    void forceRender();
    QCoro::Task<> load();

    Dependencies m_deps;
    QPointer<ApiDocsBuilderController> m_controller;
    QSet<QString> m_cloudProjectIds;
    // A part was built again: the Tab order follows the layout once the render is done.
    bool m_tabsToOrder = false;
    // While a part is built again: its old content held the focus, which goes to the stand-in.
    bool m_focusToFindAgain = false;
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
    QList<QPointer<AppItemTile>> m_projectTiles;
    // A project row's least height: how many rows fill a screen.
    static constexpr int kProjectRowHeight = 48;
    // The requests of a collection shown at first, and how many more each "show more" adds; how
    // many the list of which project and collection shows.
    static constexpr qsizetype kRequestPage = 100;
    qsizetype m_requestRowsShown = kRequestPage;
    QString m_requestRowsFor;
};

} // namespace velmora
