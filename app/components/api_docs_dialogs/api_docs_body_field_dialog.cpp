// The body field dialog.

#include "components/api_docs_dialogs/api_docs_field_dialogs.h"

#include "components/api_docs_dialogs/api_docs_body_field_parts.h"
#include "components/api_docs_dialogs/api_docs_dialog_controls.h"
#include "components/api_docs_dialogs/api_docs_dictionary_editor.h"
#include "utils/unicode_text.h"
#include "widgets/app_switch.h"

#include <memory>

namespace velmora {

namespace {

const QString kString = QStringLiteral("string");
const QString kObject = QStringLiteral("object");
const QString kArray = QStringLiteral("array");
const QString kFile = QStringLiteral("file");
const QStringList kScalarTypes = {kString, QStringLiteral("integer"), QStringLiteral("number"),
                                  QStringLiteral("boolean")};
// The scalar types without boolean: these are the ones that can have a list of dictionary values.
const QStringList kDictionaryTypes = {kString, QStringLiteral("integer"), QStringLiteral("number")};

// The controls and working state of one open dialog.
struct BodyFieldState {
    // The body mode stays fixed while the dialog is open; the two type lists below are derived
    // from it once.
    QString mode;
    QStringList types;
    QStringList itemTypes;
    // The field as it was on opening, or an empty one with a fresh id. Saving copies from it, and
    // it is not changed in between.
    ApiBodyFieldDefinition start;
    // The current choice, where "array" is a type like the others. The model also has a separate
    // isArray flag, which is folded into this value on opening and written out again by save().
    QString type;
    QString itemType;

    // These stay null until the form builder has made the controls, so present() and save() must
    // not run before that. The form owns them, not this state.
    AppTextField* name = nullptr;
    AppTextField* description = nullptr;
    ApiDocsChoiceField* typeChoice = nullptr;
    ApiDocsSwitchRow* dictionary = nullptr;
    ApiDocsSwitchRow* required = nullptr;
    ApiDocsChoiceField* itemTypeChoice = nullptr;
    AppTextField* itemDescription = nullptr;
    AppTextField* itemExample = nullptr;
    AppTextField* example = nullptr;
    ApiDocsFileBox* file = nullptr;
    ApiDocsDictionaryEditor* values = nullptr;
    ApiDocsNestedFields* nested = nullptr;

    bool arraysAllowed() const { return mode != ApiBodyModes::None; }
    bool isArray() const { return arraysAllowed() && type == kArray; }
    bool supportsDictionary() const { return !isArray() && kDictionaryTypes.contains(type); }
    // The type is tested first, so a switch that is hidden but still on does not count.
    bool dictionaryOn() const { return supportsDictionary() && dictionary->isOn(); }
    bool showsExample() const { return !isArray() && type != kObject && type != kFile && !dictionaryOn(); }
    // Only a JSON body edits nested fields, either for an object or for an array whose items are
    // objects.
    bool showsNestedChildren() const {
        return mode == ApiBodyModes::Json && (type == kObject || (isArray() && itemType == kObject));
    }
    // A stored type this mode does not offer, not changed by the user: it is kept as it is, with
    // its nested fields and file.
    bool keepsStoredType() const { return !types.contains(type); }
    // The same for the item type of an array (objects in a form mode).
    bool keepsStoredItemType() const { return isArray() && !itemTypes.contains(itemType); }

    // Derives the visibility of the type-dependent controls from the state alone, so it can run
    // after any change and in any order of clicks. Hiding a control leaves its content in place,
    // and save() decides what is kept.
    void present() const {
        // While the dictionary switch is on, the list shrinks to the three dictionary types. The
        // value is set again after the options so that the field shows the current type against
        // the new list.
        typeChoice->setOptions(ApiDocsChoiceField::plain(dictionaryOn() ? kDictionaryTypes : types));
        typeChoice->setValue(type);
        dictionary->setVisible(supportsDictionary());
        itemTypeChoice->setVisible(isArray());
        itemDescription->setVisible(isArray() && itemType != kObject);
        itemExample->setVisible(isArray() && itemType != kObject);
        example->setVisible(showsExample());
        // The mode is not asked here: a stored file field still shows its box in a mode that no
        // longer offers files.
        file->setVisible(type == kFile);
        values->setVisible(dictionaryOn());
        nested->setVisible(showsNestedChildren());
        // The flag only selects the wording of the nested list. It is also true for types such as
        // string, where the list is hidden and the wording does not show.
        nested->setForArray(type != kObject);
    }

    // Runs all checks before building the result, so a refused save changes nothing. The checks
    // use the same predicates as present(), so a control hidden by them cannot block saving.
    std::optional<ApiBodyFieldDefinition> save(const ApiDocsRequiredFieldMessage& message) const {
        const QString trimmedName = trimUnicode(name->text());
        const QList<ApiBodyFieldDefinition>& children = nested->children();
        if (trimmedName.isEmpty()) {
            message(QStringLiteral("Имя поля"));
            return std::nullopt;
        }
        if (dictionaryOn() && values->entries().isEmpty()) {
            message(QStringLiteral("Добавьте хотя бы одно значение справочника"));
            return std::nullopt;
        }
        // Applies only where nested fields can be edited. An object kept from another mode may
        // have none and still be saved.
        if (showsNestedChildren() && type == kObject && children.isEmpty()) {
            message(QStringLiteral("Добавьте хотя бы одно вложенное поле объекта"));
            return std::nullopt;
        }
        if (showsNestedChildren() && type == kArray && children.isEmpty()) {
            message(QStringLiteral("Добавьте хотя бы одно поле для объекта в массиве"));
            return std::nullopt;
        }
        const bool array = isArray();
        // Items that are objects are described by their nested fields, so the item description and
        // example are saved empty for them.
        const bool itemTexts = array && itemType != kObject;
        return start.copyWith([&](ApiBodyFieldDefinition::Fields& f) {
            f.name = trimmedName;
            f.description = trimUnicode(description->text());
            // For a list of integers this writes type "array", isArray true and arrayItemType
            // "integer".
            f.type = type;
            f.required = required->isOn();
            f.isArray = array;
            // A field that is no array gets "string" here, the same value the dialog starts from
            // when the item type is empty.
            f.arrayItemType = array ? itemType : kString;
            f.arrayItemDescription = itemTexts ? trimUnicode(itemDescription->text()) : QString();
            f.arrayItemExample = itemTexts ? trimUnicode(itemExample->text()) : QString();
            // Text typed for a type that was later changed is dropped only now, so switching back
            // before saving brings it back.
            f.example = showsExample() ? trimUnicode(example->text()) : QString();
            f.filePath = type == kFile ? file->path() : QString();
            f.isDictionary = dictionaryOn();
            f.dictionaryEntries = dictionaryOn() ? values->entries() : QList<ApiDictionaryEntry>();
            // Children survive in three cases: they are on screen, the stored type is not offered,
            // or the stored item type is not offered. A stored object opened in form-data mode
            // keeps its children, while an object changed to string in JSON mode loses them.
            f.children = showsNestedChildren() || keepsStoredType() || keepsStoredItemType()
                             ? children
                             : QList<ApiBodyFieldDefinition>();
        });
    }
};

ApiBodyFieldDefinition newBodyField(const ApiDocsIdMaker& nextId) {
    ApiBodyFieldDefinition::Fields f;
    f.id = nextId(QStringLiteral("body"));
    return ApiBodyFieldDefinition(std::move(f));
}

} // namespace

// JSON gives string, integer, number, boolean, object, array. Form data has file in place of
// object, and other modes have only the scalars and array.
QStringList apiDocsBodyFieldTypes(const QString& bodyMode) {
    QStringList types = kScalarTypes;
    if (bodyMode == ApiBodyModes::Json) {
        types.append(kObject);
    } else if (bodyMode == ApiBodyModes::FormData) {
        types.append(kFile);
    }
    types.append(kArray);
    return types;
}

// Neither file nor array is offered here, so a list cannot directly hold lists; in JSON that takes
// an object in between.
QStringList apiDocsBodyFieldItemTypes(const QString& bodyMode) {
    QStringList types = kScalarTypes;
    if (bodyMode == ApiBodyModes::Json) {
        types.append(kObject);
    }
    return types;
}

QCoro::Task<std::optional<ApiBodyFieldDefinition>>
openApiDocsBodyFieldDialog(QWidget* context, QString bodyMode, ApiDocsFieldDialogTools tools,
                           std::optional<ApiBodyFieldDefinition> initial) {
    // Shared by the builder, the signal handlers and the save closure, so it lives until the last
    // of them is gone.
    auto state = std::make_shared<BodyFieldState>();
    state->mode = bodyMode;
    state->types = apiDocsBodyFieldTypes(bodyMode);
    state->itemTypes = apiDocsBodyFieldItemTypes(bodyMode);
    // A new field takes its id now, even when the dialog is then cancelled.
    state->start = initial ? *initial : newBodyField(tools.nextId);
    const ApiBodyFieldDefinition& start = state->start;
    // The array flag wins over the stored type text: a field with type "integer" and the flag set
    // opens as "array".
    state->type = state->arraysAllowed() && start.isArray() ? kArray : start.type();
    // An item type the mode does not offer stays, shown as none chosen, until the user picks one.
    state->itemType = start.arrayItemType().isEmpty() ? kString : start.arrayItemType();
    // Repeats the test of supportsDictionary() on the stored values, because the switch that
    // dictionaryOn() reads does not exist yet.
    const bool dictionaryOn = start.isDictionary() && !(start.isArray() && state->arraysAllowed()) &&
                              kDictionaryTypes.contains(start.type());
    const QString title = bodyMode == ApiBodyModes::Json ? QStringLiteral("Поле JSON body")
                                                         : QStringLiteral("Поле тела запроса");
    return showFormDialog<ApiBodyFieldDefinition>(
        context, apiDocsDialogOptions(title, 820),
        [state, dictionaryOn, tools = std::move(tools)](AppFormDialog& form) {
            // The controls are added in the order they appear on screen, and all of them are made,
            // hidden ones included, because present() touches them without a null check.
            BodyFieldState& s = *state;
            s.name = addApiDocsTextField(form, QStringLiteral("Имя поля"), s.start.name());
            s.description =
                addApiDocsTextField(form, QStringLiteral("Описание поля"), s.start.description(), 3);
            s.typeChoice =
                new ApiDocsChoiceField(QStringLiteral("Тип"), ApiDocsChoiceField::plain(s.types), s.type);
            form.addWidget(s.typeChoice);
            auto* panel = new ApiDocsSwitchPanel;
            s.dictionary = panel->addRow(QStringLiteral("Справочник"), QString(), dictionaryOn);
            s.required = panel->addRow(QStringLiteral("Обязательное поле"), QString(), s.start.required());
            form.addWidget(panel);
            s.itemTypeChoice = new ApiDocsChoiceField(QStringLiteral("Тип элемента списка"),
                                                      ApiDocsChoiceField::plain(s.itemTypes), s.itemType);
            form.addWidget(s.itemTypeChoice);
            s.itemDescription = addApiDocsTextField(form, QStringLiteral("Описание элемента"),
                                                    s.start.arrayItemDescription(), 3);
            s.itemExample =
                addApiDocsTextField(form, QStringLiteral("Пример элемента"), s.start.arrayItemExample(), 2);
            s.example = addApiDocsTextField(form, QStringLiteral("Пример значения"), s.start.example(), 2);
            s.file = new ApiDocsFileBox(s.start.filePath(), tools.fileDialogs, &form);
            form.addWidget(s.file);
            s.values =
                new ApiDocsDictionaryEditor(s.start.dictionaryEntries(), tools.openDictionaryValue, &form);
            form.addWidget(s.values);
            s.nested = new ApiDocsNestedFields(s.start.children(), tools, &form);
            form.addWidget(s.nested);
            // Must come after the last control is made. It hides what the initial type does not
            // use.
            s.present();
            // The connections live with the form's controls; the state lives as long as they do.
            QObject::connect(s.typeChoice, &ApiDocsChoiceField::picked, s.typeChoice,
                             [state](const QString& type) {
                                 // The type is stored before the switch is touched, so a present()
                                 // started by the switch's signal already sees the new type.
                                 state->type = type;
                                 // Without this the switch would stay on while hidden, and going
                                 // from string to boolean and back would turn the dictionary on
                                 // again.
                                 if (!kDictionaryTypes.contains(type)) {
                                     state->dictionary->toggle()->setChecked(false);
                                 }
                                 state->present();
                             });
            QObject::connect(s.itemTypeChoice, &ApiDocsChoiceField::picked, s.itemTypeChoice,
                             [state](const QString& itemType) {
                                 state->itemType = itemType;
                                 state->present();
                             });
            // Turning the switch changes the type list, the example field and the value editor
            // together, so the whole view is derived again.
            QObject::connect(s.dictionary->toggle(), &AppSwitch::toggled, s.dictionary,
                             [state] { state->present(); });
            applyApiDocsDialogFrame(form);
            // The closure shares the live state, so it saves the choices as they stand at that
            // moment, not those from when the form was built.
            return [state, message = tools.showValidationMessage]() { return state->save(message); };
        });
}

} // namespace velmora
