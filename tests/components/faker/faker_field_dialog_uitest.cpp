// The field rule dialog and the header dialog driven by hand, the type list and the rule summaries.

#include "components/faker/faker_field_dialog.h"
#include "components/faker/faker_field_list.h"
#include "components/faker/faker_headers_editor.h"
#include "components/faker/faker_rule_text.h"
#include "services/faker/faker_types.h"
#include "support/event_loop.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_field.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

using RuleFlow = Flow<FakerFieldRule>;

// Drives the dialog that edits one field rule through its own widgets and checks what its caller
// gets back. A test calls open(), works on the dialog that top() then returns, ends it with
// press() and waits for flow->done before it reads flow->value, which is empty after a cancel. The
// dialogs of a test share one host window, so a new one is found by comparing with those that were
// there before. The tests without the fixture cover the one-line rule summary and the list that
// hands changed copies of its rules to a callback.
class FakerFieldDialogTest : public ::testing::Test {
protected:
    // Opens the dialog on the rule and waits for it; top() is then that dialog.
    std::shared_ptr<RuleFlow> open(FakerFieldRule rule, bool lockName = false) {
        // The answer arrives after open() has returned, so the flow is held by a shared pointer
        // and not on this stack frame.
        auto flow = std::make_shared<RuleFlow>();
        // Taken before start(): a dialog created during that call would otherwise count as old,
        // and newest() would not report it.
        const QList<FakerFieldDialog*> before = dialogs();
        start(flow,
              showFakerFieldDialog(window.host.page(), {std::move(rule), fakerTypeCatalog(), lockName}));
        // An ASSERT cannot be used here because it returns without a value and this function has
        // one. After a timeout the test goes on and top() is null.
        EXPECT_TRUE(waitUntil([&] { return newest(before) != nullptr; }));
        m_top = newest(before);
        return flow;
    }
    // The search is recursive and takes hidden dialogs too, so one that was answered but not yet
    // destroyed may still be in the result.
    QList<FakerFieldDialog*> dialogs() { return window.host.findChildren<FakerFieldDialog*>(); }
    // Gives the first visible dialog that is not in the earlier snapshot, or null while there is
    // none, which makes it fit for polling in waitUntil().
    FakerFieldDialog* newest(const QList<FakerFieldDialog*>& before) {
        for (FakerFieldDialog* d : dialogs()) {
            if (!before.contains(d) && d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }
    FakerFieldDialog* top() { return m_top; }
    // Finds an input by its accessible name in two passes. The first takes only single-line fields
    // shown within the dialog, so a hidden field with the same label does not win over the one the
    // user sees.
    AppTextField* field(FakerFieldDialog* d, const QString& label) {
        for (auto* f : d->findChildren<AppTextField*>()) {
            if (f->edit() && f->edit()->accessibleName() == label && f->isVisibleTo(d)) {
                return f;
            }
        }
        // The fallback also accepts hidden and multi-line fields, since input() is asked here
        // instead of edit().
        for (auto* f : d->findChildren<AppTextField*>()) {
            if (f->input()->accessibleName() == label) {
                return f;
            }
        }
        return nullptr;
    }
    // The button is used without a null check, so the object name must exist in the dialog.
    // click() does nothing on a disabled button.
    static void press(FakerFieldDialog* d, const char* name) {
        d->findChild<QPushButton*>(QString::fromLatin1(name))->click();
    }
    // Picks a type by the name stored under Qt::UserRole, not by the text shown. A failed ASSERT
    // leaves only this helper; the calling test continues.
    void chooseType(FakerFieldDialog* d, const QString& type) {
        QComboBox* box = d->typeBox();
        const int index = box->findData(type, Qt::UserRole);
        ASSERT_GE(index, 0) << type.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand to reach code that listens for it.
        emit box->activated(index);
    }

    OverlayWindow window;
    // A QPointer turns null when the dialog is destroyed, so top() does not return a dangling
    // pointer after the dialog has closed.
    QPointer<FakerFieldDialog> m_top;
};

TEST_F(FakerFieldDialogTest, ABlankNameKeepsTheDialogOpenWithoutAnswer) {
    auto flow = open(FakerFieldRule(QStringLiteral("field")));
    FakerFieldDialog* d = top();
    d->nameField()->setText(QStringLiteral("   "));
    press(d, "fakerFieldSave");
    // Gives a queued answer the chance to arrive. Without it the check below could pass just
    // because nothing had run yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(flow->done);
    EXPECT_EQ(dialogs().size(), 1);
    d->nameField()->setText(QStringLiteral("  login "));
    press(d, "fakerFieldSave");
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    ASSERT_TRUE(flow->value);
    EXPECT_EQ(flow->value->name, QStringLiteral("login"));
}

TEST_F(FakerFieldDialogTest, ALockedNameCannotBeEdited) {
    // The blanks around the name show that a locked name is still trimmed on saving, although
    // nobody can edit it.
    auto flow = open(FakerFieldRule(QStringLiteral(" id "), QStringLiteral("any")), true);
    FakerFieldDialog* d = top();
    EXPECT_FALSE(d->nameField()->edit()->isEnabled());
    // The keys go straight to the disabled edit, and the saved name "id" shows that no x got in.
    QTest::keyClicks(d->nameField()->edit(), QStringLiteral("x"));
    press(d, "fakerFieldSave");
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value->name, QStringLiteral("id"));
}

TEST_F(FakerFieldDialogTest, SavedInputsAreTrimmedAndTyped) {
    struct Case {
        const char* length;
        std::optional<qint64> stored;
    };
    // The length is stored as a whole number: " 7 " gives 7 after trimming, while "7.5", "abc" and
    // an empty text give no length at all and do not stop the save.
    for (const Case c :
         {Case{" 7 ", 7}, Case{"7.5", std::nullopt}, Case{"abc", std::nullopt}, Case{"", std::nullopt}}) {
        // Each case gets a fresh dialog in the same window, which works because open() compares
        // with the dialogs left from the earlier rounds.
        auto flow = open(FakerFieldRule(QStringLiteral("f")));
        FakerFieldDialog* d = top();
        d->findChild<AppTextField*>(QStringLiteral("fakerFieldLength"))
            ->setText(QString::fromLatin1(c.length));
        field(d, QStringLiteral("Мин. длина"))->setText(QStringLiteral("   "));
        field(d, QStringLiteral("Макс. длина"))->edit()->setText(QStringLiteral(" {req.query.limit} "));
        // QLineEdit::setText() emits textChanged() but not textEdited(), so the latter is sent by
        // hand to imitate typing.
        emit field(d, QStringLiteral("Макс. длина"))
            ->edit()
            ->textEdited(QStringLiteral(" {req.query.limit} "));
        // Read line by line: "a", an empty line, " b " and an empty end become "a" and "b",
        // trimmed and without the blanks.
        d->findChild<AppTextField*>(QStringLiteral("fakerFieldEnum"))->setText(QStringLiteral("a\n\n b \n"));
        press(d, "fakerFieldSave");
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
        ASSERT_TRUE(flow->value);
        EXPECT_EQ(flow->value->length, c.stored) << c.length;
        // A limit of blanks is stored as absent, not as an empty string. The maximum stays text,
        // which lets it hold a placeholder such as {req.query.limit}.
        EXPECT_EQ(flow->value->min, std::nullopt);
        EXPECT_EQ(flow->value->max, QStringLiteral("{req.query.limit}"));
        EXPECT_EQ(flow->value->enumValues, (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    }
}

TEST_F(FakerFieldDialogTest, TheMinimumIsSharedAcrossKindsAndTheRulesTabFollowsTheKind) {
    auto flow = open(FakerFieldRule(QStringLiteral("f")));
    FakerFieldDialog* d = top();
    // The same limit is labelled «Мин. длина» for a string and «Минимум» for a number, so it has
    // to be looked up again after each change of type.
    AppTextField* minLength = field(d, QStringLiteral("Мин. длина"));
    QTest::keyClicks(minLength->edit(), QStringLiteral("3"));
    chooseType(d, QStringLiteral("integer"));
    EXPECT_EQ(field(d, QStringLiteral("Минимум"))->text(), QStringLiteral("3"));
    EXPECT_EQ(d->hintText(), QStringLiteral("Целое число: Целое число. Можно задать минимум и максимум."));
    chooseType(d, QStringLiteral("boolean"));
    EXPECT_TRUE(d->findChild<AppTextField*>(QStringLiteral("fakerFieldEnum"))->isHidden());
    chooseType(d, QStringLiteral("enum"));
    EXPECT_FALSE(d->findChild<AppTextField*>(QStringLiteral("fakerFieldEnum"))->isHidden());
    // isVisibleTo() also counts a hidden parent, while isHidden() above looks only at the field's
    // own flag.
    EXPECT_TRUE(d->findChild<AppTextField*>(QStringLiteral("fakerFieldLength"))->isVisibleTo(d) == false);
    press(d, "fakerFieldSave");
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value->type, QStringLiteral("enum"));
    // The 3 typed as a minimum length survives integer, boolean and enum: changing the type does
    // not clear the limits.
    EXPECT_EQ(flow->value->min, QStringLiteral("3"));
}

TEST_F(FakerFieldDialogTest, ALimitSetThroughTheAccessibilityInterfaceIsSharedAndSaved) {
    auto flow = open(FakerFieldRule(QStringLiteral("f")));
    FakerFieldDialog* d = top();
    QAccessibleInterface* minLength =
        QAccessible::queryAccessibleInterface(field(d, QStringLiteral("Мин. длина"))->edit());
    ASSERT_TRUE(minLength && minLength->editableTextInterface());
    // Assistive technology inserts text without key events, so the dialog must not depend on
    // typing to notice the new limit.
    minLength->editableTextInterface()->insertText(0, QStringLiteral("4"));
    chooseType(d, QStringLiteral("integer"));
    EXPECT_EQ(field(d, QStringLiteral("Минимум"))->text(), QStringLiteral("4"));
    press(d, "fakerFieldSave");
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    ASSERT_TRUE(flow->value);
    EXPECT_EQ(flow->value->min, QStringLiteral("4"));
}

TEST_F(FakerFieldDialogTest, ObjectAndArrayAreOfferedAndDescribedTruly) {
    auto flow = open(FakerFieldRule(QStringLiteral("f")));
    FakerFieldDialog* d = top();
    auto* model = qobject_cast<QStandardItemModel*>(d->typeBox()->model());
    ASSERT_TRUE(model);
    // The first row is a group heading without item flags and cannot be chosen. The types
    // therefore start at index 1, and findText() would give -1 for a missing one.
    EXPECT_EQ(model->item(0)->text(), QStringLiteral("Базовые"));
    EXPECT_EQ(model->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_GE(d->typeBox()->findText(QStringLiteral("Объект · object")), 1);
    EXPECT_GE(d->typeBox()->findText(QStringLiteral("Массив · array")), 1);
    EXPECT_GE(d->typeBox()->findText(QStringLiteral("Целое число · integer")), 1);
    // The dialog's catalog offers object and array on top of the registry, so a lookup by name in
    // the registry finds neither.
    EXPECT_EQ(fakerTypes().size(), 35) << "the registry itself is unchanged";
    EXPECT_EQ(fakerTypeByName(QStringLiteral("object")), nullptr);
    chooseType(d, QStringLiteral("object"));
    EXPECT_EQ(d->hintText(),
              QStringLiteral("Объект: Объект. Вложенные поля настраиваются на вкладке «Правила»."));
    chooseType(d, QStringLiteral("array"));
    EXPECT_EQ(
        d->hintText(),
        QStringLiteral("Массив: Массив. Размер задаётся count или min/max, элементы — отдельным правилом."));
    d->findChild<QPushButton*>(QStringLiteral("fakerFieldCancel"))->click();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_FALSE(flow->value);

    auto unknown = open(FakerFieldRule(QStringLiteral("f"), QStringLiteral("mystery")));
    // A type the catalog does not know selects no row, and the hint explains it instead of another
    // type being chosen silently.
    EXPECT_EQ(top()->typeBox()->currentIndex(), -1);
    EXPECT_EQ(top()->hintText(), QStringLiteral("Неизвестный тип — значение не будет проверяться."));
    press(top(), "fakerFieldCancel");
    ASSERT_TRUE(waitUntil([&] { return unknown->done; }));
}

TEST_F(FakerFieldDialogTest, ANestedEditThenOuterCancelChangesNothing) {
    FakerFieldRule object(QStringLiteral("user"), QStringLiteral("object"));
    object.children = {FakerFieldRule(QStringLiteral("name"))};
    // The rule is passed on by value, but its child list is implicitly shared until one side
    // writes. This second copy is what shows later that the nested edit did not reach the caller's
    // rule.
    const FakerFieldRule original = object;
    auto flow = open(object);
    FakerFieldDialog* outer = top();
    AppIconAction* editChild = nullptr;
    // The object has one child, so one edit action is expected; with several matches the last
    // would be used.
    for (auto* action : outer->findChildren<AppIconAction*>()) {
        if (action->toolTip() == u"Изменить") {
            editChild = action;
        }
    }
    ASSERT_TRUE(editChild);
    // top() still means the outer dialog, so the inner one is found with a new snapshot.
    const QList<FakerFieldDialog*> before = dialogs();
    editChild->click();
    ASSERT_TRUE(waitUntil([&] { return newest(before) != nullptr; }));
    FakerFieldDialog* inner = newest(before);
    inner->nameField()->setText(QStringLiteral("fullName"));
    press(inner, "fakerFieldSave");
    // Saving the inner dialog changes the outer dialog's working children at once, before the
    // outer one is saved. The cancel below then discards them.
    ASSERT_TRUE(waitUntil([&] { return outer->children().first().name == u"fullName"; }));
    press(outer, "fakerFieldCancel");
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_FALSE(flow->value);
    EXPECT_EQ(object, original);

    // Saved, the nested change comes back; a change of kind drops the nested fields.
    auto again = open(object);
    // The rule still has its child "name" here, so the empty list after saving can only come from
    // the switch to string.
    chooseType(top(), QStringLiteral("string"));
    press(top(), "fakerFieldSave");
    ASSERT_TRUE(waitUntil([&] { return again->done; }));
    EXPECT_TRUE(again->value->children.isEmpty());
}

TEST_F(FakerFieldDialogTest, TheHeaderDialogTrimsAndNeedsAName) {
    using Header = std::pair<QString, QString>;
    auto flow = std::make_shared<Flow<Header>>();
    // Opened with a blank name, so the first submit has to be refused without any typing.
    start(flow, showFakerHeaderDialog(window.host.page(), QStringLiteral(" "), QString()));
    ASSERT_TRUE(waitUntil([&] { return window.host.findChild<AppFormDialog*>() != nullptr; }));
    auto* form = window.host.findChild<AppFormDialog*>();
    form->submit();
    QCoreApplication::processEvents();
    EXPECT_FALSE(flow->done);
    form->fields()[0]->setText(QStringLiteral(" X-Total-Count "));
    // Only the name is required: a value of blanks is trimmed to an empty one and accepted.
    // QString() equals any empty string, so the check does not tell null from empty.
    form->fields()[1]->setText(QStringLiteral("   "));
    form->submit();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, Header(QStringLiteral("X-Total-Count"), QString()));
}

TEST(FakerRuleSummary, ReadsAsTheListShowsIt) {
    // Builds a rule of the given type, lets the callback fill it in and returns its summary. The
    // name "f" does not appear in the result.
    const auto make = [](const char* type, auto setup) {
        FakerFieldRule r(QStringLiteral("f"), QString::fromLatin1(type));
        setup(r);
        return fakerRuleSummary(fakerTypeCatalog(), r);
    };
    const auto none = [](FakerFieldRule&) {};
    EXPECT_EQ(make("string", none), QStringLiteral("Строка"));
    EXPECT_EQ(make("integer",
                   [](FakerFieldRule& r) {
                       r.required = true;
                       r.min = QStringLiteral("1");
                       r.max = QStringLiteral("10");
                       r.nullable = true;
                   }),
              QStringLiteral("Целое число · обязательное · 1…10 · nullable"));
    // The type is found regardless of case, and a range with one end keeps the ellipsis on the
    // open side: "…10" here, "5…" below.
    EXPECT_EQ(make("Integer", [](FakerFieldRule& r) { r.max = QStringLiteral("10"); }),
              QStringLiteral("Целое число · …10"));
    EXPECT_EQ(make("number", [](FakerFieldRule& r) { r.min = QStringLiteral("5"); }),
              QStringLiteral("Число · 5…"));
    // The allowed values are shown as a count, the reference by its path.
    EXPECT_EQ(make("enum",
                   [](FakerFieldRule& r) {
                       r.enumValues = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
                       r.reference = QStringLiteral("req.params.id");
                   }),
              QStringLiteral("Одно из списка · 3 знач. · из req.params.id"));
    // Of a fixed value only the word «значение» is shown, not the "x" itself.
    EXPECT_EQ(make("mystery", [](FakerFieldRule& r) { r.value = QStringLiteral("x"); }),
              QStringLiteral("неизвестный тип · значение"));
    EXPECT_EQ(make("object", none), QStringLiteral("Объект"));
    // The order of the parts is fixed by the summary, not by the assignments: count is set first
    // here, yet the length comes before it.
    EXPECT_EQ(make("array",
                   [](FakerFieldRule& r) {
                       r.count = QStringLiteral("3");
                       r.length = 4;
                   }),
              QStringLiteral("Массив · длина 4 · ×3"));
}

TEST(FakerFieldList, HandsNewListsAndNeverChangesItsOwn) {
    OverlayWindow window;
    // Collects each list passed to the callback, so both the number of calls and their contents
    // can be checked.
    QList<QList<FakerFieldRule>> handed;
    const QList<FakerFieldRule> rules{FakerFieldRule(QStringLiteral("a")),
                                      FakerFieldRule(QStringLiteral("b"))};
    auto* list = new FakerFieldList(fakerTypeCatalog(), QStringLiteral("Поля"), {}, rules,
                                    QStringLiteral("Добавить поле"),
                                    [&](QList<FakerFieldRule> next) { handed.append(next); });
    window.host.setPage(list);
    // Each row's buttons are told apart by the field they belong to.
    QStringList names;
    for (const auto* action : list->findChildren<AppIconAction*>()) {
        names << action->accessibleName();
    }
    // Sorting makes the check independent of the order in which the buttons were created.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Изменить: a"), QStringLiteral("Изменить: b"),
                                  QStringLiteral("Удалить: a"), QStringLiteral("Удалить: b")}));
    // The answer must be waiting before add() asks for it. The new rule then goes after a and b,
    // at index 2.
    window.host.testHook().answerNext(FakerFieldRule(QStringLiteral("c"), QStringLiteral("uuid")));
    list->add();
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 1; }));
    EXPECT_EQ(handed[0].size(), 3);
    EXPECT_EQ(handed[0][2].type, QStringLiteral("uuid"));
    window.host.testHook().dismissNext();
    list->edit(0);
    // Lets the dismissed dialog finish, so a list handed by mistake would be counted below.
    processPendingEvents();
    EXPECT_EQ(handed.size(), 1) << "a cancelled edit hands nothing";
    // Removing asks nothing and calls back at once, so there is no wait before the check.
    list->remove(0);
    ASSERT_EQ(handed.size(), 2);
    EXPECT_EQ(handed[1].first().name, QStringLiteral("b"));
}

} // namespace
