#pragma once
// The collaborations manager: the user's collaborations as the main-screen controller holds
// them, and the details of one (its key, invite link and members) fetched when it is opened.
// It creates, joins, leaves, deletes and removes members only through the controller, so the
// log source selector and the manager always agree. The list follows every notification of the
// controller in place; the details load when opened, on "Повторить" and after a removal.

#include "controllers/main_screen_controller.h"
#include "models/collaboration.h"
#include "platform/async/async.h"
#include "widgets/app_keyed_rows.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QStackedWidget;
class QScrollArea;

namespace velmora {

class ApiService;
class AppBadge;
class AppIconAction;
class AppLabel;
class CollaborationErrorState;
class CollaborationRow;
class InfoCard;
class MemberRow;

struct CollaborationsManagerDependencies {
    QPointer<MainScreenController> controller;
    // The details of a collaboration.
    ApiService* api = nullptr;
    // The service's address, for invite links.
    QString apiBaseUrl;
};

class CollaborationsManager : public QWidget, public OverlayCard {
    Q_OBJECT
public:
    static constexpr qreal heightShare = 0.82;
    static constexpr int minHeight = 360;
    static constexpr int maxHeight = 620;

    CollaborationsManager(CollaborationsManagerDependencies deps, ModalController<bool> modal,
                          QWidget* parent = nullptr);

    QSize overlaySize(const QSize& hostSize, const QSize& available) const override;

    // The flows, as the buttons run them.
    void create();
    void join();
    void leave();
    void deleteSelected();
    void removeMember(const CollaborationMember& member);
    void backToList();
    // Opens the details of a collaboration; completes when they have loaded or failed.
    QCoro::Task<> openDetails(qint64 collaborationId);

    std::optional<qint64> selectedId() const { return m_selectedId; }
    const std::optional<CollaborationDetails>& details() const { return m_details; }
    bool isDetailsLoading() const { return m_detailsLoading; }
    const std::optional<QString>& detailsError() const { return m_detailsError; }
    // "loading", "error", "empty" or "list" in list mode; "loading", "error", "none" or
    // "details" in details mode.
    QString bodyState() const;

    QString title() const;
    QList<CollaborationRow*> rows() const;
    QList<MemberRow*> memberRows() const;
    InfoCard* keyCard() const { return m_keyCard; }
    InfoCard* inviteCard() const { return m_inviteCard; }
    AppLabel* membersCaption() const { return m_membersCaption; }
    QPushButton* dangerButton() const { return m_danger; }
    CollaborationErrorState* listError() const { return m_listError; }
    CollaborationErrorState* detailsErrorView() const { return m_detailsErrorView; }
    AppIconAction* backButton() const { return m_back; }
    AppIconAction* createAction() const { return m_createAction; }
    AppIconAction* joinAction() const { return m_joinAction; }
    AppIconAction* closeAction() const { return m_close; }
    QPushButton* createButton() const { return m_createButton; }
    QPushButton* joinButton() const { return m_joinButton; }
    QScrollArea* listArea() const { return m_listScroll; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isShown() const { return m_modal.isOpen() && m_deps.controller; }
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

    CollaborationsManagerDependencies m_deps;
    ModalController<bool> m_modal;

    std::optional<qint64> m_selectedId;
    std::optional<CollaborationDetails> m_details;
    bool m_detailsLoading = false;
    std::optional<QString> m_detailsError;
    quint64 m_detailsRequest = 0;

    AppBadge* m_groupIcon = nullptr;
    AppIconAction* m_back = nullptr;
    AppLabel* m_title = nullptr;
    AppIconAction* m_createAction = nullptr;
    AppIconAction* m_joinAction = nullptr;
    AppIconAction* m_close = nullptr;
    QStackedWidget* m_modes = nullptr;
    QStackedWidget* m_listStates = nullptr;
    CollaborationErrorState* m_listError = nullptr;
    QScrollArea* m_listScroll = nullptr;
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
