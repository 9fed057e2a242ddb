// The query and path parameter dialogs.

#include "components/api_docs_dialogs/api_docs_field_dialogs.h"

#include "components/api_docs_dialogs/api_docs_dialog_controls.h"
#include "components/api_docs_dialogs/api_docs_dictionary_editor.h"
#include "models/api_docs/api_docs_helpers.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_style_sheet.h"
#include "utils/unicode_text.h"
#include "widgets/app_label.h"
#include "widgets/app_switch.h"
#include "widgets/toast_center.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The order matters: the first item is the fallback for an unknown stored type, and the first
// dictionary type replaces one a dictionary cannot have. Both lists therefore begin with "string".
const QStringList kParameterTypes = {QStringLiteral("string"), QStringLiteral("integer"),
                                     QStringLiteral("number"), QStringLiteral("boolean")};
// While the dictionary is on, only these.
const QStringList kDictionaryTypes = {QStringLiteral("string"), QStringLiteral("integer"),
                                      QStringLiteral("number")};

// Sets only the id and the required flag; the other fields keep the defaults of Fields. nextId is
// called without a test, so it must be set whenever a dialog opens with no initial parameter.
ApiParameterDefinition newParameter(const ApiDocsIdMaker& nextId, bool required) {
    ApiParameterDefinition::Fields f;
    f.id = nextId(QStringLiteral("param"));
    f.required = required;
    return ApiParameterDefinition(std::move(f));
}

// The controls the two dialogs share: the type, the dictionary switch, the example and the
// dictionary values, kept to the dictionary rule.
struct ParameterControls {
    // Borrowed pointers: the struct is copied into the slots and the save callback, and all copies
    // read the same live widgets.
    ApiDocsChoiceField* type;
    AppSwitch* dictionary;
    AppTextField* example;
    ApiDocsDictionaryEditor* values;

    bool dictionaryOn() const { return dictionary->isChecked(); }
    // The example field and the value list both exist all the time and are only hidden, so
    // flipping the switch back and forth loses nothing typed. The toggle handlers move the type
    // off "boolean" before calling this, because the shorter list does not offer it.
    void showDictionaryState() const {
        type->setOptions(ApiDocsChoiceField::plain(dictionaryOn() ? kDictionaryTypes : kParameterTypes));
        example->setVisible(!dictionaryOn());
        values->setVisible(dictionaryOn());
    }
    ApiParameterDefinition result(const ApiParameterDefinition& start, const QString& name,
                                  const QString& description, bool required) const {
        // Works from a copy of the starting parameter, so the id and whatever else is not assigned
        // below carry over from it.
        return start.copyWith([&](ApiParameterDefinition::Fields& f) {
            f.name = name;
            f.description = description;
            f.type = type->value();
            f.required = required;
            // The dialogs have no array controls, so a save turns an array parameter into a plain
            // one and resets its item fields.
            f.isArray = false;
            f.arrayItemType = QStringLiteral("string");
            f.arrayItemDescription.clear();
            f.arrayItemExample.clear();
            // The example and the dictionary exclude each other: the side that is switched off is
            // stored empty, even if its hidden widget still holds content.
            f.example = dictionaryOn() ? QString() : trimUnicode(example->text());
            f.isDictionary = dictionaryOn();
            f.dictionaryEntries = dictionaryOn() ? values->entries() : QList<ApiDictionaryEntry>();
        });
    }
};

// Adds the type choice; the caller puts the switch panel after it, then calls addRest.
ApiDocsChoiceField* addTypeChoice(AppFormDialog& form, const QString& type) {
    // Starts with all four types, even for a dictionary; showDictionaryState narrows the list once
    // the other controls exist. The given type should be one of the four, which both callers
    // ensure by falling back to the first.
    auto* choice =
        new ApiDocsChoiceField(QStringLiteral("Тип"), ApiDocsChoiceField::plain(kParameterTypes), type);
    form.addWidget(choice);
    return choice;
}

} // namespace

// Not a coroutine: it returns the task of showFormDialog, so the code before the return runs
// during the call itself. The outer lambda fills the form and hands back an inner one, which turns
// the widgets into a result or gives nullopt after reporting what is wrong.
QCoro::Task<std::optional<ApiParameterDefinition>>
openApiDocsParameterDialog(QWidget* context, std::optional<ApiParameterDefinition> initial,
                           ApiDocsFieldDialogTools tools) {
    // A new parameter takes its id now, even when the dialog is then cancelled.
    const ApiParameterDefinition start = initial ? *initial : newParameter(tools.nextId, false);
    return showFormDialog<ApiParameterDefinition>(
        context, apiDocsDialogOptions(QStringLiteral("Параметр запроса"), 760),
        [start, tools = std::move(tools)](AppFormDialog& form) {
            AppTextField* name = addApiDocsTextField(form, QStringLiteral("Имя поля"), start.name());
            AppTextField* description =
                addApiDocsTextField(form, QStringLiteral("Описание поля"), start.description(), 3);
            // Two steps, since a type can be valid for a parameter and still not for a dictionary:
            // an unlisted type becomes "string" here, while "boolean" passes and is replaced below
            // only if the dictionary is on.
            QString type = kParameterTypes.contains(start.type()) ? start.type() : kParameterTypes.first();
            if (start.isDictionary() && !kDictionaryTypes.contains(type)) {
                type = kDictionaryTypes.first();
            }
            ApiDocsChoiceField* typeChoice = addTypeChoice(form, type);
            auto* panel = new ApiDocsSwitchPanel;
            ApiDocsSwitchRow* dictionary =
                panel->addRow(QStringLiteral("Справочник"), QString(), start.isDictionary());
            ApiDocsSwitchRow* required =
                panel->addRow(QStringLiteral("Обязательное поле"), QString(), start.required());
            form.addWidget(panel);
            // Two lines high; a query value has no line breaks, so Enter there saves.
            AppTextField* example =
                addApiDocsTextField(form, QStringLiteral("Пример значения"), start.example(), 2, false);
            // The editor gets the form as well, so that a value dialog finishing after this form
            // has closed changes nothing.
            auto* values =
                new ApiDocsDictionaryEditor(start.dictionaryEntries(), tools.openDictionaryValue, &form);
            form.addWidget(values);
            const ParameterControls controls{typeChoice, dictionary->toggle(), example, values};
            controls.showDictionaryState();
            // The editor is the context object, so the connection ends with it. The type is
            // corrected before the options are narrowed; in the other order the field would
            // briefly hold a type missing from its list.
            QObject::connect(dictionary->toggle(), &AppSwitch::toggled, values, [controls](bool on) {
                if (on && !kDictionaryTypes.contains(controls.type->value())) {
                    controls.type->setValue(kDictionaryTypes.first());
                }
                controls.showDictionaryState();
            });
            applyApiDocsDialogFrame(form);
            return [start, tools, name, description, required,
                    controls]() -> std::optional<ApiParameterDefinition> {
                // Trimmed before the test, so a name of spaces counts as empty, and the trimmed
                // form is what gets saved. The checks stop at the first failure, so one message is
                // shown per attempt.
                const QString trimmedName = trimUnicode(name->text());
                if (trimmedName.isEmpty()) {
                    tools.showValidationMessage(QStringLiteral("Имя поля"));
                    return std::nullopt;
                }
                // Tested only while the switch is on; an empty list is fine for an ordinary
                // parameter, whose entries are not saved anyway.
                if (controls.dictionaryOn() && controls.values->entries().isEmpty()) {
                    tools.showValidationMessage(QStringLiteral("Добавьте хотя бы одно значение справочника"));
                    return std::nullopt;
                }
                return controls.result(start, trimmedName, trimUnicode(description->text()),
                                       required->isOn());
            };
        });
}

namespace {

// "Связь с URL": the sentence naming the placeholder and whether the path has it; amber-bordered
// while it does not.
class UrlLinkBox : public AppTintPanel {
public:
    // The border colour is passed as a callback instead of a value, so it can follow both the
    // theme and m_found after construction.
    UrlLinkBox()
        : AppTintPanel(
              &AppThemeContext::appPanelAlt, [this] { return borderColor(); }, 12) {
        setObjectName(QStringLiteral("urlLinkBox"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(6);
        column->addWidget(apiDocsDialogHeading(QStringLiteral("Связь с URL"), this));
        m_sentence = new AppLabel(QString(), AppFonts::body(), &AppThemeContext::appTextSecondary, this);
        m_sentence->setElided(false);
        column->addWidget(m_sentence);
        m_status = new QLabel(this);
        m_status->setObjectName(QStringLiteral("placeholderStatus"));
        m_status->setFont(AppFonts::smallBody());
        m_status->setWordWrap(true);
        column->addWidget(m_status);
    }

    // Has to be called once after construction, as the constructor leaves both labels empty.
    void present(const QString& placeholder, bool found) {
        m_found = found;
        m_sentence->setText(QStringLiteral("Path параметр должен существовать как плейсхолдер `") +
                            placeholder + QStringLiteral("` в поле path запроса."));
        m_status->setText(found
                              ? QStringLiteral("Плейсхолдер найден в URL.")
                              : QStringLiteral("Плейсхолдер пока не найден в URL. Добавь его в path запроса "
                                               "перед сохранением."));
        m_status->setStyleSheet(
            QStringLiteral("color: %1;").arg(found ? QStringLiteral("#2FA67A") : QStringLiteral("#E4A646")));
        // The labels refresh through their own setters; this call is for the panel's border, whose
        // colour depends on m_found.
        update();
    }
    QString sentence() const { return m_sentence->text(); }
    QString status() const { return m_status->text(); }

private:
    // The missing state uses the same amber as the status text. The alpha of either colour is
    // overwritten: 0.40 when the placeholder is found, 0.52 when it is not.
    QColor borderColor() const {
        QColor border = m_found ? AppThemeContext::appBorder() : QColor::fromRgba(0xFFE4A646);
        border.setAlphaF(m_found ? 0.40F : 0.52F);
        return border;
    }

    AppLabel* m_sentence;
    QLabel* m_status;
    bool m_found = false;
};

// Returns the box and passes the label inside it out through the reference, so the caller can set
// its text later. The label belongs to the box, which has no parent until the caller adds it to
// the form.
QWidget* previewBox(QLabel*& path) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(apiDocsDialogHeading(QStringLiteral("Предпросмотр URL-шаблона"), box));
    path = new QLabel(box);
    path->setObjectName(QStringLiteral("pathPreview"));
    path->setFont(AppFonts::code(13));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    path->setWordWrap(true);
    // Must follow setTextInteractionFlags, where QLabel sets a focus policy of its own.
    // StrongFocus lets Tab reach the label, so its text can be selected without a mouse.
    path->setFocusPolicy(Qt::StrongFocus);
    path->setAccessibleName(QStringLiteral("Предпросмотр URL-шаблона"));
    column->addWidget(path);
    return box;
}

} // namespace

QCoro::Task<std::optional<ApiDocsPathParamDialogResult>>
openApiDocsPathParameterDialog(QWidget* context, QStringList takenNames,
                               std::optional<ApiParameterDefinition> initial, QString path,
                               ApiDocsFieldDialogTools tools) {
    // A path parameter is required from the start, and the save passes true again, so this dialog
    // offers no switch for it.
    const ApiParameterDefinition start = initial ? *initial : newParameter(tools.nextId, true);
    // A new parameter has no stored name, so it never renames a placeholder.
    const std::optional<QString> storedName =
        initial ? std::optional<QString>(initial->name()) : std::nullopt;
    // The context is held as a QPointer because the save callback uses it much later, to show the
    // duplicate-name toast.
    return showFormDialog<ApiDocsPathParamDialogResult>(
        context, apiDocsDialogOptions(QStringLiteral("Path parameter"), 780),
        [start, storedName, takenNames = std::move(takenNames), path = std::move(path),
         tools = std::move(tools), view = QPointer<QWidget>(context)](AppFormDialog& form) {
            AppTextField* name = addApiDocsTextField(form, QStringLiteral("Имя параметра"), start.name());
            AppTextField* description =
                addApiDocsTextField(form, QStringLiteral("Описание параметра"), start.description(), 3);
            // Unlike the query dialog, a stored "boolean" dictionary stays: the list then shows no choice.
            ApiDocsChoiceField* typeChoice = addTypeChoice(
                form, kParameterTypes.contains(start.type()) ? start.type() : kParameterTypes.first());
            auto* panel = new ApiDocsSwitchPanel;
            ApiDocsSwitchRow* dictionary =
                panel->addRow(QStringLiteral("Справочник"), QString(), start.isDictionary());
            form.addWidget(panel);
            auto* link = new UrlLinkBox;
            form.addWidget(link);
            AppTextField* example =
                addApiDocsTextField(form, QStringLiteral("Пример значения"), start.example());
            auto* values =
                new ApiDocsDictionaryEditor(start.dictionaryEntries(), tools.openDictionaryValue, &form);
            form.addWidget(values);
            QLabel* preview = nullptr;
            form.addWidget(previewBox(preview));
            const ParameterControls controls{typeChoice, dictionary->toggle(), example, values};
            // Drawn at the start and after a change of the type, the switch or the values; typing
            // a name alone does not redraw it.
            const auto redraw = [=] {
                // With no name typed yet, "param" stands in, so the box and the preview still have
                // a placeholder to show. The save callback has no such fallback and refuses an
                // empty name.
                QString previewName = trimUnicode(name->text());
                if (previewName.isEmpty()) {
                    previewName = QStringLiteral("param");
                }
                // Starts from the original path and stored name each time, not from the last
                // preview, so renames do not pile up: with "id" stored, drawing "userId" and then
                // "uid" resolves "id" to "uid" the second time.
                const QString previewPath = resolveApiDocsPathPlaceholder(previewName, storedName, path);
                link->present(apiDocsPathPlaceholder(previewName),
                              apiDocsPathContainsPlaceholder(previewPath, previewName));
                preview->setText(previewPath);
            };
            // Called by hand once, because the connections below report only later changes.
            controls.showDictionaryState();
            redraw();
            QObject::connect(dictionary->toggle(), &AppSwitch::toggled, values, [controls, redraw](bool on) {
                if (on && !kDictionaryTypes.contains(controls.type->value())) {
                    controls.type->setValue(kDictionaryTypes.first());
                }
                controls.showDictionaryState();
                redraw();
            });
            QObject::connect(typeChoice, &ApiDocsChoiceField::picked, link, redraw);
            QObject::connect(values, &ApiDocsDictionaryEditor::entriesChanged, link, redraw);
            applyApiDocsDialogFrame(form);
            return [start, storedName, takenNames, path, tools, view, name, description,
                    controls]() -> std::optional<ApiDocsPathParamDialogResult> {
                const QString trimmedName = trimUnicode(name->text());
                if (trimmedName.isEmpty()) {
                    tools.showValidationMessage(QStringLiteral("Имя параметра"));
                    return std::nullopt;
                }
                // takenNames leaves out this parameter's own name, so saving it unrenamed passes.
                // The comparison is exact and case-sensitive, made on the trimmed name.
                if (takenNames.contains(trimmedName)) {
                    ToastWidget::show(view, QStringLiteral("Path param с таким именем уже существует"),
                                      ToastType::warning);
                    return std::nullopt;
                }
                if (controls.dictionaryOn() && controls.values->entries().isEmpty()) {
                    tools.showValidationMessage(QStringLiteral("Добавьте хотя бы одно значение справочника"));
                    return std::nullopt;
                }
                // The path is worked out again instead of being read from the preview, which can
                // lag behind the name field.
                const QString newPath = resolveApiDocsPathPlaceholder(trimmedName, storedName, path);
                // Applies to an edited parameter as well as a new one: if the stored placeholder
                // was already gone from the path, the save is refused here.
                if (!apiDocsPathContainsPlaceholder(newPath, trimmedName)) {
                    tools.showValidationMessage(QStringLiteral("Добавьте плейсхолдер ") +
                                                apiDocsPathPlaceholder(trimmedName) +
                                                QStringLiteral(" в path запроса"));
                    return std::nullopt;
                }
                // The parameter and the path travel together, because a rename changes both;
                // storing just one would leave the name and its placeholder out of step.
                return ApiDocsPathParamDialogResult{
                    controls.result(start, trimmedName, trimUnicode(description->text()), true), newPath};
            };
        });
}

ApiDocsDictionaryValueOpener apiDocsDictionaryValueOpener(QWidget* context,
                                                          ApiDocsRequiredFieldMessage message) {
    // Not a coroutine itself: the dialog's task holds its own copies of what it needs.
    return [view = QPointer<QWidget>(context),
            message = std::move(message)](std::optional<ApiDictionaryEntry> initial) {
        // The message is copied on each call, not moved, so one opener can serve any number of
        // values.
        return openApiDocsDictionaryEntryDialog(view, std::move(initial), message);
    };
}

} // namespace velmora
