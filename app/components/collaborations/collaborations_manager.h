#pragma once
// The collaborations manager: the user's collaborations and the details of one (its key, invite
// link and members), as CollaborationsManagerController holds them. The list follows every
// change in place; the details load when opened, on "Повторить" and after a removal.

#include "controllers/collaborations_manager_controller.h"
#include "widgets/app_keyed_rows.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;
class QStackedWidget;
class QScrollArea;

namespace velmora {

class AppBadge;
class AppIconAction;
class AppLabel;
class CollaborationErrorState;
class InfoCard;

using CollaborationsManagerDependencies = CollaborationsManagerController::Dependencies;

// The list or the open collaboration as its controller has them, redrawn on each change; the
// dialogs, the toasts and the clipboard of its flows.
class CollaborationsManager : public QWidget, public OverlayCard {
    Q_OBJECT
public:
    static constexpr qreal heightShare = 0.82;
    static constexpr int minHeight = 360;
    static constexpr int maxHeight = 620;

    CollaborationsManager(CollaborationsManagerDependencies deps, ModalController<bool> modal,
                          QWidget* parent = nullptr);

    QSize overlaySize(const QSize& hostSize, const QSize& available) const override;
    CollaborationsManagerController* controller() const { return m_controller; }

    // The flows, as the buttons run them.
    void create();
    void join();
    void leave();
    void deleteSelected();
    void removeMember(const CollaborationMember& member);
    void backToList();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isShown() const { return m_modal.isOpen() && m_controller->isAvailable(); }
    QWidget* buildHeader();
    QWidget* buildFooter();
    QWidget* buildListPage();
    QWidget* buildDetailsPage();
    void render();
    void renderList();
    void renderDetails();
    void copy(const QString& text, const QString& toast);
    static QCoro::Task<> runCreate(QPointer<CollaborationsManager> self);
    static QCoro::Task<> runJoin(QPointer<CollaborationsManager> self);
    static QCoro::Task<> runLeaveOrDelete(QPointer<CollaborationsManager> self, bool remove);
    static QCoro::Task<> runRemoveMember(QPointer<CollaborationsManager> self, CollaborationMember member);

    CollaborationsManagerController* m_controller;
    ModalController<bool> m_modal;

    AppBadge* m_groupIcon = nullptr;
    AppIconAction* m_back = nullptr;
    AppLabel* m_title = nullptr;
    AppIconAction* m_createAction = nullptr;
    AppIconAction* m_joinAction = nullptr;
    AppIconAction* m_close = nullptr;
    QStackedWidget* m_modes = nullptr;
    QStackedWidget* m_listStates = nullptr;
    CollaborationErrorState* m_listError = nullptr;
    std::optional<AppKeyedRows> m_rows;
    QStackedWidget* m_detailsStates = nullptr;
    CollaborationErrorState* m_detailsErrorView = nullptr;
    InfoCard* m_keyCard = nullptr;
    InfoCard* m_inviteCard = nullptr;
    AppLabel* m_membersCaption = nullptr;
    std::optional<AppKeyedRows> m_members;
    QPushButton* m_danger = nullptr;
    QWidget* m_footer = nullptr;
    QPushButton* m_createButton = nullptr;
    QPushButton* m_joinButton = nullptr;
};

// Opens the manager for the controller through showAppModal; completes when it is closed.
QCoro::Task<std::optional<bool>> showCollaborationsManager(QWidget* context,
                                                           CollaborationsManagerDependencies deps);

} // namespace velmora
