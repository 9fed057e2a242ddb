/*
 * Builds the collaborations dialog and redraws it from its controller's state. The views are
 * created first, without the dialog; the constructor hands them to AppDialog, keeps pointers to
 * them and wires their buttons. After that the controller's changed signal leads to render, which
 * chooses between list and details mode and refreshes the pages of both. Input goes the other way,
 * from buttons and rows into controller calls or the dialog's own actions. Rows are matched by key
 * between renders, so the keys decide whether a row is refreshed or built anew.
 */
#include "components/collaborations/collaborations_manager.h"

#include "components/collaborations/collaboration_views.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_adaptive_modal.h"
#include "widgets/app_button_style.h"
#include "widgets/app_empty_state.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"
#include "widgets/app_loading_view.h"
#include "widgets/app_painted.h"
#include "widgets/app_progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// Indexes into the list stack, which numbers its pages in the order they are added. A page added
// or moved in makeParts needs the same change here, or render shows the wrong view.
enum ListPage { listLoadingPage = 0, listErrorPage = 1, listEmptyPage = 2, listRowsPage = 3 };
// Indexes into the details stack, bound to the order of addWidget calls in makeParts in the same
// way. The none page is a blank widget for the time when no collaboration is open.
enum DetailsPage { detailsLoadingPage = 0, detailsErrorPage = 1, detailsNonePage = 2, detailsShownPage = 3 };

const QString kTitle = QStringLiteral("Коллаборации");
const QString kErrorTitle = QStringLiteral("Не удалось загрузить коллаборации");

// A scrolling column on the panel; the column's layout is returned through the out parameter.
QScrollArea* scrollingColumn(QVBoxLayout*& column, const QString& name) {
    // The area is returned without a parent; the stack it is added to takes ownership.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is as wide as the viewport and may be narrower than its own hint, so there is
    // nothing to scroll sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    // The column takes the area's width; a long name is cut, never pushes the rows wider.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column = new QVBoxLayout(content);
    column->setContentsMargins(18, 14, 18, 18);
    column->setSpacing(10);
    // Takes up the spare height so that a short column stays at the top. Whatever is added later
    // has to be inserted before this item.
    column->addStretch(1);
    // The layout is already in place here, as QScrollArea asks for a widget that has its layout
    // before it is set.
    scroll->setWidget(content);
    // setWidget turns on the content's background fill, so both fills are switched off after it.
    // Done earlier, the content would be painted over the panel's colour again.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

// Views side by side, 8 px apart, without margins of their own: the header's leading and trailing
// groups.
QWidget* headerGroup(std::initializer_list<QWidget*> views) {
    // Adding the views to the row makes them children of the group, so they live and hide together
    // with it.
    auto* group = new QWidget;
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget* view : views) {
        row->addWidget(view);
    }
    return group;
}

} // namespace

// Carries the views from makeParts to the constructor, since AppDialog needs the body and header
// groups before the manager's own members exist. The pointers do not own anything; the widgets
// belong to their Qt parents once they are placed.
struct CollaborationsManager::Parts {
    QWidget* leading;
    AppIconAction* back;
    AppBadge* groupIcon;
    QWidget* trailing;
    AppIconAction* createAction;
    AppIconAction* joinAction;
    QWidget* body;
    QStackedWidget* modes;
    QStackedWidget* listStates;
    CollaborationErrorState* listError;
    QVBoxLayout* rows;
    QStackedWidget* detailsStates;
    CollaborationErrorState* detailsError;
    InfoCard* keyCard;
    InfoCard* inviteCard;
    AppLabel* membersCaption;
    QVBoxLayout* members;
    QPushButton* danger;
    QWidget* footer;
    QPushButton* createButton;
    QPushButton* joinButton;
};

// Runs before the dialog is constructed, so nothing in it may use the dialog. That is why the
// actions and retry callbacks are left out or empty here and connected in the constructor.
CollaborationsManager::Parts CollaborationsManager::makeParts() {
    Parts parts{};
    // The header's own views: the back arrow or the group icon before the title, the create and
    // join actions before the close button.
    parts.back = new AppIconAction(QStringLiteral("Назад"), AppIcons::arrowBack);
    parts.back->setObjectName(QStringLiteral("managerBack"));
    parts.groupIcon = new AppBadge({}, &AppThemeContext::appAccent, 26);
    parts.groupIcon->setIcon(AppIcons::group, 24);
    parts.leading = headerGroup({parts.back, parts.groupIcon});
    parts.createAction = new AppIconAction(QStringLiteral("Создать коллаборацию"), AppIcons::add);
    parts.createAction->setObjectName(QStringLiteral("managerCreateAction"));
    parts.joinAction = new AppIconAction(QStringLiteral("Присоединиться по ссылке"), AppIcons::link);
    parts.joinAction->setObjectName(QStringLiteral("managerJoinAction"));
    parts.trailing = headerGroup({parts.createAction, parts.joinAction});

    // The list page.
    parts.listStates = new QStackedWidget;
    parts.listStates->setObjectName(QStringLiteral("managerList"));
    // The first page added becomes the current one, so the list starts on the loading view until
    // render chooses another.
    parts.listStates->addWidget(new AppLoadingView(28));
    parts.listError = new CollaborationErrorState(kErrorTitle, {});
    parts.listStates->addWidget(parts.listError);
    parts.listStates->addWidget(
        new AppEmptyState(QStringLiteral("Пока нет коллабораций"),
                          QStringLiteral("Создайте коллаборацию и отправьте ссылку-приглашение коллегам."),
                          AppIcons::group, {}, true));
    parts.listStates->addWidget(scrollingColumn(parts.rows, QStringLiteral("managerRows")));

    // The details page.
    parts.detailsStates = new QStackedWidget;
    parts.detailsStates->setObjectName(QStringLiteral("managerDetails"));
    parts.detailsStates->addWidget(new AppLoadingView(28));
    parts.detailsError = new CollaborationErrorState(kErrorTitle, {});
    parts.detailsStates->addWidget(parts.detailsError);
    parts.detailsStates->addWidget(new QWidget);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollingColumn(column, QStringLiteral("managerDetailsArea"));
    // Counts the insert position upwards from 0, which keeps the cards in code order and ahead of
    // the column's closing stretch.
    int at = 0;
    parts.keyCard = new InfoCard(QStringLiteral("Ключ коллаборации"), {});
    parts.keyCard->setObjectName(QStringLiteral("detailsKey"));
    column->insertWidget(at++, parts.keyCard);
    parts.inviteCard = new InfoCard(QStringLiteral("Ссылка-приглашение"), {});
    parts.inviteCard->setObjectName(QStringLiteral("detailsInvite"));
    column->insertWidget(at++, parts.inviteCard);
    parts.membersCaption = new AppLabel(QString(), AppFonts::label(), &AppThemeContext::appTextMuted);
    parts.membersCaption->setObjectName(QStringLiteral("detailsMembersCaption"));
    column->insertWidget(at++, parts.membersCaption);
    auto* panel = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 12);
    panel->setObjectName(QStringLiteral("detailsMembers"));
    parts.members = new QVBoxLayout(panel);
    // The 1 px margins keep the rows off the panel's outermost pixels. With no spacing the rows
    // touch, and the line each MemberRow can draw on its top edge serves as the divider.
    parts.members->setContentsMargins(1, 1, 1, 1);
    parts.members->setSpacing(0);
    column->insertWidget(at++, panel);
    // Has no text or icon yet: both depend on whether the user owns the collaboration and are set
    // in renderDetails.
    parts.danger = new QPushButton;
    parts.danger->setObjectName(QStringLiteral("detailsDanger"));
    AppButtonStyle::outlinedIn(parts.danger, &AppThemeContext::appDanger, 0.5);
    column->insertWidget(at++, parts.danger);
    parts.detailsStates->addWidget(scroll);

    // The footer, in list mode only.
    parts.footer = new QWidget;
    auto* row = new QHBoxLayout(parts.footer);
    row->setContentsMargins(18, 10, 18, 18);
    row->setSpacing(10);
    parts.createButton = AppButtonStyle::make(QStringLiteral("Создать"), AppButtonStyle::Kind::primary);
    parts.createButton->setObjectName(QStringLiteral("managerCreate"));
    AppButtonStyle::themedIcon(parts.createButton, AppIcons::add, 16, &AppThemeContext::appOnAccent);
    parts.joinButton =
        AppButtonStyle::make(QStringLiteral("Присоединиться"), AppButtonStyle::Kind::secondary);
    parts.joinButton->setObjectName(QStringLiteral("managerJoin"));
    AppButtonStyle::themedIcon(parts.joinButton, AppIcons::link, 16, &AppThemeContext::appAccent);
    row->addWidget(parts.createButton, 1);
    row->addWidget(parts.joinButton, 1);

    // Under the header: a divider, the page of the mode, and the footer. The pages scroll
    // themselves, so the footer stays in place.
    parts.body = new QWidget;
    auto* body = new QVBoxLayout(parts.body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    body->addWidget(divider);
    parts.modes = new QStackedWidget;
    // The list is page 0 and the details are page 1; render relies on that order.
    parts.modes->addWidget(parts.listStates);
    parts.modes->addWidget(parts.detailsStates);
    body->addWidget(parts.modes, 1);
    body->addWidget(parts.footer);
    return parts;
}

// Delegates so that makeParts runs exactly once and its one result can feed both the AppDialog
// base and the members below.
CollaborationsManager::CollaborationsManager(CollaborationsManagerDependencies deps,
                                             ModalController<bool> modal, QWidget* parent)
    : CollaborationsManager(std::move(deps), std::move(modal), parent, makeParts()) {}

// The base class is initialised before the members, so closeAction takes its copy of modal before
// m_modal moves from it. The controller is a child of the dialog and is destroyed with it.
CollaborationsManager::CollaborationsManager(CollaborationsManagerDependencies deps,
                                             ModalController<bool> modal, QWidget* parent, Parts parts)
    : AppDialog({.title = kTitle,
                 .body = parts.body,
                 .closeAction = [modal] { modal.dismiss(); },
                 .headerLeading = parts.leading,
                 .headerTrailing = parts.trailing,
                 .bodyFills = true,
                 .toolbarHeader = true},
                parent),
      m_controller(new CollaborationsManagerController(std::move(deps), this)), m_modal(std::move(modal)),
      m_groupIcon(parts.groupIcon), m_back(parts.back), m_headerActions(parts.trailing),
      m_createAction(parts.createAction), m_joinAction(parts.joinAction), m_modes(parts.modes),
      m_listStates(parts.listStates), m_listError(parts.listError), m_rows(parts.rows),
      m_detailsStates(parts.detailsStates), m_detailsErrorView(parts.detailsError), m_keyCard(parts.keyCard),
      m_inviteCard(parts.inviteCard), m_membersCaption(parts.membersCaption), m_members(parts.members),
      m_danger(parts.danger), m_footer(parts.footer), m_createButton(parts.createButton),
      m_joinButton(parts.joinButton) {
    setObjectName(QStringLiteral("collaborationsManager"));
    m_back->setAction([this] { backToList(); });
    m_createAction->setAction([this] { create(); });
    m_joinAction->setAction([this] { join(); });
    connect(m_createButton, &QPushButton::clicked, this, &CollaborationsManager::create);
    connect(m_joinButton, &QPushButton::clicked, this, &CollaborationsManager::join);
    // The error view was built with an empty retry, so this connection is what makes the button
    // reload the list. The details view below is wired likewise, to reload the open collaboration.
    connect(m_listError->retryButton(), &QPushButton::clicked, this,
            [this] { async::detach(m_controller->refreshList()); });
    connect(m_detailsErrorView->retryButton(), &QPushButton::clicked, this,
            [this] { async::detach(m_controller->reloadDetails()); });
    // The value is read from the card at the click, so the action needs no rewiring when another
    // collaboration is opened.
    m_keyCard->copyButton()->setAction(
        [this] { copy(m_keyCard->value(), QStringLiteral("Ключ скопирован")); });
    m_inviteCard->copyButton()->setAction(
        [this] { copy(m_inviteCard->value(), QStringLiteral("Ссылка скопирована")); });
    // Ownership is looked up at the click, so one connection serves both roles. The test has to
    // agree with the one in renderDetails that chooses the button's text, or the button would do
    // something other than it says.
    connect(m_danger, &QPushButton::clicked, this, [this] {
        if (m_controller->details() && m_controller->details()->collaboration.isOwner) {
            deleteSelected();
        } else {
            leave();
        }
    });
    // The danger icon follows the theme.
    AppThemeContext::onThemeChanged(m_danger, [this] { renderDetails(); });
    setFocusProxy(m_createButton);

    // Connected before the first refresh starts, so a change reported while it is starting is not
    // missed. The render at the end draws the initial state, and it is the one that runs here when
    // the controller is not available and no refresh is started.
    connect(m_controller, &CollaborationsManagerController::changed, this, &CollaborationsManager::render);
    if (m_controller->isAvailable()) {
        async::detach(m_controller->refreshList());
    }
    render();
}

QSize CollaborationsManager::overlaySize(const QSize& hostSize, const QSize& available) const {
    // The wanted height is a share of the host's height, rounded down and held between minHeight
    // and maxHeight. The available height has the last word, even below minHeight: a wanted 600
    // with 500 available gives 500, while the width takes all there is.
    const int wanted = std::clamp(int(std::floor(hostSize.height() * heightShare)), minHeight, maxHeight);
    return QSize(available.width(), std::min(wanted, available.height()));
}

// Runs after each change the controller reports, so it must give the right result from any
// previous state. It derives everything from the controller and keeps no mode of its own.
void CollaborationsManager::render() {
    const bool details = m_controller->selectedId().has_value();
    // A collaboration opened from the list mode's views gives the focus to "Назад" before they
    // hide, as going back gives it to "Создать".
    QWidget* const focus = focusWidget();
    // Has to be worked out before anything is hidden, because Qt moves the focus on by itself when
    // the focused widget disappears. Focus outside these three views, for example on the close
    // button or already inside the details, is left alone.
    const bool focusHides = details && focus &&
                            (m_listStates->isAncestorOf(focus) || m_footer->isAncestorOf(focus) ||
                             m_headerActions->isAncestorOf(focus));
    // Shown before it is given the focus, since a hidden widget cannot take the keyboard focus.
    m_back->setVisible(details);
    if (focusHides) {
        m_back->setFocus(Qt::OtherFocusReason);
    }
    m_groupIcon->setVisible(!details);
    m_headerActions->setVisible(!details);
    m_footer->setVisible(!details);
    m_modes->setCurrentIndex(details ? 1 : 0);
    setTitle(m_controller->title());
    // The dialog keeps its name whichever collaboration it shows.
    setAccessibleName(kTitle);
    renderList();
    renderDetails();
}

void CollaborationsManager::renderList() {
    if (!m_controller->isAvailable()) {
        return;
    }
    using Body = CollaborationsManagerController::Body;
    const QList<Collaboration>& list = m_controller->collaborations();
    // With a collaboration selected, body() may describe the details, which says nothing about the
    // list, so the list's page is left as it was. The rows below are still synced, and going back
    // finds them up to date.
    if (!m_controller->selectedId()) {
        switch (m_controller->body()) {
        case Body::listLoading:
            m_listStates->setCurrentIndex(listLoadingPage);
            break;
        case Body::listError:
            m_listError->setError(m_controller->listError().value_or(QString()));
            m_listStates->setCurrentIndex(listErrorPage);
            break;
        case Body::listEmpty:
            m_listStates->setCurrentIndex(listEmptyPage);
            break;
        // The remaining values of body() mean there are rows to show.
        default:
            m_listStates->setCurrentIndex(listRowsPage);
        }
    }
    QStringList keys;
    for (const Collaboration& collaboration : list) {
        // The id alone is the key, so a renamed collaboration keeps its row and gets the new name
        // through setCollaboration.
        keys << QString::number(collaboration.id);
    }
    m_rows.sync(
        keys,
        [&](int i) -> QWidget* {
            auto* row = new CollaborationRow;
            row->setCollaboration(list[i]);
            // The handler asks the row for its id at the click. It must not capture list or i:
            // both are valid during this sync alone, and the row may have been given a newer
            // record since.
            connect(row, &CollaborationRow::clicked, this,
                    [this, row] { async::detach(m_controller->openDetails(row->collaboration().id)); });
            return row;
        },
        [&](QWidget* row, int i) { static_cast<CollaborationRow*>(row)->setCollaboration(list[i]); });
}

// Called by render and also directly on a theme change, so it can run in any state, including list
// mode, where it ends on the blank page. Each state other than the loaded details returns early
// and leaves the old content in the hidden page.
void CollaborationsManager::renderDetails() {
    using Body = CollaborationsManagerController::Body;
    const Body body = m_controller->body();
    if (body == Body::detailsLoading) {
        m_detailsStates->setCurrentIndex(detailsLoadingPage);
        return;
    }
    if (body == Body::detailsError) {
        m_detailsErrorView->setError(m_controller->detailsError().value_or(QString()));
        m_detailsStates->setCurrentIndex(detailsErrorPage);
        return;
    }
    // Below this check details() is dereferenced without a test of its own, so Body::details must
    // be reported only while details are loaded.
    if (body != Body::details) {
        m_detailsStates->setCurrentIndex(detailsNonePage);
        return;
    }
    const Collaboration& c = m_controller->details()->collaboration;
    m_keyCard->setValue(c.consumerKey);
    const std::optional<QString> link = m_controller->inviteLink();
    m_inviteCard->setVisible(link.has_value());
    // Without a link the card is hidden and its value is emptied too, so the link of a
    // collaboration shown earlier does not linger in it.
    m_inviteCard->setValue(link.value_or(QString()));
    const QList<CollaborationMember>& members = m_controller->details()->members;
    m_membersCaption->setText(QStringLiteral("Участники · ") + QString::number(members.size()));
    QStringList keys;
    for (qsizetype i = 0; i < members.size(); ++i) {
        // A member with id 7 and login "anna" gets the key "7:anna". A changed login therefore
        // counts as a new row, and two entries with the same id but different logins stay apart.
        keys << QStringLiteral("%1:%2").arg(members[i].id).arg(members[i].login);
    }
    m_members.sync(
        keys,
        [&](int i) -> QWidget* {
            // The row passes back its own current member, so the callback needs neither the index
            // nor the list. Whether removal is allowed is asked again on each render, for new and
            // existing rows alike.
            auto* row = new MemberRow([this](const CollaborationMember& m) { removeMember(m); });
            row->setMember(members[i], m_controller->canRemove(members[i]));
            return row;
        },
        [&](QWidget* row, int i) {
            static_cast<MemberRow*>(row)->setMember(members[i], m_controller->canRemove(members[i]));
        });
    // Set after the sync, because a row's position can change while the row itself stays. With
    // rows a, b and c, lines are drawn above b and c; once a is gone, b becomes the first and must
    // lose its line.
    const QStringList shownKeys = m_members.keys();
    for (int i = 0; i < int(shownKeys.size()); ++i) {
        static_cast<MemberRow*>(m_members.row(shownKeys[i]))->setDivider(i > 0);
    }
    m_danger->setText(c.isOwner ? QStringLiteral("Удалить коллаборацию")
                                : QStringLiteral("Выйти из коллаборации"));
    const AppIcon icon = c.isOwner ? AppIcons::deleteOutline : AppIcons::logout;
    // The icon is made with the danger colour of the moment and does not change by itself, which
    // is why a theme change comes back through this method.
    m_danger->setIcon(icon.icon(16, AppThemeContext::appDanger()));
    // Switched last, so the page appears with its cards, members and button already filled.
    m_detailsStates->setCurrentIndex(detailsShownPage);
}

// Not a coroutine: the dependencies move into the builder, not into a coroutine frame.
QCoro::Task<std::optional<bool>> showCollaborationsManager(QWidget* context,
                                                           CollaborationsManagerDependencies deps) {
    ModalOptions options;
    options.name = kTitle;
    return showAppModal<bool>(
        context,
        [deps = std::move(deps)](ModalController<bool> modal) -> QWidget* {
            // The lambda is not mutable, so deps is const inside it and the dialog gets a copy.
            // The builder keeps its own set, while modal, a parameter, can be moved on.
            return new CollaborationsManager(deps, std::move(modal));
        },
        std::move(options));
}

} // namespace velmora
