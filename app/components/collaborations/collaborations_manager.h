#pragma once
// The collaborations manager: the user's collaborations and the details of one (its key, invite
// link and members), as CollaborationsManagerController holds them. The list follows every
// change in place; the details load when opened, on "Повторить" and after a removal.

#include "controllers/collaborations_manager_controller.h"
#include "widgets/app_dialog.h"
#include "widgets/app_keyed_rows.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class QPushButton;
class QStackedWidget;

namespace velmora {

class AppBadge;
class AppIconAction;
class AppLabel;
class CollaborationErrorState;
class InfoCard;

using CollaborationsManagerDependencies = CollaborationsManagerController::Dependencies;

// The list or the open collaboration as its controller has them, redrawn on each change; the
// dialogs, the toasts and the clipboard of its flows.
class CollaborationsManager : public AppDialog {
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

private:
    struct Parts; // the views made before the frame
    CollaborationsManager(CollaborationsManagerDependencies deps, ModalController<bool> modal,
                          QWidget* parent, Parts parts);
    static Parts makeParts();

    bool isShown() const { return m_modal.isOpen() && m_controller->isAvailable(); }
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

    AppBadge* m_groupIcon;
    AppIconAction* m_back;
    QWidget* m_headerActions;
    AppIconAction* m_createAction;
    AppIconAction* m_joinAction;
    QStackedWidget* m_modes;
    QStackedWidget* m_listStates;
    CollaborationErrorState* m_listError;
    AppKeyedRows m_rows;
    QStackedWidget* m_detailsStates;
    CollaborationErrorState* m_detailsErrorView;
    InfoCard* m_keyCard;
    InfoCard* m_inviteCard;
    AppLabel* m_membersCaption;
    AppKeyedRows m_members;
    QPushButton* m_danger;
    QWidget* m_footer;
    QPushButton* m_createButton;
    QPushButton* m_joinButton;
};

// Opens the manager for the controller through showAppModal, as a bottom sheet on a compact
// window and a dialog otherwise; completes when it is closed.
QCoro::Task<std::optional<bool>> showCollaborationsManager(QWidget* context,
                                                           CollaborationsManagerDependencies deps);

} // namespace velmora
