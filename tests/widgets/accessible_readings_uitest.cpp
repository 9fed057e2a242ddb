// What assistive technology reads of the kit's drop-down: its label as its name, the choice as its
// value and its text, the choice as the selected item of its list, and actions that open and close
// the list.

#include "support/ui/overlay_window.h"
#include "widgets/app_combo_box.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QSignalBlocker>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The item of the drop-down's list that reads as selected; empty when none does.
QString selectedInList(QAccessibleInterface* combo) {
    QAccessibleInterface* list = combo->child(0);
    for (int i = 0; list && i < list->childCount(); ++i) {
        if (QAccessibleInterface* item = list->child(i); item && item->state().selected) {
            return item->text(QAccessible::Name);
        }
    }
    return {};
}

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
    // What the bus carries of the choice: the drop-down's text and its list's selected item,
    // before the list was ever opened.
    const auto textOf = [read] {
        QAccessibleTextInterface* text = read->textInterface();
        return text ? text->text(0, text->characterCount()) : QStringLiteral("(no text)");
    };
    EXPECT_EQ(textOf(), QStringLiteral("GET"));
    EXPECT_EQ(selectedInList(read), QStringLiteral("GET"));
    combo->setCurrentIndex(1);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Метод")) << "the choice is no name";
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("POST"));
    EXPECT_EQ(textOf(), QStringLiteral("POST"));
    EXPECT_EQ(selectedInList(read), QStringLiteral("POST"));
    // Also a choice shown with the drop-down's signals blocked, as a form shows its stored value.
    {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(0);
    }
    EXPECT_EQ(selectedInList(read), QStringLiteral("GET"));
    combo->setCurrentIndex(1);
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
