// What assistive technology reads of the kit's drop-down: its label as its name, the choice as its
// value, and actions that open and close its list.

#include "support/ui/overlay_window.h"
#include "widgets/app_combo_box.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(AppComboBoxReading, NamedByItsLabelWithTheChoiceAsItsValue) {
    test::OverlayWindow w;
    auto* combo = new AppComboBox;
    combo->addItems({QStringLiteral("GET"), QStringLiteral("POST")});
    combo->setAccessibleName(QStringLiteral("Метод"));
    w.host.setPage(combo);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(combo);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::ComboBox);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Метод"));
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("GET"));
    combo->setCurrentIndex(1);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Метод")) << "the choice is no name";
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("POST"));
    // The list of choices is its child, and its action opens and closes the list.
    ASSERT_EQ(read->childCount(), 1);
    EXPECT_EQ(read->child(0)->object(), combo->view());
    read->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_TRUE(read->state().expanded);
    read->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_FALSE(combo->view()->isVisible());
}

} // namespace
