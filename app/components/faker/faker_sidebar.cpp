/*
 * Shows a snapshot of the project's routes and turns clicks into controller calls.
 * FakerSidebarState::of() copies what the tiles need, setState() compares that copy with the last
 * one, and only a difference leads to rebuild(), which swaps in a new widget tree from
 * buildList(). Tile, menu and button callbacks carry ids rather than pointers, and change the
 * project through the controller; nothing here edits the shown state directly, so a change becomes
 * visible with the next setState(). Adding, renaming and deleting a group first wait for a dialog
 * in a detached coroutine, which has to cope with the sidebar being gone afterwards.
 */
#include "components/faker/faker_sidebar.h"

#include "components/faker/faker_help_dialogs.h"
#include "components/faker/faker_ui.h"
#include "controllers/faker_controller.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "widgets/app_action_menu.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/app_empty_state.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_item_tile.h"
#include "widgets/app_label.h"
#include "widgets/app_method_chip.h"
#include "widgets/app_panels.h"
#include "widgets/app_section.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

using Kind = AppButtonStyle::Kind;

// A route tile that the keyboard can choose too.
class RouteTile : public AppItemTile {
public:
    // The base is initialised first and gets a copy of tap; only then is tap moved into m_tap.
    // Mouse and keyboard therefore run the same callback. Moving it in the base's argument list
    // would leave m_tap empty.
    RouteTile(const FakerSidebarState::Route& route, bool selected, std::function<void()> tap,
              QList<AppAction> actions)
        : AppItemTile(route.path, route.name, new AppMethodChip(route.method), nullptr, selected,
                      !route.enabled, true, tap, std::move(actions)),
          m_tap(std::move(tap)) {
        setObjectName(QStringLiteral("fakerRouteTile"));
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(route.method + u' ' + route.path + QStringLiteral(" — ") + route.name);
    }

protected:
    // Return, the keypad's Enter and Space act like a click. Leaving without the base call keeps
    // the event accepted, so it does not travel on to the parent; other keys keep the base tile's
    // handling.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            m_tap();
            return;
        }
        AppItemTile::keyPressEvent(event);
    }

private:
    std::function<void()> m_tap;
};

// The strings are taken by value because a coroutine keeps its parameters in its own frame, while
// a reference could dangle once the caller has gone on. The text comes back as typed: callers trim
// it and drop a blank one.
QCoro::Task<std::optional<QString>> askName(QWidget* context, QString initial, QString title,
                                            QString subtitle = {}) {
    auto build = [initial](AppFormDialog& form) {
        AppTextField* field = form.addField({.label = QStringLiteral("Название")});
        field->setText(initial);
        field->setObjectName(QStringLiteral("fakerGroupName"));
        // Runs after build has returned, so it captures the field pointer by value and reads the
        // text at that later moment.
        return [field]() -> std::optional<QString> { return field->text(); };
    };
    co_return co_await showFormDialog<QString>(
        context, {.title = title, .message = subtitle, .submitLabel = QStringLiteral("Сохранить")},
        std::move(build));
}

// For example, routesText(12, 5) gives "12 роутов · 5 групп", the same shape as the header's first
// text.
QString routesText(qsizetype routes, qsizetype groups) {
    return QString::number(routes) + QStringLiteral(" роутов · ") + QString::number(groups) +
           QStringLiteral(" групп");
}

} // namespace

// The widgets are made first and setState() comes last, because rebuild() writes to m_subtitle and
// m_scroll. No state is stored yet at that point, so this first call builds the list even for an
// empty project.
FakerSidebar::FakerSidebar(FakerController* controller, Actions actions, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("fakerSidebar"));
    auto* toolbar = new QWidget;
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(8);
    auto* addRoute = fakerui::button(QStringLiteral("Роут"), Kind::primary, AppIcons::add);
    addRoute->setObjectName(QStringLiteral("fakerAddRoute"));
    connect(addRoute, &QPushButton::clicked, this, [this] {
        if (m_actions.onAddRoute) {
            // The group is asked for at the click, not when the button is made, so the new route
            // follows the current group. The callback gets an empty optional when there is none.
            m_actions.onAddRoute(m_controller->currentGroupId());
        }
    });
    auto* addGroupButton = fakerui::button(QStringLiteral("Группа"), Kind::secondary);
    addGroupButton->setObjectName(QStringLiteral("fakerAddGroup"));
    connect(addGroupButton, &QPushButton::clicked, this, &FakerSidebar::addGroup);
    auto* example = fakerui::button(QStringLiteral("Пример"), Kind::ghost);
    example->setObjectName(QStringLiteral("fakerSidebarExample"));
    connect(example, &QPushButton::clicked, this, [this] { async::detach(showFakerExampleDialog(this)); });
    tools->addWidget(addRoute);
    tools->addWidget(addGroupButton);
    tools->addWidget(example);
    tools->addStretch(1);
    auto* header =
        new AppSidebarHeader(QStringLiteral("Роуты"), QStringLiteral("0 роутов · 0 групп"), toolbar);
    // The header's labels are searched and the second one is kept as the subtitle, which ties this
    // line to the order of labels inside AppSidebarHeader. With fewer than two labels value(1)
    // gives null, which rebuild() checks for.
    m_subtitle = header->findChildren<AppLabel*>().value(1);
    m_scroll = new QScrollArea;
    m_scroll->setAccessibleName(QStringLiteral("Список роутов"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new AppSidebar(m_scroll, header);
    layout->addWidget(m_panel);
    setState(FakerSidebarState::of(*m_controller));
}

// setFixedWidth() sets the minimum and the maximum to 330 alike, so filling has to lift both.
// Raising just the maximum would still keep the list from getting narrower than 330.
void FakerSidebar::setFill(bool fill) {
    if (fill) {
        m_panel->setMinimumWidth(0);
        m_panel->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_panel->setFixedWidth(330);
    }
}

// Copies just the fields a tile shows. An edit to any other part of a route therefore gives an
// equal state and no redraw, while a new path, name, method or enabled flag gives a different one.
FakerSidebarState FakerSidebarState::of(const FakerController& controller) {
    const auto rows = [](const QList<FakerRoute>& routes) {
        QList<Route> out;
        out.reserve(routes.size());
        for (const FakerRoute& r : routes) {
            out.append({r.id, r.method, r.path, r.name, r.enabled});
        }
        return out;
    };
    const FakerProject& p = controller.project();
    FakerSidebarState state{controller.selectedRouteId(), rows(p.routes), {}};
    // Groups without routes are copied too, since they count in the header and get their own label
    // in the list.
    for (const FakerGroup& g : p.groups) {
        state.groups.append({g.id, g.name, rows(g.routes)});
    }
    return state;
}

void FakerSidebar::setState(const FakerSidebarState& state) {
    // An empty m_state equals no state, so the first call always passes this check.
    if (m_state == state) {
        return;
    }
    // Stored before the rebuild, because rebuild() and buildList() read m_state and not the
    // argument.
    m_state = state;
    rebuild();
}

// Needs m_state to be set. The header counts grouped and ungrouped routes together: 2 ungrouped
// and groups of 3 and 0 give 5 routes in 2 groups.
void FakerSidebar::rebuild() {
    const FakerSidebarState& state = *m_state;
    qsizetype routes = state.ungrouped.size();
    for (const FakerSidebarState::Group& g : state.groups) {
        routes += g.routes.size();
    }
    if (m_subtitle) {
        m_subtitle->setText(routesText(routes, state.groups.size()));
    }
    // Only the window knows where its focus is: this panel's own focusWidget() stays on the last
    // tile that had it after the focus has gone on to the route editor, and following it would pull
    // the focus out of a field on every key typed there.
    QWidget* const focused = window()->focusWidget();
    // On the first build the scroll area has no widget yet, and with no focus in the window
    // isAncestorOf() is given null; both count as no focus here.
    const bool hadFocus = m_scroll->widget() && m_scroll->widget()->isAncestorOf(focused);
    if (hadFocus) {
        // Out of the old list before it leaves the window, so that the window keeps its focus.
        m_scroll->setFocus(Qt::OtherFocusReason);
    }
    // The old list is taken out first because setWidget() deletes the widget it replaces at once.
    // A tile or menu in that list may still be running the action that led here, so it is hidden
    // now and deleted from the event loop.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(buildList());
    if (old) {
        old->hide();
        old->deleteLater();
    }
    if (hadFocus) {
        // RouteTile has no Q_OBJECT of its own, so the search goes by its base class. When no tile
        // is selected, or the list is now the empty state, the focus stays on the scroll area.
        for (auto* tile : m_scroll->widget()->findChildren<AppItemTile*>()) {
            if (tile->isSelected()) {
                tile->setFocus(Qt::OtherFocusReason);
            }
        }
    }
}

// The result has no parent; rebuild() hands it to the scroll area, which then owns it.
QWidget* FakerSidebar::buildList() {
    const FakerSidebarState& p = *m_state;
    // all_of is true for an empty list, so a project without groups passes as well. A single route
    // anywhere is enough to get the real list, where a group without routes shows a note instead.
    if (p.ungrouped.isEmpty() &&
        std::all_of(p.groups.begin(), p.groups.end(),
                    [](const FakerSidebarState::Group& g) { return g.routes.isEmpty(); })) {
        auto* empty = new AppEmptyState(
            QStringLiteral("Пока нет роутов"),
            QStringLiteral(
                "Нажмите «Роут», чтобы создать первый. «Пример» покажет, как выглядит готовый роут."),
            AppIcons::hub, {}, true);
        empty->setObjectName(QStringLiteral("fakerSidebarEmpty"));
        return empty;
    }
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(8, 8, 8, 12);
    column->setSpacing(4);
    const std::optional<QString>& selected = p.selectedRouteId;
    const auto addTiles = [&](const QList<FakerSidebarState::Route>& routes) {
        for (const FakerSidebarState::Route& r : routes) {
            // Copied for the callbacks: r refers into m_state, which the next setState()
            // overwrites while the old tiles can still be alive.
            const QString id = r.id;
            column->addWidget(new RouteTile(r, selected == id,
                                            [this, id] {
                                                // The controller is told first. onRouteSelected
                                                // carries no id, so whoever handles it has to look
                                                // up the selection there.
                                                m_controller->selectRoute(id);
                                                if (m_actions.onRouteSelected) {
                                                    m_actions.onRouteSelected();
                                                }
                                            },
                                            {{QStringLiteral("Дублировать"), AppIcons::copy,
                                              [this, id] { m_controller->duplicateRoute(id); }},
                                             {QStringLiteral("Удалить роут"), AppIcons::deleteOutline,
                                              [this, id] { m_controller->removeRoute(id); }, true}}));
        }
    };
    // The ungrouped section disappears when it has no routes, unlike a group, whose label stays so
    // that its add button and menu can be reached.
    if (!p.ungrouped.isEmpty()) {
        column->addWidget(
            new AppSectionLabel(QStringLiteral("Без группы · ") + QString::number(p.ungrouped.size())));
        addTiles(p.ungrouped);
    }
    for (const FakerSidebarState::Group& g : p.groups) {
        const QString id = g.id;
        // Passes this group's id whatever is selected, while the toolbar's button uses the
        // controller's current group.
        auto* add = new AppIconAction(QStringLiteral("Добавить роут в группу"), AppIcons::add, [this, id] {
            if (m_actions.onAddRoute) {
                m_actions.onAddRoute(id);
            }
        });
        auto* menu = new AppActionMenu(
            {{QStringLiteral("Переименовать"), AppIcons::edit, [this, id] { renameGroup(id); }},
             {QStringLiteral("Удалить группу"), AppIcons::deleteOutline, [this, id] { deleteGroup(id); },
              true}},
            QStringLiteral("Действия с группой"), AppIcons::moreHoriz);
        auto* label = new AppSectionLabel(g.name + QStringLiteral(" · ") + QString::number(g.routes.size()),
                                          {add, menu});
        label->setObjectName(QStringLiteral("fakerGroupLabel"));
        column->addSpacing(8);
        column->addWidget(label);
        if (g.routes.isEmpty()) {
            auto* note = fakerui::muted(QStringLiteral("В группе пока нет роутов"));
            note->setContentsMargins(8, 0, 8, 4);
            column->addWidget(note);
        }
        addTiles(g.routes);
    }
    column->addStretch(1);
    return list;
}

// Proposes a name from the group count: with 3 groups the dialog opens with "Группа 4". It is only
// a starting text the user can change.
void FakerSidebar::addGroup() {
    const QString proposed =
        QStringLiteral("Группа ") + QString::number(m_controller->project().groups.size() + 1);
    // The lambda captures nothing and takes its data as parameters. Captures would live in the
    // temporary lambda object, which is gone after this statement, while parameters are kept in
    // the coroutine's frame through the wait.
    async::detach([](QPointer<FakerSidebar> self, QString name) -> QCoro::Task<> {
        auto entered = co_await askName(self, name, QStringLiteral("Новая группа"),
                                        QStringLiteral("Группы помогают разложить роуты по смыслу."));
        // The QPointer turns null if the sidebar was destroyed while the dialog was open, so it is
        // tested before self is used. A name of only spaces counts as blank.
        if (!self || !entered || entered->trimmed().isEmpty()) {
            co_return;
        }
        self->m_controller->addGroup(entered->trimmed());
    }(this, proposed));
}

// An id the controller no longer knows opens no dialog. The group pointer is used only before the
// wait, to copy the name; after it only the id is used, since the project may have changed
// meanwhile.
void FakerSidebar::renameGroup(const QString& groupId) {
    const FakerGroup* group = m_controller->findGroup(groupId);
    if (!group) {
        return;
    }
    // The id is copied too: the caller's reference points into a menu callback, which a rebuild
    // during the dialog can destroy.
    async::detach([](QPointer<FakerSidebar> self, QString id, QString name) -> QCoro::Task<> {
        auto entered = co_await askName(self, name, QStringLiteral("Переименовать группу"));
        if (!self || !entered || entered->trimmed().isEmpty()) {
            co_return;
        }
        self->m_controller->renameGroup(id, entered->trimmed());
    }(this, groupId, group->name));
}

void FakerSidebar::deleteGroup(const QString& groupId) {
    const FakerGroup* group = m_controller->findGroup(groupId);
    if (!group) {
        return;
    }
    // The count is taken when the dialog opens. A group "API" with 5 routes gives "Группа «API» и
    // 5 роутов внутри неё будут удалены." The QString() around both branches gives the conditional
    // a single type even when + builds string expressions of different types.
    const QString message =
        group->routes.isEmpty()
            ? QString(QStringLiteral("Группа «") + group->name + QStringLiteral("» будет удалена."))
            : QString(QStringLiteral("Группа «") + group->name + QStringLiteral("» и ") +
                      QString::number(group->routes.size()) +
                      QStringLiteral(" роутов внутри неё будут удалены."));
    async::detach([](QPointer<FakerSidebar> self, QString id, QString text) -> QCoro::Task<> {
        const bool confirmed = co_await showConfirmDialog(self, QStringLiteral("Удалить группу?"), text);
        // Declining and losing the sidebar both end here, before the controller is touched.
        if (!self || !confirmed) {
            co_return;
        }
        self->m_controller->removeGroup(id);
    }(this, groupId, message));
}

} // namespace velmora
