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
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

enum ListPage { listLoadingPage = 0, listErrorPage = 1, listEmptyPage = 2, listRowsPage = 3 };
enum DetailsPage { detailsLoadingPage = 0, detailsErrorPage = 1, detailsNonePage = 2, detailsShownPage = 3 };

const QString kErrorTitle = QStringLiteral("Не удалось загрузить коллаборации");

// A scrolling column on the panel; the column's layout is returned through the out parameter.
QScrollArea* scrollingColumn(QVBoxLayout*& column, const QString& name) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    // The column takes the area's width; a long name is cut, never pushes the rows wider.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column = new QVBoxLayout(content);
    column->setContentsMargins(18, 14, 18, 18);
    column->setSpacing(10);
    column->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

CollaborationsManager::CollaborationsManager(CollaborationsManagerDependencies deps,
                                             ModalController<bool> modal, QWidget* parent)
    : QWidget(parent), m_controller(new CollaborationsManagerController(std::move(deps), this)),
      m_modal(std::move(modal)) {
    setObjectName(QStringLiteral("collaborationsManager"));
    setAccessibleName(QStringLiteral("Коллаборации"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    m_modes = new QStackedWidget;
    m_modes->addWidget(buildListPage());
    m_modes->addWidget(buildDetailsPage());
    column->addWidget(m_modes, 1);
    m_footer = buildFooter();
    column->addWidget(m_footer);
    setFocusProxy(m_createButton);

    connect(m_controller, &CollaborationsManagerController::changed, this, &CollaborationsManager::render);
    if (m_controller->isAvailable()) {
        async::detach(m_controller->refreshList());
    }
    render();
}

QWidget* CollaborationsManager::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 14, 12, 12);
    row->setSpacing(8);
    m_back = new AppIconAction(QStringLiteral("Назад"), AppIcons::arrowBack, [this] { backToList(); });
    m_back->setObjectName(QStringLiteral("managerBack"));
    row->addWidget(m_back);
    m_groupIcon = new AppBadge({}, &AppThemeContext::appAccent, 26);
    m_groupIcon->setIcon(AppIcons::group, 24);
    row->addWidget(m_groupIcon);
    m_title = new AppLabel(QString(), AppFonts::text(17, QFont::Bold), &AppThemeContext::appTextPrimary);
    m_title->setObjectName(QStringLiteral("managerTitle"));
    row->addWidget(m_title, 1);
    m_createAction =
        new AppIconAction(QStringLiteral("Создать коллаборацию"), AppIcons::add, [this] { create(); });
    m_createAction->setObjectName(QStringLiteral("managerCreateAction"));
    row->addWidget(m_createAction);
    m_joinAction =
        new AppIconAction(QStringLiteral("Присоединиться по ссылке"), AppIcons::link, [this] { join(); });
    m_joinAction->setObjectName(QStringLiteral("managerJoinAction"));
    row->addWidget(m_joinAction);
    m_close = new AppIconAction(QStringLiteral("Закрыть"), AppIcons::close, [this] { m_modal.dismiss(); });
    m_close->setObjectName(QStringLiteral("managerClose"));
    row->addWidget(m_close);
    return header;
}

QWidget* CollaborationsManager::buildFooter() {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(18, 10, 18, 18);
    row->setSpacing(10);
    m_createButton = AppButtonStyle::make(QStringLiteral("Создать"), AppButtonStyle::Kind::primary);
    m_createButton->setObjectName(QStringLiteral("managerCreate"));
    AppButtonStyle::themedIcon(m_createButton, AppIcons::add, 16, &AppThemeContext::appOnAccent);
    m_joinButton = AppButtonStyle::make(QStringLiteral("Присоединиться"), AppButtonStyle::Kind::secondary);
    m_joinButton->setObjectName(QStringLiteral("managerJoin"));
    AppButtonStyle::themedIcon(m_joinButton, AppIcons::link, 16, &AppThemeContext::appAccent);
    connect(m_createButton, &QPushButton::clicked, this, &CollaborationsManager::create);
    connect(m_joinButton, &QPushButton::clicked, this, &CollaborationsManager::join);
    row->addWidget(m_createButton, 1);
    row->addWidget(m_joinButton, 1);
    return footer;
}

QWidget* CollaborationsManager::buildListPage() {
    m_listStates = new QStackedWidget;
    m_listStates->setObjectName(QStringLiteral("managerList"));
    m_listStates->addWidget(new AppLoadingView(28));
    m_listError =
        new CollaborationErrorState(kErrorTitle, [this] { async::detach(m_controller->refreshList()); });
    m_listStates->addWidget(m_listError);
    m_listStates->addWidget(
        new AppEmptyState(QStringLiteral("Пока нет коллабораций"),
                          QStringLiteral("Создайте коллаборацию и отправьте ссылку-приглашение коллегам."),
                          AppIcons::group, {}, true));
    QVBoxLayout* rows = nullptr;
    QScrollArea* listScroll = scrollingColumn(rows, QStringLiteral("managerRows"));
    m_rows.emplace(rows);
    m_listStates->addWidget(listScroll);
    return m_listStates;
}

QWidget* CollaborationsManager::buildDetailsPage() {
    m_detailsStates = new QStackedWidget;
    m_detailsStates->setObjectName(QStringLiteral("managerDetails"));
    m_detailsStates->addWidget(new AppLoadingView(28));
    m_detailsErrorView =
        new CollaborationErrorState(kErrorTitle, [this] { async::detach(m_controller->reloadDetails()); });
    m_detailsStates->addWidget(m_detailsErrorView);
    m_detailsStates->addWidget(new QWidget);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = scrollingColumn(column, QStringLiteral("managerDetailsArea"));
    int at = 0;
    m_keyCard = new InfoCard(QStringLiteral("Ключ коллаборации"),
                             [this](const QString& key) { copy(key, QStringLiteral("Ключ скопирован")); });
    m_keyCard->setObjectName(QStringLiteral("detailsKey"));
    column->insertWidget(at++, m_keyCard);
    m_inviteCard = new InfoCard(QStringLiteral("Ссылка-приглашение"), [this](const QString& link) {
        copy(link, QStringLiteral("Ссылка скопирована"));
    });
    m_inviteCard->setObjectName(QStringLiteral("detailsInvite"));
    column->insertWidget(at++, m_inviteCard);
    m_membersCaption = new AppLabel(QString(), AppFonts::label(), &AppThemeContext::appTextMuted);
    m_membersCaption->setObjectName(QStringLiteral("detailsMembersCaption"));
    column->insertWidget(at++, m_membersCaption);
    auto* panel = new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 12);
    panel->setObjectName(QStringLiteral("detailsMembers"));
    auto* members = new QVBoxLayout(panel);
    members->setContentsMargins(1, 1, 1, 1);
    members->setSpacing(0);
    m_members.emplace(members);
    column->insertWidget(at++, panel);
    m_danger = new QPushButton;
    m_danger->setObjectName(QStringLiteral("detailsDanger"));
    AppButtonStyle::outlinedIn(m_danger, &AppThemeContext::appDanger, 0.5);
    connect(m_danger, &QPushButton::clicked, this, [this] {
        if (m_controller->details() && m_controller->details()->collaboration.isOwner) {
            deleteSelected();
        } else {
            leave();
        }
    });
    column->insertWidget(at++, m_danger);
    // The danger icon follows the theme.
    AppThemeContext::onThemeChanged(m_danger, [this] { renderDetails(); });
    m_detailsStates->addWidget(scroll);
    return m_detailsStates;
}

void CollaborationsManager::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused button, as in the kit's dialogs.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && isAncestorOf(button)) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

QSize CollaborationsManager::overlaySize(const QSize& hostSize, const QSize& available) const {
    const int wanted = std::clamp(int(std::floor(hostSize.height() * heightShare)), minHeight, maxHeight);
    return QSize(available.width(), std::min(wanted, available.height()));
}

void CollaborationsManager::render() {
    const bool details = m_controller->selectedId().has_value();
    m_back->setVisible(details);
    m_groupIcon->setVisible(!details);
    m_createAction->setVisible(!details);
    m_joinAction->setVisible(!details);
    m_footer->setVisible(!details);
    m_modes->setCurrentIndex(details ? 1 : 0);
    m_title->setText(m_controller->title());
    renderList();
    renderDetails();
}

void CollaborationsManager::renderList() {
    if (!m_controller->isAvailable()) {
        return;
    }
    using Body = CollaborationsManagerController::Body;
    const QList<Collaboration>& list = m_controller->collaborations();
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
        default:
            m_listStates->setCurrentIndex(listRowsPage);
        }
    }
    QStringList keys;
    for (const Collaboration& collaboration : list) {
        keys << QString::number(collaboration.id);
    }
    m_rows->sync(
        keys,
        [&](int i) -> QWidget* {
            auto* row = new CollaborationRow;
            row->setCollaboration(list[i]);
            connect(row, &CollaborationRow::clicked, this,
                    [this, row] { async::detach(m_controller->openDetails(row->collaboration().id)); });
            return row;
        },
        [&](QWidget* row, int i) { static_cast<CollaborationRow*>(row)->setCollaboration(list[i]); });
}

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
    if (body != Body::details) {
        m_detailsStates->setCurrentIndex(detailsNonePage);
        return;
    }
    const Collaboration& c = m_controller->details()->collaboration;
    m_keyCard->setValue(c.consumerKey);
    const std::optional<QString> link = m_controller->inviteLink();
    m_inviteCard->setVisible(link.has_value());
    m_inviteCard->setValue(link.value_or(QString()));
    const QList<CollaborationMember>& members = m_controller->details()->members;
    m_membersCaption->setText(QStringLiteral("Участники · ") + QString::number(members.size()));
    QStringList keys;
    for (qsizetype i = 0; i < members.size(); ++i) {
        keys << QStringLiteral("%1:%2").arg(members[i].id).arg(members[i].login);
    }
    m_members->sync(
        keys,
        [&](int i) -> QWidget* {
            auto* row = new MemberRow([this](const CollaborationMember& m) { removeMember(m); });
            row->setMember(members[i], m_controller->canRemove(members[i]));
            return row;
        },
        [&](QWidget* row, int i) {
            static_cast<MemberRow*>(row)->setMember(members[i], m_controller->canRemove(members[i]));
        });
    const QStringList shownKeys = m_members->keys();
    for (int i = 0; i < int(shownKeys.size()); ++i) {
        static_cast<MemberRow*>(m_members->row(shownKeys[i]))->setDivider(i > 0);
    }
    m_danger->setText(c.isOwner ? QStringLiteral("Удалить коллаборацию")
                                : QStringLiteral("Выйти из коллаборации"));
    const AppIcon icon = c.isOwner ? AppIcons::deleteOutline : AppIcons::logout;
    m_danger->setIcon(icon.icon(16, AppThemeContext::appDanger()));
    m_detailsStates->setCurrentIndex(detailsShownPage);
}

// Not a coroutine: the dependencies move into the builder, not into a coroutine frame.
QCoro::Task<std::optional<bool>> showCollaborationsManager(QWidget* context,
                                                           CollaborationsManagerDependencies deps) {
    ModalOptions options;
    options.name = QStringLiteral("Коллаборации");
    return showAppModal<bool>(
        context,
        [deps = std::move(deps)](ModalController<bool> modal) -> QWidget* {
            return new CollaborationsManager(deps, std::move(modal));
        },
        std::move(options));
}

} // namespace velmora
