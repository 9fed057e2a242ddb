/*
 * Opens the dialog for one field of a request body, changes its type, nested fields, dictionary or
 * file and checks the definition it saves. What the dialog offers depends on the body mode, and
 * what it shows depends on the chosen type. Hidden parts keep their working copies while the
 * dialog is open, but saving leaves them out. A stored type that the mode does not offer is the
 * exception: it survives a save until the user picks another. Nested fields are edited in dialogs
 * stacked over the first, and their changes reach the result only if each level above is saved as
 * well.
 */
#include "dialog_driver.h"

#include "components/api_docs_dialogs/api_docs_body_field_parts.h"
#include "components/api_docs_dialogs/api_docs_dictionary_editor.h"
#include "support/ui/fake_file_dialogs.h"
#include "widgets/app_icon_action.h"

#include <QLabel>

using namespace velmora;
using namespace velmora::test;

namespace {

// Builds a stored field with a fixed id. Children share that id too, so the tests tell fields
// apart by name. Settings beyond these, such as isArray or filePath, are added with copyWith.
ApiBodyFieldDefinition field(const QString& name, const QString& type,
                             QList<ApiBodyFieldDefinition> children = {}) {
    ApiBodyFieldDefinition::Fields f;
    f.id = QStringLiteral("5_body");
    f.name = name;
    f.type = type;
    f.children = std::move(children);
    return ApiBodyFieldDefinition(std::move(f));
}

// Holds one open body field dialog with the window and the fakes behind it. Each instance has its
// own window, so a test may have two dialogs at once without either being on top of the other.
struct BodyDialog {
    OverlayWindow w;
    Messages messages;
    Ids ids;
    FakeFileDialogs files;
    std::shared_ptr<Flow<ApiBodyFieldDefinition>> flow = std::make_shared<Flow<ApiBodyFieldDefinition>>();
    AppFormDialog* form = nullptr;

    // An empty initial means a new field; otherwise the dialog edits the one given.
    BodyDialog(const QString& mode, std::optional<ApiBodyFieldDefinition> initial) {
        ApiDocsFieldDialogTools tools = fieldTools(w, messages, ids);
        // The tools keep only the address of the fake, which works because files is a member and
        // outlives the dialog closed in the destructor.
        tools.fileDialogs = &files;
        start(flow, openApiDocsBodyFieldDialog(w.host.page(), mode, tools, std::move(initial)));
        form = topForm(w);
    }
    // Closing comes first, while the members the dialog points to are still there.
    ~BodyDialog() { closeAll(w, flow); }
    ApiDocsChoiceField* type() const { return choice(form, QStringLiteral("Тип")); }
    // Finds the list of the first dialog, not of one opened over it; for a nested dialog the tests
    // search from topForm instead.
    ApiDocsNestedFields* nested() const { return form->findChild<ApiDocsNestedFields*>(); }
    // Submits and gives the saved field. The result is empty when the save was refused and the
    // dialog stayed open, so callers check it before reading from it.
    std::optional<ApiBodyFieldDefinition> save() {
        submit(w);
        return finished(flow) ? flow->value : std::nullopt;
    }
};

// Adds a nested field of the given name and type through the dialog opened over the top one.
void addNested(OverlayWindow& w, const QString& name, const QString& type) {
    // Leaves the new dialog open with its fields filled in: the caller must follow with
    // submitNested to keep the field or cancel to drop it. The parameter named type hides the
    // helper of the same name, which is why that one is called with its full namespace below.
    ASSERT_TRUE(openOver(w, button(w, "addNestedField")));
    EXPECT_EQ(topForm(w)->accessibleName(), QStringLiteral("Поле JSON body"));
    ::velmora::test::type(textField(topForm(w), QStringLiteral("Имя поля")), name);
    pick(choice(topForm(w), QStringLiteral("Тип")), type);
}

// JSON alone offers object, and form-data alone offers file. The item types are narrower still:
// array is missing from each list, so arrays don't nest directly, and file is missing even in
// form-data.
TEST(BodyFieldDialog, OffersTheTypesOfTheBodyMode) {
    struct Case {
        QString mode;
        QString title;
        QStringList types;
        QStringList itemTypes;
    };
    const Case cases[] = {
        {ApiBodyModes::Json,
         QStringLiteral("Поле JSON body"),
         {"string", "integer", "number", "boolean", "object", "array"},
         {"string", "integer", "number", "boolean", "object"}},
        {ApiBodyModes::FormData,
         QStringLiteral("Поле тела запроса"),
         {"string", "integer", "number", "boolean", "file", "array"},
         {"string", "integer", "number", "boolean"}},
        {ApiBodyModes::UrlEncoded,
         QStringLiteral("Поле тела запроса"),
         {"string", "integer", "number", "boolean", "array"},
         {"string", "integer", "number", "boolean"}},
    };
    for (const Case& c : cases) {
        BodyDialog d(c.mode, std::nullopt);
        EXPECT_EQ(d.form->accessibleName(), c.title);
        EXPECT_EQ(d.type()->offeredValues(), c.types) << c.mode.toStdString();
        EXPECT_EQ(choice(d.form, QStringLiteral("Тип элемента списка"))->offeredValues(), c.itemTypes);
        // A new field takes its id when the dialog opens, before anything is saved. The request
        // dialog differs here, as it asks for one only at saving.
        EXPECT_EQ(*d.ids.calls, 1);
    }
}

TEST(BodyFieldDialog, ANewFieldIsAStringWithABodyId) {
    BodyDialog d(ApiBodyModes::Json, std::nullopt);
    EXPECT_EQ(d.type()->value(), QStringLiteral("string"));
    type(textField(d.form, QStringLiteral("Имя поля")), QStringLiteral("  "));
    submit(d.w);
    EXPECT_EQ(d.messages.last(), QStringLiteral("Имя поля"));
    type(textField(d.form, QStringLiteral("Имя поля")), QStringLiteral(" email "));
    type(textField(d.form, QStringLiteral("Пример значения")), QStringLiteral(" a@b.c "));
    const auto saved = d.save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->id(), QStringLiteral("1_body"));
    EXPECT_EQ(saved->name(), QStringLiteral("email"));
    EXPECT_EQ(saved->example(), QStringLiteral("a@b.c"));
}

// The isArray flag outweighs the stored type: a "string" with the flag set opens as an array and
// is saved with the type "array". Its own example is hidden for an array, so "dropped" does not
// survive the save, while the item's example 7 does.
TEST(BodyFieldDialog, AStoredArrayOpensAsArrayWithItsItemSettings) {
    ApiBodyFieldDefinition stored =
        field(QStringLiteral("tags"), QStringLiteral("string")).copyWith([](auto& f) {
            f.isArray = true;
            f.arrayItemType = QStringLiteral("integer");
            f.arrayItemExample = QStringLiteral("7");
            f.example = QStringLiteral("dropped");
        });
    BodyDialog d(ApiBodyModes::Json, stored);
    EXPECT_EQ(d.type()->value(), QStringLiteral("array"));
    EXPECT_TRUE(shown(choice(d.form, QStringLiteral("Тип элемента списка")), d.form));
    EXPECT_FALSE(shown(textField(d.form, QStringLiteral("Пример значения")), d.form));
    EXPECT_FALSE(shown(toggle(d.form, QStringLiteral("Справочник")), d.form));
    const auto saved = d.save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->type(), QStringLiteral("array"));
    EXPECT_TRUE(saved->isArray());
    EXPECT_EQ(saved->arrayItemType(), QStringLiteral("integer"));
    EXPECT_EQ(saved->arrayItemExample(), QStringLiteral("7"));
    EXPECT_EQ(saved->example(), QString());
}

// Opening a field in another mode and saving it must not lose data. The list shows nothing chosen,
// index -1, yet the stored type is still the field's value, and the file or children that belong
// to it are saved with it.
TEST(BodyFieldDialog, AStoredTypeTheModeDoesNotOfferIsKeptWithItsFileAndChildren) {
    {
        ApiBodyFieldDefinition upload =
            field(QStringLiteral("avatar"), QStringLiteral("file")).copyWith([](auto& f) {
                f.filePath = QStringLiteral("/tmp/a.png");
            });
        BodyDialog d(ApiBodyModes::UrlEncoded, upload);
        EXPECT_EQ(d.type()->comboBox()->currentIndex(), -1);
        // Another field is edited as well, to show that an ordinary change does not count as
        // choosing a type.
        type(textField(d.form, QStringLiteral("Описание поля")), QStringLiteral("Аватар"));
        const auto saved = d.save();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->type(), QStringLiteral("file"));
        EXPECT_EQ(saved->filePath(), QStringLiteral("/tmp/a.png"));
        EXPECT_EQ(saved->description(), QStringLiteral("Аватар"));
    }
    {
        BodyDialog d(ApiBodyModes::FormData,
                     field(QStringLiteral("address"), QStringLiteral("object"),
                           {field(QStringLiteral("city"), QStringLiteral("string"))}));
        EXPECT_EQ(d.type()->comboBox()->currentIndex(), -1);
        const auto saved = d.save();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->type(), QStringLiteral("object"));
        ASSERT_EQ(saved->children().size(), 1);
    }
    {
        // An array of objects opened in a form mode keeps its item type and the objects' fields.
        const ApiBodyFieldDefinition people = field(QStringLiteral("people"), QStringLiteral("object"),
                                                    {field(QStringLiteral("name"), QStringLiteral("string"))})
                                                  .copyWith([](auto& f) {
                                                      f.isArray = true;
                                                      f.arrayItemType = QStringLiteral("object");
                                                  });
        BodyDialog d(ApiBodyModes::FormData, people);
        EXPECT_EQ(d.type()->value(), QStringLiteral("array"));
        EXPECT_EQ(choice(d.form, QStringLiteral("Тип элемента списка"))->comboBox()->currentIndex(), -1);
        const auto saved = d.save();
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->isArray());
        EXPECT_EQ(saved->arrayItemType(), QStringLiteral("object"));
        ASSERT_EQ(saved->children().size(), 1);
        // Picked by the user, a scalar item type leaves no fields behind.
        BodyDialog picked(ApiBodyModes::FormData, people);
        // From here on the item type is integer, which has no fields, so the child "name" is left
        // out although the stored field had it.
        pick(choice(picked.form, QStringLiteral("Тип элемента списка")), QStringLiteral("integer"));
        const auto scalar = picked.save();
        ASSERT_TRUE(scalar);
        EXPECT_EQ(scalar->arrayItemType(), QStringLiteral("integer"));
        EXPECT_TRUE(scalar->children().isEmpty());
    }
    // Picking an offered type is the user's choice: the file goes.
    ApiBodyFieldDefinition upload =
        field(QStringLiteral("avatar"), QStringLiteral("file")).copyWith([](auto& f) {
            f.filePath = QStringLiteral("/tmp/a.png");
        });
    BodyDialog d(ApiBodyModes::UrlEncoded, upload);
    // The same upload as in the first block, but now with a type from the list. The path belongs
    // to "file" alone and is saved empty.
    pick(d.type(), QStringLiteral("string"));
    const auto saved = d.save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->type(), QStringLiteral("string"));
    EXPECT_EQ(saved->filePath(), QString());
}

// An object without fields is refused, and so is an array whose items are objects. Each has its
// own message, so the check must look at the item type as well as at the type.
TEST(BodyFieldDialog, ObjectsAndArraysOfObjectsNeedNestedFields) {
    BodyDialog d(ApiBodyModes::Json, field(QStringLiteral("user"), QStringLiteral("string")));
    pick(d.type(), QStringLiteral("object"));
    EXPECT_TRUE(shown(d.nested(), d.form));
    EXPECT_FALSE(shown(textField(d.form, QStringLiteral("Пример значения")), d.form));
    submit(d.w);
    EXPECT_EQ(d.messages.last(), QStringLiteral("Добавьте хотя бы одно вложенное поле объекта"));
    pick(d.type(), QStringLiteral("array"));
    pick(choice(d.form, QStringLiteral("Тип элемента списка")), QStringLiteral("object"));
    // An object's description and example come from its nested fields, so the item's own two
    // fields are hidden and the nested list takes their place.
    EXPECT_FALSE(shown(textField(d.form, QStringLiteral("Описание элемента")), d.form));
    EXPECT_FALSE(shown(textField(d.form, QStringLiteral("Пример элемента")), d.form));
    EXPECT_TRUE(d.nested()->findChildren<QLabel*>().size() > 0);
    submit(d.w);
    EXPECT_EQ(d.messages.last(), QStringLiteral("Добавьте хотя бы одно поле для объекта в массиве"));
    EXPECT_FALSE(d.flow->done);
}

TEST(BodyFieldDialog, NestedFieldsToAnyDepthReachTheFieldOnlyWithEverySave) {
    BodyDialog d(ApiBodyModes::FormData, std::nullopt);
    // Not offered outside JSON.
    EXPECT_FALSE(d.type()->offeredValues().contains(QStringLiteral("object")));
    // Done by hand to put this dialog away before the nested part begins. The destructor calls
    // closeAll once more at the end, so it has to cope with a dialog that is already closed.
    closeAll(d.w, d.flow);

    BodyDialog j(ApiBodyModes::Json, field(QStringLiteral("order"), QStringLiteral("object")));
    // The type is object, so this dialog has a nested list of its own to go further down from.
    addNested(j.w, QStringLiteral("customer"), QStringLiteral("object"));
    AppFormDialog* level1 = topForm(j.w);
    // Two levels down, then saved back up.
    addNested(j.w, QStringLiteral("name"), QStringLiteral("string"));
    ASSERT_TRUE(submitNested(j.w));
    EXPECT_EQ(topForm(j.w), level1);
    // The new field is in the list of the second dialog only. It gets to the first one when the
    // second is saved below.
    ASSERT_EQ(level1->findChild<ApiDocsNestedFields*>()->children().size(), 1);
    // A cancelled third level leaves the second as it was.
    addNested(j.w, QStringLiteral("ignored"), QStringLiteral("string"));
    cancel(j.w, Cancel::escape);
    // Closing is not finished when cancel returns, so wait until the second dialog is on top again
    // before reading its list.
    ASSERT_TRUE(waitUntil([&] { return topForm(j.w) == level1; }));
    EXPECT_EQ(level1->findChild<ApiDocsNestedFields*>()->children().size(), 1);
    // The save is accepted because customer, an object, has its one nested field by now.
    ASSERT_TRUE(submitNested(j.w));
    ASSERT_EQ(j.nested()->children().size(), 1);
    EXPECT_EQ(j.nested()->children().first().children().first().name(), QStringLiteral("name"));
    // Editing a nested field and cancelling it changes nothing.
    ASSERT_TRUE(openOver(j.w, j.form->findChild<AppIconAction*>(QStringLiteral("editNestedField"))));
    type(textField(topForm(j.w), QStringLiteral("Имя поля")), QStringLiteral("renamed"));
    cancel(j.w, Cancel::button);
    ASSERT_TRUE(waitUntil([&] { return topForm(j.w) == j.form; }));
    EXPECT_EQ(j.nested()->children().first().name(), QStringLiteral("customer"));
    const auto saved = j.save();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->children().size(), 1);
    EXPECT_EQ(saved->children().first().name(), QStringLiteral("customer"));
    EXPECT_EQ(saved->children().first().children().first().name(), QStringLiteral("name"));
}

// The changes are saved in the nested dialog and shown in the parent's list, and still have to
// vanish with the parent. An added and a deleted field are both tried, for each way to cancel.
TEST(BodyFieldDialog, CancellingTheParentDropsItsNestedChanges) {
    for (Cancel how : {Cancel::button, Cancel::escape, Cancel::outside}) {
        BodyDialog d(ApiBodyModes::Json, field(QStringLiteral("order"), QStringLiteral("object"),
                                               {field(QStringLiteral("id"), QStringLiteral("integer"))}));
        addNested(d.w, QStringLiteral("extra"), QStringLiteral("string"));
        ASSERT_TRUE(submitNested(d.w));
        // The list holds id and extra at this point, and deleting the first leaves one. Only the
        // count is checked, which is why two changes end at the size the list began with.
        d.form->findChildren<AppIconAction*>(QStringLiteral("deleteNestedField")).first()->click();
        // Lets the work queued by the click run before the list is counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(d.nested()->children().size(), 1);
        cancel(d.w, how);
        ASSERT_TRUE(finished(d.flow));
        EXPECT_FALSE(d.flow->value);
    }
}

TEST(BodyFieldDialog, WorkingCopiesStayUntilSavingAndOnlyWhatIsShownIsSaved) {
    BodyDialog d(ApiBodyModes::Json, field(QStringLiteral("user"), QStringLiteral("object"),
                                           {field(QStringLiteral("id"), QStringLiteral("integer"))}));
    // Going to string and back hides the nested list and shows it again. The child must still be
    // there, so that trying out a type costs the user nothing.
    pick(d.type(), QStringLiteral("string"));
    pick(d.type(), QStringLiteral("object"));
    EXPECT_EQ(d.nested()->children().size(), 1);
    // Now the field is saved while the list is hidden, and the child that was kept until here is
    // left out.
    pick(d.type(), QStringLiteral("string"));
    const auto saved = d.save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->type(), QStringLiteral("string"));
    EXPECT_TRUE(saved->children().isEmpty());
}

// A boolean can't have a dictionary, so the stored isDictionary of this field has no effect. The
// switch is hidden at first and is off when a string makes it visible, but the stored entry is
// still there once it is turned on.
TEST(BodyFieldDialog, TheDictionaryFollowsTheType) {
    ApiBodyFieldDefinition flag =
        field(QStringLiteral("flag"), QStringLiteral("boolean")).copyWith([](auto& f) {
            f.isDictionary = true;
            f.dictionaryEntries = {
                ApiDictionaryEntry({.value = QStringLiteral("1"), .description = QStringLiteral("да")})};
        });
    {
        BodyDialog d(ApiBodyModes::Json, flag);
        EXPECT_FALSE(shown(toggle(d.form, QStringLiteral("Справочник")), d.form));
        pick(d.type(), QStringLiteral("string"));
        AppSwitch* dictionary = toggle(d.form, QStringLiteral("Справочник"));
        ASSERT_TRUE(shown(dictionary, d.form));
        EXPECT_FALSE(dictionary->isChecked());
        dictionary->click();
        // With the dictionary on, boolean, object and array leave the list, so a type that can't
        // carry one can't be picked.
        EXPECT_EQ(d.type()->offeredValues(), (QStringList{"string", "integer", "number"}));
        const auto saved = d.save();
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->isDictionary());
        EXPECT_EQ(saved->dictionaryEntries().size(), 1);
    }
    // The same field as a string: here the stored flag does count, the switch opens turned on, and
    // it stays on when the type changes to integer, which allows a dictionary too.
    BodyDialog d(ApiBodyModes::Json, flag.copyWith([](auto& f) { f.type = QStringLiteral("string"); }));
    EXPECT_TRUE(toggle(d.form, QStringLiteral("Справочник"))->isChecked());
    pick(d.type(), QStringLiteral("integer"));
    EXPECT_TRUE(toggle(d.form, QStringLiteral("Справочник"))->isChecked());
    // boolean is not offered while the dictionary is on; switched off, it is, and switches nothing back.
    toggle(d.form, QStringLiteral("Справочник"))->click();
    pick(d.type(), QStringLiteral("boolean"));
    EXPECT_FALSE(shown(toggle(d.form, QStringLiteral("Справочник")), d.form));
    // The editor still holds the entry as a working copy, while the save below gives an empty list
    // because the dictionary is off.
    EXPECT_EQ(d.form->findChild<ApiDocsDictionaryEditor*>()->entries().size(), 1);
    const auto saved = d.save();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->isDictionary());
    EXPECT_TRUE(saved->dictionaryEntries().isEmpty());
}

// The value and the list are checked apart: a stored item type is kept as the value even where the
// list has no entry for it. An empty item type is different, as it becomes string, which is on
// offer and shown as chosen.
TEST(BodyFieldDialog, StoredItemTypesTheModeDoesNotOfferStayWithNoneChosen) {
    const auto array = [](const QString& item) {
        return field(QStringLiteral("list"), QStringLiteral("array")).copyWith([&](auto& f) {
            f.isArray = true;
            f.arrayItemType = item;
        });
    };
    struct Case {
        QString mode;
        QString item;
        QString value;
        bool chosen; // shown as chosen in the list
    };
    // Neither mode offers file for items, and object is offered in JSON only, so the same stored
    // object is chosen there and not in form-data.
    const Case cases[] = {{ApiBodyModes::Json, QStringLiteral("file"), QStringLiteral("file"), false},
                          {ApiBodyModes::FormData, QStringLiteral("file"), QStringLiteral("file"), false},
                          {ApiBodyModes::FormData, QStringLiteral("object"), QStringLiteral("object"), false},
                          {ApiBodyModes::Json, QStringLiteral("object"), QStringLiteral("object"), true},
                          {ApiBodyModes::Json, QString(), QStringLiteral("string"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString() + " " + c.item.toStdString());
        BodyDialog d(c.mode, array(c.item));
        ApiDocsChoiceField* itemType = choice(d.form, QStringLiteral("Тип элемента списка"));
        EXPECT_EQ(itemType->value(), c.value);
        // The index is -1 when nothing is chosen, so 0 and above means that an entry is.
        EXPECT_EQ(itemType->comboBox()->currentIndex() >= 0, c.chosen);
    }
}

// A file field can be saved with or without a path. The box shows which it is: with no file the
// button offers to choose and there is nothing to clear, with one it offers to replace.
TEST(BodyFieldDialog, TheFileBoxChoosesReplacesAndClearsTheFile) {
    BodyDialog d(ApiBodyModes::FormData, field(QStringLiteral("doc"), QStringLiteral("file")));
    auto* box = d.form->findChild<ApiDocsFileBox*>();
    ASSERT_TRUE(shown(box, d.form));
    auto* chooseButton = box->findChild<QPushButton*>(QStringLiteral("chooseFile"));
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("filePath"))->text(), QStringLiteral("Файл не выбран"));
    EXPECT_EQ(chooseButton->text(), QStringLiteral("Выбрать"));
    EXPECT_FALSE(shown(box->findChild<AppIconAction*>(QStringLiteral("clearFile")), d.form));
    // The fake dialog answers from this queue. A single answer is put in, so the second click
    // below finds none and acts as a cancelled choice.
    d.files.answers.push_back(QStringLiteral("/data/report.pdf"));
    chooseButton->click();
    // The answer does not arrive within the click, so wait for the path to change.
    ASSERT_TRUE(waitUntil([&] { return box->path() == QStringLiteral("/data/report.pdf"); }));
    // No filters means that files of any kind may be chosen.
    EXPECT_TRUE(d.files.requests.back().filters.empty());
    EXPECT_EQ(chooseButton->text(), QStringLiteral("Заменить"));
    // A cancelled choice keeps the file.
    chooseButton->click();
    // The path can't be waited for here, as it should stay the same. Waiting for the second
    // request and then running the events gives a wrong change the time to show.
    ASSERT_TRUE(waitUntil([&] { return d.files.requests.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(box->path(), QStringLiteral("/data/report.pdf"));
    auto saved = d.save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->filePath(), QStringLiteral("/data/report.pdf"));

    // The saved field is opened again, which checks that the stored path fills the box and makes
    // the clear action visible from the start.
    BodyDialog e(ApiBodyModes::FormData, *saved);
    auto* clear =
        e.form->findChild<ApiDocsFileBox*>()->findChild<AppIconAction*>(QStringLiteral("clearFile"));
    ASSERT_TRUE(shown(clear, e.form));
    clear->click();
    saved = e.save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->filePath(), QString());
}

} // namespace
