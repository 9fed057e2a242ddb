// The route list: its empty state and counts, the group dialogs and what they change.

#include "components/faker/faker_sidebar.h"
#include "controllers/faker_controller.h"
#include "support/event_loop.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_empty_state.h"
#include "widgets/app_item_tile.h"
#include "widgets/app_label.h"
#include "widgets/app_section.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Connects the sidebar to a controller and checks both what it shows and what it changes. A click
// on the add button goes through the callback to the controller, whose changed signal then gives
// the sidebar a new state to draw. Tests call settle() before they read widgets, and read the
// project from the controller directly. Name dialogs are answered in advance through the test
// hook, while the delete confirmation is found in the window and clicked.
class FakerSidebarTest : public ::testing::Test {
protected:
    void SetUp() override {
        runTask(controller.initialize());
        // The first callback records the requested group and creates the route, the second counts
        // how often a route is opened. Both use the fixture, which outlives the calls made in a
        // test.
        sidebar = new FakerSidebar(&controller, {[this](std::optional<QString> groupId) {
                                                     added.append(groupId);
                                                     controller.addRoute(groupId);
                                                 },
                                                 [this] { ++selected; }});
        window.host.setPage(sidebar);
        // With the sidebar as context object the connection ends when it is destroyed, so a later
        // change does not use a dangling pointer.
        QObject::connect(&controller, &FakerController::changed, sidebar,
                         [this] { sidebar->setState(FakerSidebarState::of(controller)); });
    }
    void settle() { QCoreApplication::processEvents(); }
    // Gives the section headings in child order, without those that are hidden.
    QStringList labels() {
        QStringList out;
        for (auto* label : sidebar->findChildren<AppSectionLabel*>()) {
            if (label->isVisibleTo(sidebar)) {
                out << label->text();
            }
        }
        return out;
    }
    // Takes the second AppLabel among the children, so a label created ahead of it would shift the
    // result.
    QString subtitle() { return sidebar->findChildren<AppLabel*>().value(1)->text(); }
    // The message of the open confirmation.
    QString confirmText() {
        QWidget* dialog = window.host.findChild<QWidget*>(QStringLiteral("confirmDialog"));
        // Empty both without a dialog and without a matching label, so waitUntil() can poll this
        // before the dialog exists.
        if (!dialog) {
            return {};
        }
        for (auto* label : dialog->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Группа «"))) {
                return label->text();
            }
        }
        return {};
    }

    FakerController controller{FakerController::Dependencies{}};
    OverlayWindow window;
    FakerSidebar* sidebar = nullptr;
    // One entry for each request to add a route; nullopt stands for no group.
    QList<std::optional<QString>> added;
    int selected = 0;
};

TEST_F(FakerSidebarTest, GroupsWaitForTheFirstRoute) {
    // Two groups but no route: the empty state is shown and the group headings are left out,
    // though the subtitle counts the groups.
    controller.addGroup(QStringLiteral("А"));
    controller.addGroup(QStringLiteral("Б"));
    settle();
    EXPECT_TRUE(sidebar->findChild<AppEmptyState*>());
    EXPECT_EQ(subtitle(), QStringLiteral("0 роутов · 2 групп"));
    EXPECT_TRUE(labels().isEmpty());

    sidebar->findChild<QPushButton*>(QStringLiteral("fakerAddRoute"))->click();
    settle();
    ASSERT_EQ(added.size(), 1);
    // The group added last is the current one, so Б gets the route. А is now listed too, with a
    // count of 0.
    EXPECT_EQ(added[0], controller.project().groups.last().id) << "the current group gets it";
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("А · 0"), QStringLiteral("Б · 1")}));
    EXPECT_EQ(subtitle(), QStringLiteral("1 роутов · 2 групп"));
    EXPECT_FALSE(sidebar->findChild<AppEmptyState*>());
}

TEST_F(FakerSidebarTest, GroupNamesAreTrimmedAndBlanksIgnored) {
    DialogTestHook& hook = window.host.testHook();
    hook.answerNext(QStringLiteral("  Заказы  "));
    sidebar->addGroup();
    ASSERT_TRUE(waitUntil([&] { return controller.project().groups.size() == 1; }));
    EXPECT_EQ(controller.project().groups[0].name, QStringLiteral("Заказы"));
    EXPECT_EQ(controller.currentGroupId(), controller.project().groups[0].id);

    // A blank answer must neither create a group nor rename one. Each answer is set right before
    // the call that uses it.
    hook.answerNext(QStringLiteral("   "));
    sidebar->addGroup();
    hook.answerNext(QStringLiteral(" "));
    sidebar->renameGroup(controller.project().groups[0].id);
    // Lets both dialogs finish, so a wrong change would be visible to the checks.
    processPendingEvents();
    EXPECT_EQ(controller.project().groups.size(), 1);
    EXPECT_EQ(controller.project().groups[0].name, QStringLiteral("Заказы"));

    hook.answerNext(QStringLiteral(" Оплата "));
    sidebar->renameGroup(controller.project().groups[0].id);
    ASSERT_TRUE(waitUntil([&] { return controller.project().groups[0].name == u"Оплата"; }));
}

TEST_F(FakerSidebarTest, DeletingAGroupNamesItsRoutesAndTakesThemAlong) {
    const QString empty = controller.addGroup(QStringLiteral("Пустая"));
    const QString full = controller.addGroup(QStringLiteral("Пользователи"));
    controller.addRoute(full);
    // One of the group's two routes is selected, so deleting the group also has to clear the
    // selection and the current group.
    controller.selectRoute(controller.addRoute(full));
    settle();

    sidebar->deleteGroup(full);
    ASSERT_TRUE(waitUntil([&] { return !confirmText().isEmpty(); }));
    EXPECT_EQ(confirmText(), QStringLiteral("Группа «Пользователи» и 2 роутов внутри неё будут удалены."));
    for (auto* button :
         window.host.findChild<QWidget*>(QStringLiteral("confirmDialog"))->findChildren<QPushButton*>()) {
        if (button->text() == u"Удалить") {
            button->click();
            // Stops at once, because the click may close the dialog whose buttons are being walked
            // through.
            break;
        }
    }
    ASSERT_TRUE(waitUntil([&] { return controller.project().groups.size() == 1; }));
    EXPECT_EQ(controller.selectedRoute(), nullptr);
    EXPECT_EQ(controller.currentGroupId(), std::nullopt);

    sidebar->deleteGroup(empty);
    // Waits for this exact text, not just for any, since the first dialog might still be there. A
    // group without routes is named without a count.
    ASSERT_TRUE(waitUntil([&] { return confirmText() == u"Группа «Пустая» будет удалена."; }));
    // Relies on the cancel button being the first in the dialog.
    window.host.findChild<QWidget*>(QStringLiteral("confirmDialog"))
        ->findChildren<QPushButton*>()
        .first()
        ->click();
    processPendingEvents(); // the question ends on the next turn
    EXPECT_EQ(controller.project().groups.size(), 1) << "«Отмена» keeps the group";
}

TEST_F(FakerSidebarTest, TilesSelectDuplicateAndRemove) {
    const QString id = controller.addRoute(std::nullopt);
    controller.findRoute(id)->enabled = false;
    // The flag was written straight into the route, which notifies nobody, so touch() is needed to
    // get the sidebar redrawn.
    controller.touch();
    settle();
    // Collected anew on each call, because a redraw may replace the tiles and old pointers would
    // then be invalid.
    auto tiles = [&] {
        QList<AppItemTile*> shown;
        for (auto* tile : sidebar->findChildren<AppItemTile*>()) {
            if (tile->isVisibleTo(sidebar)) {
                shown << tile;
            }
        }
        return shown;
    };
    ASSERT_EQ(tiles().size(), 1);
    EXPECT_TRUE(tiles()[0]->titleLabel()->font().strikeOut());
    EXPECT_EQ(labels(), QStringList{QStringLiteral("Без группы · 1")});

    tiles()[0]->setFocus();
    // Return on the focused tile works like a click: it selects the route and reports it once.
    QTest::keyClick(tiles()[0], Qt::Key_Return);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(controller.selectedRouteId(), id);

    // The menu actions are run directly by position: 0 duplicates, 1 deletes.
    tiles()[0]->menu()->actions()[0].action(); // "Дублировать"
    settle();
    ASSERT_EQ(tiles().size(), 2);
    EXPECT_EQ(selected, 1) << "duplicating does not open the editor";
    // The copy stands after its source and becomes the selected one, so deleting it next must
    // leave no route selected.
    EXPECT_TRUE(tiles()[1]->isSelected());
    tiles()[1]->menu()->actions()[1].action(); // "Удалить роут"
    settle();
    EXPECT_EQ(tiles().size(), 1);
    EXPECT_EQ(controller.selectedRouteId(), std::nullopt);
}

} // namespace
