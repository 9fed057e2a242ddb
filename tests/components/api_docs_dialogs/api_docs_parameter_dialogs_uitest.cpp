/*
 * Drives the query and path parameter dialogs as a user would and checks what they report and hand
 * back. A test builds a QueryDialog or PathDialog, which opens the dialog in its own overlay
 * window, finds controls by their visible labels and then submits or cancels. The outcome arrives
 * in a shared flow: once it is done, its value holds the saved result, or nothing after a cancel.
 * Validation texts are collected in Messages and id requests are counted in Ids, so a test can
 * tell a rejected submit from a saved one and a new parameter from an edited one. Each test starts
 * with fresh state.
 */
#include "dialog_driver.h"

#include "components/api_docs_dialogs/api_docs_dictionary_editor.h"
#include "widgets/app_icon_action.h"
#include "widgets/toast_center.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollBar>

using namespace velmora;
using namespace velmora::test;

namespace {

// Builds a stored parameter for a dialog to edit. Its fixed id 9_param differs from what the id
// maker gives, which starts at 1_param, so a test can tell a kept id from a new one.
ApiParameterDefinition parameter(const QString& name, const QString& type = QStringLiteral("string"),
                                 bool dictionary = false, QList<ApiDictionaryEntry> entries = {}) {
    ApiParameterDefinition::Fields f;
    f.id = QStringLiteral("9_param");
    f.name = name;
    f.type = type;
    f.isDictionary = dictionary;
    f.dictionaryEntries = std::move(entries);
    return ApiParameterDefinition(std::move(f));
}

// The description is derived from the value, so rows built from different values differ in both
// texts.
ApiDictionaryEntry entry(const QString& value) {
    return ApiDictionaryEntry({.value = value, .description = value + QStringLiteral(" означает")});
}

// Holds one open query parameter dialog and what it reports to. The form pointer is looked up in
// the window w, so it may be used only while that dialog is open; the results are read from the
// flow instead.
struct QueryDialog {
    OverlayWindow w;
    Messages messages;
    Ids ids;
    std::shared_ptr<Flow<ApiParameterDefinition>> flow = std::make_shared<Flow<ApiParameterDefinition>>();
    AppFormDialog* form = nullptr;

    explicit QueryDialog(std::optional<ApiParameterDefinition> initial) {
        // The form is looked up right after the start with no wait between, so the dialog must
        // already be the top layer when start returns. Otherwise form stays null and the control
        // lookups have nothing to search.
        start(flow,
              openApiDocsParameterDialog(w.host.page(), std::move(initial), fieldTools(w, messages, ids)));
        form = topForm(w);
    }
    // Runs before the members are destroyed, so the window still exists while the open layers
    // close and the flow ends. A test may therefore return early from a failed ASSERT with dialogs
    // still open.
    ~QueryDialog() { closeAll(w, flow); }
    ApiDocsChoiceField* type() const { return choice(form, QStringLiteral("Тип")); }
    AppSwitch* dictionary() const { return toggle(form, QStringLiteral("Справочник")); }
};

TEST(ParameterDialog, ANewParameterTakesItsIdAtOpeningAndSavesTrimmed) {
    QueryDialog d(std::nullopt);
    ASSERT_TRUE(d.form);
    EXPECT_EQ(d.form->accessibleName(), QStringLiteral("Параметр запроса"));
    // The id is requested once, before anything is typed or submitted.
    EXPECT_EQ(*d.ids.calls, 1);
    // Three blanks count as an empty name: the submit reports the field's label and leaves the
    // dialog open for the next attempt.
    type(textField(d.form, QStringLiteral("Имя поля")), QStringLiteral("   "));
    submit(d.w);
    EXPECT_EQ(d.messages.last(), QStringLiteral("Имя поля"));
    type(textField(d.form, QStringLiteral("Имя поля")), QStringLiteral("  page "));
    type(textField(d.form, QStringLiteral("Пример значения")), QStringLiteral(" 2 "));
    pick(d.type(), QStringLiteral("integer"));
    toggle(d.form, QStringLiteral("Обязательное поле"))->click();
    submit(d.w);
    ASSERT_TRUE(finished(d.flow));
    ASSERT_TRUE(d.flow->value);
    const ApiParameterDefinition& p = *d.flow->value;
    // The rejected submit did not cost an id: the saved one is still the first that the maker
    // gave, number 1 with the prefix param.
    EXPECT_EQ(p.id(), QStringLiteral("1_param"));
    EXPECT_EQ(p.name(), QStringLiteral("page"));
    EXPECT_EQ(p.type(), QStringLiteral("integer"));
    EXPECT_EQ(p.example(), QStringLiteral("2"));
    EXPECT_TRUE(p.required());
    EXPECT_FALSE(p.isDictionary());
}

// The example is two lines high and wraps a long value; it holds no line breaks, so Enter there
// saves and a pasted one becomes a space.
TEST(ParameterDialog, TheTwoLineExampleWrapsAndEnterThereSaves) {
    QueryDialog d(parameter(QStringLiteral("page")));
    // Keyboard focus takes hold only in an active window, and the typing further down relies on
    // it.
    d.w.host.activateWindow();
    AppTextField* example = textField(d.form, QStringLiteral("Пример значения"));
    ASSERT_TRUE(example);
    QPlainTextEdit* edit = example->plainEdit();
    ASSERT_TRUE(edit) << "a field of two lines";
    // Two lines from the start: a value wrapped to two fits, a third line scrolls.
    const int high = edit->height();
    // Adds one character at a time until the text is laid out in the wanted number of lines. For a
    // plain text edit the document height is counted in lines, not pixels, so it compares directly
    // with lines and needs no font size.
    const auto wrapTo = [&](int lines) {
        while (edit->document()->documentLayout()->documentSize().height() < lines) {
            edit->insertPlainText(QStringLiteral("x"));
        }
        // Lets pending layout work run before the height and the scroll range are read.
        QCoreApplication::processEvents();
    };
    wrapTo(2);
    // Two full lines change neither the height nor the scroll range, so nothing is hidden yet. The
    // third line below keeps the height too and makes the range grow above zero.
    EXPECT_EQ(edit->height(), high);
    EXPECT_EQ(edit->verticalScrollBar()->maximum(), 0);
    wrapTo(3);
    EXPECT_EQ(edit->height(), high);
    EXPECT_GT(edit->verticalScrollBar()->maximum(), 0);
    edit->clear();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("42"));
    // The pasted text begins with a line break. Typed 42 plus this paste must read 42 43 on one
    // line, and the Enter that follows must save exactly that.
    QApplication::clipboard()->setText(QStringLiteral("\n43"));
    edit->paste();
    EXPECT_EQ(example->text(), QStringLiteral("42 43"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(finished(d.flow));
    ASSERT_TRUE(d.flow->value);
    EXPECT_EQ(d.flow->value->example(), QStringLiteral("42 43"));
}

TEST(ParameterDialog, TheDictionaryKeepsItsTypesAndItsValuesOnlyWhileOn) {
    // Starts from boolean because a dictionary does not offer that type, so turning the switch on
    // has to move the choice to string.
    QueryDialog d(parameter(QStringLiteral("flag"), QStringLiteral("boolean")));
    EXPECT_EQ(d.type()->value(), QStringLiteral("boolean"));
    d.dictionary()->click();
    EXPECT_EQ(d.type()->value(), QStringLiteral("string"));
    EXPECT_EQ(d.type()->offeredValues(), (QStringList{"string", "integer", "number"}));
    // A dictionary parameter has no single example, so the field is hidden while the switch is on.
    EXPECT_FALSE(shown(textField(d.form, QStringLiteral("Пример значения")), d.form));
    // Checked in order: the name, then the values.
    type(textField(d.form, QStringLiteral("Имя поля")), QString());
    // At this point both the name and the values are missing. Only the first failed check is the
    // last one reported, which proves the order; filling in the name then brings up the message
    // about the values.
    submit(d.w);
    EXPECT_EQ(d.messages.last(), QStringLiteral("Имя поля"));
    type(textField(d.form, QStringLiteral("Имя поля")), QStringLiteral("status"));
    submit(d.w);
    EXPECT_EQ(d.messages.last(), QStringLiteral("Добавьте хотя бы одно значение справочника"));
    addDictionaryValue(d.w, QStringLiteral("active"), QStringLiteral("Активен"));
    // With the value dialog gone, the same parameter form is on top again and not a newly opened
    // one.
    EXPECT_EQ(topForm(d.w), d.form);
    // Turning the switch off offers boolean again but does not bring back the earlier choice: the
    // type stays string.
    d.dictionary()->click();
    EXPECT_EQ(d.type()->offeredValues(), (QStringList{"string", "integer", "number", "boolean"}));
    EXPECT_EQ(d.type()->value(), QStringLiteral("string"));
    type(textField(d.form, QStringLiteral("Пример значения")), QStringLiteral("x"));
    submit(d.w);
    ASSERT_TRUE(finished(d.flow));
    ASSERT_TRUE(d.flow->value);
    EXPECT_FALSE(d.flow->value->isDictionary());
    // One value was added above, yet with the switch off at saving it is left out of the result.
    EXPECT_TRUE(d.flow->value->dictionaryEntries().isEmpty());
    EXPECT_EQ(d.flow->value->example(), QStringLiteral("x"));
}

TEST(ParameterDialog, SavesTheValuesWhileTheDictionaryIsOnWithoutExample) {
    QueryDialog d(parameter(QStringLiteral("status"), QStringLiteral("string"), false));
    // Typed before the switch goes on, so the field holds text when it is hidden. The saved
    // example must be empty all the same.
    type(textField(d.form, QStringLiteral("Пример значения")), QStringLiteral("typed"));
    d.dictionary()->click();
    addDictionaryValue(d.w, QStringLiteral("a"), QStringLiteral("A"));
    addDictionaryValue(d.w, QStringLiteral("b"), QStringLiteral("B"));
    submit(d.w);
    ASSERT_TRUE(finished(d.flow));
    ASSERT_TRUE(d.flow->value);
    EXPECT_TRUE(d.flow->value->isDictionary());
    ASSERT_EQ(d.flow->value->dictionaryEntries().size(), 2);
    // The second value added is the second one saved, so the order of entry is kept.
    EXPECT_EQ(d.flow->value->dictionaryEntries().at(1).value(), QStringLiteral("b"));
    EXPECT_EQ(d.flow->value->example(), QString());
}

TEST(ParameterDialog, OpensAStoredTypeOutsideTheRuleAsString) {
    // Two ways for a stored type to be outside the offered list: boolean is fine for a plain
    // parameter but not for a dictionary, and object is not offered for a plain one. Both open as
    // string.
    for (const auto& [type, dictionary] :
         {std::pair{QStringLiteral("boolean"), true}, std::pair{QStringLiteral("object"), false}}) {
        QueryDialog d(parameter(QStringLiteral("x"), type, dictionary, {entry(QStringLiteral("1"))}));
        EXPECT_EQ(d.type()->value(), QStringLiteral("string")) << type.toStdString();
    }
}

TEST(ParameterDialog, NestedCancelsAndAnOuterCancelLeaveTheValuesAlone) {
    QueryDialog d(parameter(QStringLiteral("status"), QStringLiteral("string"), true,
                            {entry(QStringLiteral("a")), entry(QStringLiteral("b"))}));
    // A cancelled value dialog changes nothing.
    ASSERT_TRUE(openOver(d.w, button(d.w, "addDictionaryValue")));
    type(textField(topForm(d.w), QStringLiteral("Значение")), QStringLiteral("c"));
    cancel(d.w, Cancel::escape);
    // Waits until only the parameter dialog is left, so that the later steps act on it and not on
    // the value dialog being closed.
    ASSERT_TRUE(waitUntil([&] { return openDialogs(d.w) == 1; }));
    auto* editor = d.form->findChild<ApiDocsDictionaryEditor*>();
    ASSERT_EQ(editor->entries().size(), 2);
    // Editing a row opens its entry; deleting asks nothing.
    auto edits = d.form->findChildren<AppIconAction*>(QStringLiteral("editDictionaryValue"));
    ASSERT_EQ(edits.size(), 2);
    // Index 1 is the second row, so the value dialog must open with b already filled in. Saving bb
    // then has to replace that entry in place.
    ASSERT_TRUE(openOver(d.w, edits.at(1)));
    EXPECT_EQ(textField(topForm(d.w), QStringLiteral("Значение"))->text(), QStringLiteral("b"));
    type(textField(topForm(d.w), QStringLiteral("Значение")), QStringLiteral("bb"));
    ASSERT_TRUE(submitNested(d.w));
    EXPECT_EQ(editor->entries().at(1).value(), QStringLiteral("bb"));
    // Removes the first row, a, with no dialog to confirm. Of the two entries only the renamed bb
    // remains.
    d.form->findChildren<AppIconAction*>(QStringLiteral("deleteDictionaryValue")).first()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(editor->entries().size(), 1);
    // The edit and the deletion above changed only the editor inside the dialog. Cancelling drops
    // them, and the flow ends without a value.
    cancel(d.w, Cancel::outside);
    ASSERT_TRUE(finished(d.flow));
    EXPECT_FALSE(d.flow->value);
}

TEST(ParameterDialog, AValueThatArrivesAfterTheDialogClosedIsDropped) {
    QueryDialog d(parameter(QStringLiteral("status"), QStringLiteral("string"), true));
    // The value dialog answers on the next turn; the parameter dialog is cancelled before that.
    d.w.host.testHook().answerNext(entry(QStringLiteral("late")));
    button(d.w, "addDictionaryValue")->click();
    // The answer comes from the test hook and not from a dialog of its own, so the top form here
    // is still the parameter dialog and this cancels that one.
    cancel(d.w, Cancel::button);
    ASSERT_TRUE(finished(d.flow));
    EXPECT_FALSE(d.flow->value);
    // An empty hook shows that the value dialog was really asked for and the prepared answer was
    // taken. Without this check the test could pass with no late value at all.
    EXPECT_TRUE(d.w.host.testHook().isEmpty());
    // Gives the late value a turn to arrive while the window and the closed dialog's flow are
    // still held by the test.
    QCoreApplication::processEvents();
}

TEST(ParameterDialog, AnArrayParameterIsSavedPlain) {
    // Gives all three array fields values that differ from the expected result, so each check
    // below shows a reset: the flag goes off, the item type becomes string and the item example
    // becomes empty.
    ApiParameterDefinition stored =
        parameter(QStringLiteral("ids")).copyWith([](ApiParameterDefinition::Fields& f) {
            f.isArray = true;
            f.arrayItemType = QStringLiteral("integer");
            f.arrayItemExample = QStringLiteral("1");
        });
    QueryDialog d(stored);
    submit(d.w);
    ASSERT_TRUE(finished(d.flow));
    ASSERT_TRUE(d.flow->value);
    EXPECT_FALSE(d.flow->value->isArray());
    EXPECT_EQ(d.flow->value->arrayItemType(), QStringLiteral("string"));
    EXPECT_EQ(d.flow->value->arrayItemExample(), QString());
    // Editing keeps the stored id, and the maker is not called even once.
    EXPECT_EQ(d.flow->value->id(), QStringLiteral("9_param"));
    EXPECT_EQ(*d.ids.calls, 0);
}

// ---- path parameter -------------------------------------------------------------------------

struct PathDialog {
    OverlayWindow w;
    Messages messages;
    Ids ids;
    std::shared_ptr<Flow<ApiDocsPathParamDialogResult>> flow =
        std::make_shared<Flow<ApiDocsPathParamDialogResult>>();
    AppFormDialog* form = nullptr;

    PathDialog(QStringList taken, std::optional<ApiParameterDefinition> initial, const QString& path) {
        start(flow, openApiDocsPathParameterDialog(w.host.page(), std::move(taken), std::move(initial), path,
                                                   fieldTools(w, messages, ids)));
        form = topForm(w);
    }
    ~PathDialog() { closeAll(w, flow); }
    AppTextField* name() const { return textField(form, QStringLiteral("Имя параметра")); }
    QString preview() const { return form->findChild<QLabel*>(QStringLiteral("pathPreview"))->text(); }
    QString status() const { return form->findChild<QLabel*>(QStringLiteral("placeholderStatus"))->text(); }
    // Gives the message of the first toast, or an empty string when there is none, so a case that
    // expects no toast can compare with an empty text.
    QString toast() {
        return w.host.toasts().toasts().isEmpty() ? QString() : w.host.toasts().toasts().first().message;
    }
};

TEST(PathParameterDialog, RenamesEveryPlaceholderOfTheStoredName) {
    // The stored name id occurs twice in the path, and the taken name postId does not collide with
    // the new one. The typed userId is trimmed first, so both places become {userId} without
    // blanks.
    PathDialog d({QStringLiteral("postId")}, parameter(QStringLiteral("id")),
                 QStringLiteral("/users/{id}/posts/{id}"));
    ASSERT_TRUE(d.form);
    EXPECT_EQ(d.form->accessibleName(), QStringLiteral("Path parameter"));
    EXPECT_EQ(d.status(), QStringLiteral("Плейсхолдер найден в URL."));
    type(d.name(), QStringLiteral(" userId "));
    submit(d.w);
    ASSERT_TRUE(finished(d.flow));
    ASSERT_TRUE(d.flow->value);
    EXPECT_EQ(d.flow->value->path, QStringLiteral("/users/{userId}/posts/{userId}"));
    EXPECT_EQ(d.flow->value->parameter.name(), QStringLiteral("userId"));
    // The helper that built the stored parameter does not set this flag, yet a path parameter
    // comes back as required.
    EXPECT_TRUE(d.flow->value->parameter.required());
    EXPECT_FALSE(d.flow->value->parameter.isArray());
}

TEST(PathParameterDialog, ChecksInOrderAndNeverAddsAPlaceholder) {
    // One submit and its expected outcome. An empty savedPath marks a case that must be rejected;
    // in the others the dialog closes and only the returned path is compared.
    struct Case {
        const char* name;
        QStringList taken;
        std::optional<ApiParameterDefinition> initial;
        QString path;
        QString typed;
        bool dictionary;
        QString message; // through the validation message
        QString toast;   // shown as it is
        QString savedPath;
    };
    const QString taken = QStringLiteral("Path param с таким именем уже существует");
    // The early rows break several rules at once to fix the order: blank name, taken name,
    // dictionary without values, missing placeholder. For /a with the taken name id and an empty
    // dictionary, only the toast may appear. The last row has an empty stored name and the path
    // /u/{}: replacing {} would give /u/{id}, so the rejection proves that nothing was replaced.
    const Case cases[] = {
        {"blank name before a taken one",
         {QStringLiteral("id")},
         std::nullopt,
         "/users/{id}",
         "  ",
         false,
         QStringLiteral("Имя параметра"),
         {},
         {}},
        {"taken name", {QStringLiteral("id")}, std::nullopt, "/users/{id}", "id", true, {}, taken, {}},
        {"taken before the dictionary",
         {QStringLiteral("id")},
         std::nullopt,
         "/a",
         "id",
         true,
         {},
         taken,
         {}},
        {"dictionary before the placeholder",
         {},
         std::nullopt,
         "/a",
         "id",
         true,
         QStringLiteral("Добавьте хотя бы одно значение справочника"),
         {},
         {}},
        {"missing placeholder",
         {},
         std::nullopt,
         "/users",
         "id",
         false,
         QStringLiteral("Добавьте плейсхолдер {id} в path запроса"),
         {},
         {}},
        {"placeholder in a path without its slash",
         {},
         std::nullopt,
         "users/{id}",
         "id",
         false,
         {},
         {},
         QStringLiteral("/users/{id}")},
        {"other letter case is no taken name",
         {QStringLiteral("ID")},
         std::nullopt,
         "/u/{id}",
         "id",
         false,
         {},
         {},
         QStringLiteral("/u/{id}")},
        {"an edited parameter keeps its name",
         {QStringLiteral("other")},
         parameter(QStringLiteral("id")),
         "/u/{id}",
         "id",
         false,
         {},
         {},
         QStringLiteral("/u/{id}")},
        {"stored placeholder gone: the new one must be there",
         {},
         parameter(QStringLiteral("old")),
         "/u/{new}",
         "new",
         false,
         {},
         {},
         QStringLiteral("/u/{new}")},
        {"stored placeholder gone and the new one missing",
         {},
         parameter(QStringLiteral("old")),
         "/u/{x}",
         "new",
         false,
         QStringLiteral("Добавьте плейсхолдер {new} в path запроса"),
         {},
         {}},
        {"an empty stored name replaces nothing",
         {},
         parameter(QString()),
         "/u/{}",
         "id",
         false,
         QStringLiteral("Добавьте плейсхолдер {id} в path запроса"),
         {},
         {}},
    };
    for (const Case& c : cases) {
        // A new dialog per case starts with no messages and no toasts, so an empty expected text
        // really means that this channel stayed silent.
        PathDialog d(c.taken, c.initial, c.path);
        type(d.name(), c.typed);
        if (c.dictionary) {
            toggle(d.form, QStringLiteral("Справочник"))->click();
        }
        submit(d.w);
        if (c.savedPath.isEmpty()) {
            EXPECT_FALSE(d.flow->done) << c.name;
            EXPECT_EQ(d.messages.last(), c.message) << c.name;
            EXPECT_EQ(d.toast(), c.toast) << c.name;
            // A rejected submit leaves the typed name as it was, blanks included.
            EXPECT_EQ(d.name()->text(), c.typed) << c.name;
        } else {
            ASSERT_TRUE(finished(d.flow)) << c.name;
            ASSERT_TRUE(d.flow->value) << c.name;
            EXPECT_EQ(d.flow->value->path, c.savedPath) << c.name;
        }
    }
}

TEST(PathParameterDialog, ThePreviewFollowsTheTypeTheSwitchAndTheValuesNotTheTyping) {
    PathDialog d({}, std::nullopt, QStringLiteral("/users/{id}"));
    EXPECT_EQ(*d.ids.calls, 1);
    auto* link = d.form->findChild<QWidget*>(QStringLiteral("urlLinkBox"));
    // Joins the texts of all labels in the link box, so the checks do not depend on how the
    // sentence is split among them.
    const auto sentence = [&] {
        QStringList texts;
        for (QLabel* l : link->findChildren<QLabel*>()) {
            texts << l->text();
        }
        return texts.join(QLatin1Char('|'));
    };
    EXPECT_TRUE(sentence().contains(QStringLiteral("плейсхолдер `{param}` в поле path запроса.")));
    EXPECT_EQ(
        d.status(),
        QStringLiteral("Плейсхолдер пока не найден в URL. Добавь его в path запроса перед сохранением."));
    // Typing alone leaves the old sentence in place. The new name shows only after the next type
    // pick, switch click or added value; the three steps below try each with a different name.
    type(d.name(), QStringLiteral("id"));
    EXPECT_TRUE(sentence().contains(QStringLiteral("`{param}`")));
    pick(choice(d.form, QStringLiteral("Тип")), QStringLiteral("integer"));
    EXPECT_TRUE(sentence().contains(QStringLiteral("`{id}`")));
    EXPECT_EQ(d.status(), QStringLiteral("Плейсхолдер найден в URL."));
    EXPECT_EQ(d.preview(), QStringLiteral("/users/{id}"));
    type(d.name(), QStringLiteral("userId"));
    toggle(d.form, QStringLiteral("Справочник"))->click();
    EXPECT_TRUE(sentence().contains(QStringLiteral("`{userId}`")));
    type(d.name(), QStringLiteral("other"));
    addDictionaryValue(d.w, QStringLiteral("1"), QStringLiteral("один"));
    EXPECT_TRUE(sentence().contains(QStringLiteral("`{other}`")));
}

TEST(PathParameterDialog, AStoredBooleanDictionaryKeepsItsTypeUntilTheSwitchMovesIt) {
    {
        PathDialog d(
            {},
            parameter(QStringLiteral("id"), QStringLiteral("boolean"), true, {entry(QStringLiteral("1"))}),
            QStringLiteral("/u/{id}"));
        // Boolean is not among a dictionary's types, so nothing is selected. The query dialog
        // opens the same stored parameter as string, while here an untouched save must give
        // boolean back.
        EXPECT_EQ(choice(d.form, QStringLiteral("Тип"))->comboBox()->currentIndex(), -1);
        submit(d.w);
        ASSERT_TRUE(finished(d.flow));
        ASSERT_TRUE(d.flow->value);
        EXPECT_EQ(d.flow->value->parameter.type(), QStringLiteral("boolean"));
        EXPECT_TRUE(d.flow->value->parameter.isDictionary());
        EXPECT_EQ(d.flow->value->parameter.dictionaryEntries().size(), 1);
    }
    PathDialog d(
        {}, parameter(QStringLiteral("id"), QStringLiteral("boolean"), true, {entry(QStringLiteral("1"))}),
        QStringLiteral("/u/{id}"));
    // Off and on again ends with the dictionary on as before, but the switch has moved the type to
    // one the dictionary offers, so string is saved instead of boolean.
    toggle(d.form, QStringLiteral("Справочник"))->click();
    toggle(d.form, QStringLiteral("Справочник"))->click();
    submit(d.w);
    ASSERT_TRUE(finished(d.flow));
    EXPECT_EQ(d.flow->value->parameter.type(), QStringLiteral("string"));
}

TEST(PathParameterDialog, CancellingGivesNothing) {
    for (Cancel how : {Cancel::button, Cancel::escape, Cancel::outside}) {
        PathDialog d({}, parameter(QStringLiteral("id")), QStringLiteral("/u/{id}"));
        // An unsaved change is pending, so each way of cancelling has something to discard.
        type(d.name(), QStringLiteral("changed"));
        cancel(d.w, how);
        ASSERT_TRUE(finished(d.flow));
        EXPECT_FALSE(d.flow->value);
    }
}

} // namespace
