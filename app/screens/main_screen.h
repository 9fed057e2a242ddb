#pragma once
// The signed-in view: the top bar, the three sections and, for Logs, the heading, toolbar, find
// panel and message list. It creates and owns one MainScreenController for its whole life, checks
// the session after its first frame and on every return of the application, and logs out.
//
// Every controller notification updates only what changed in the views, so the focus, the
// cursor of a field and the scroll position survive it.

#include "components/update/update_modal.h"
#include "controllers/main_screen_controller.h"
#include "platform/async/async.h"
#include "platform/time/ui_timers.h"
#include "widgets/app_focus.h"
#include "widgets/toast_center.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QShortcut;
class QStackedWidget;

namespace velmora {

class ApiService;
class FileLogger;
class MainScreenEmptyLogsState;
class MainScreenLogsHeading;
class MainScreenLogsToolbar;
class MainScreenLogsView;
class MainScreenQueryDebounce;
class MainScreenSearchOverlay;
class MainScreenSourceSelector;
class MainScreenTopBar;

namespace plugins {
class UrlOpener;
}

class MainScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // What the screen's controller is made with.
        MainScreenController::Dependencies controller;
        // Logout on this device and on all devices.
        ApiService* api = nullptr;
        plugins::UrlOpener* urlOpener = nullptr;
        std::function<QString()> docsUrl;
        // The page that replaces this one when the session ends.
        std::function<QWidget*()> loginScreen;
        // The content of the builder and mock-server sections, made each time their section is
        // shown. Required; asked only for those two sections.
        std::function<QWidget*(MainSection)> sectionPage;
        FileLogger* logger = nullptr;
        // What the update dialog is opened with. Required.
        std::function<UpdateDialogDependencies()> updateDialog;
        // The waits of the toolbar's fields and of the find panel.
        UiTimers* timers = &UiTimers::system();
    };

    explicit MainScreen(Dependencies deps, QWidget* parent = nullptr);
    ~MainScreen() override;

    MainScreenController* controller() const { return m_controller; }
    MainScreenTopBar* topBar() const { return m_topBar; }
    MainScreenLogsToolbar* logsToolbar() const { return m_toolbar; }
    MainScreenLogsHeading* logsHeading() const { return m_heading; }
    MainScreenSourceSelector* sourceSelector() const { return m_selector; }
    MainScreenSearchOverlay* searchOverlay() const { return m_overlay; }
    MainScreenLogsView* logsList() const { return m_list; }
    // Shown instead of the list while the active source has no messages.
    MainScreenEmptyLogsState* emptyLogsState() const { return m_empty; }
    // The content shown for the current section.
    QWidget* sectionContent() const;

    // The operations the top bar, the toolbar and the shortcuts run.
    QCoro::Task<> checkAuthAndRedirect();
    QCoro::Task<> logout();
    QCoro::Task<> logoutAll();
    void openSearchPanel();
    void closeSearchPanel();
    void goToNextMatch();
    void goToPreviousMatch();
    void focusModuleFilter();
    void copyAllMessages();
    QCoro::Task<> clearAllMessages();
    QCoro::Task<> showKeyModal();
    QCoro::Task<> showSessionsModal();
    QCoro::Task<> showConnectionStatusModal();
    QCoro::Task<> openUpdateModal(std::optional<UpdateCheckResult> initialResult);
    QCoro::Task<> openDocs();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildContent();
    QWidget* buildLogsPage();
    void buildShortcuts();
    void handleControllerChanged();
    void showSection(MainSection section);
    QCoro::Task<> initData();
    QCoro::Task<> runAutoUpdateCheck();
    void redirectToLogin();
    void dismissTransientRoutes();
    void replaceWithLogin();
    QCoro::Task<> logoutFlow(bool allDevices);
    void toast(const QString& text, ToastType type);

    Dependencies m_deps;
    // Escape gives the focus back to the control that had it before the field was reached by
    // its key (the find panel: a moment after it closed); without one, to the message list.
    void leaveField(FocusSpot& opener, const QWidget* field = nullptr);
    FocusSpot m_findOpener;
    FocusSpot m_filterOpener;
    UiDelay m_refocus{*m_deps.timers, [this] { leaveField(m_findOpener); }};
    MainScreenController* m_controller = nullptr;
    MainScreenQueryDebounce* m_debounce = nullptr;
    QStackedWidget* m_loading = nullptr;
    MainScreenTopBar* m_topBar = nullptr;
    QStackedWidget* m_sections = nullptr;
    QWidget* m_logsPage = nullptr;
    QPointer<QWidget> m_otherSection;
    MainScreenLogsHeading* m_heading = nullptr;
    MainScreenSourceSelector* m_selector = nullptr;
    MainScreenLogsToolbar* m_toolbar = nullptr;
    MainScreenLogsView* m_list = nullptr;
    MainScreenEmptyLogsState* m_empty = nullptr;
    MainScreenSearchOverlay* m_overlay = nullptr;
    QShortcut* m_nextShortcut = nullptr;
    QShortcut* m_previousShortcut = nullptr;
    std::optional<MainSection> m_shownSection;
    Qt::ApplicationState m_appState;
    bool m_firstFrameSeen = false;
    // Set once the way back to the login screen has been taken: nothing takes it twice.
    bool m_sessionEnded = false;
    async::LifeGuard m_life;
};

} // namespace velmora
