/*
 * Builds the forms that edit a request or a project and the one that names a new collection. Each
 * open function hands showFormDialog a builder, which fills the form with controls and returns a
 * save closure that reads them back. Saving cleans the text, reports the first required field
 * found empty and returns nothing, or else returns the result. The caller's own value is not
 * written to, since edits go through copyWith on a captured copy. The callbacks are captured too,
 * so whatever they refer to must stay alive as long as the form is open.
 */
#include "components/api_docs_dialogs/api_docs_basic_dialogs.h"

#include "components/api_docs_dialogs/api_docs_dialog_controls.h"
#include "models/api_docs/api_docs_helpers.h"
#include "utils/unicode_text.h"

#include <algorithm>

namespace velmora {

namespace {

const QStringList kMethods = {QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                              QStringLiteral("PATCH"), QStringLiteral("DELETE")};

// Normalises first and compares afterwards, so two spellings that normalise to the same name give
// one option. With a normaliser that trims, "Users", " Users " and "Auth" become "Auth", "Users".
// The normaliser is called for each name and must be set.
QStringList collectionOptions(const QStringList& names, const ApiDocsGroupNormalizer& normalize) {
    QStringList out;
    for (const QString& name : names) {
        const QString normalized = normalize(name);
        // An empty name is dropped because the empty value already stands for the choice without a
        // collection.
        if (!normalized.isEmpty() && !out.contains(normalized)) {
            out.append(normalized);
        }
    }
    // QString orders by UTF-16 code units.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

QCoro::Task<std::optional<ApiRequestDefinition>> openApiDocsRequestDialog(QWidget* context,
                                                                          ApiDocsRequestDialogInput input) {
    if (!input.bodyModeLabel) {
        input.bodyModeLabel = apiDocsBodyModeLabel;
    }
    // The options, the initial choice and the title are worked out here because input is moved
    // into the builder below.
    const QStringList options = collectionOptions(input.collectionNames, input.normalizeGroupName);
    const QString group = input.request.group();
    // Three cases: no group selects the empty value, a listed group selects itself, and a group
    // missing from the list selects the new-collection choice with its name filled in below. A
    // stored group that is not in normalised form also takes the last path, and saving normalises
    // it.
    const QString initialChoice = group.isEmpty()           ? QString()
                                  : options.contains(group) ? group
                                                            : kApiDocsCreateNewGroup;
    const QString title =
        input.isNew ? QStringLiteral("Новый запрос") : QStringLiteral("Редактировать запрос");
    // This function is no coroutine and returns the task at once, so the builder captures what it
    // needs by value and holds no reference to a local.
    return showFormDialog<ApiRequestDefinition>(
        context, apiDocsDialogOptions(title, 780),
        [input = std::move(input), options, initialChoice](AppFormDialog& form) {
            const ApiRequestDefinition& request = input.request;
            AppTextField* name =
                addApiDocsTextField(form, QStringLiteral("Название запроса"), request.name());
            auto* method = new ApiDocsChoiceField(QStringLiteral("Метод"),
                                                  ApiDocsChoiceField::plain(kMethods), request.method());
            form.addWidget(method);
            std::vector<ApiDocsChoiceField::Option> groups{{QString(), QStringLiteral("Без коллекции")}};
            for (const QString& option : options) {
                groups.emplace_back(option, option);
            }
            // The marker shares the list with real group names, so a collection with exactly this
            // name could not be told apart from it.
            groups.emplace_back(kApiDocsCreateNewGroup, QStringLiteral("Создать новую коллекцию"));
            auto* collection =
                new ApiDocsChoiceField(QStringLiteral("Коллекция"), std::move(groups), initialChoice);
            form.addWidget(collection);
            std::vector<ApiDocsChoiceField::Option> modes;
            for (const QString& mode :
                 {ApiBodyModes::None, ApiBodyModes::Json, ApiBodyModes::FormData, ApiBodyModes::UrlEncoded,
                  ApiBodyModes::File, ApiBodyModes::GraphQl}) {
                modes.emplace_back(mode, input.bodyModeLabel(mode));
            }
            auto* bodyMode = new ApiDocsChoiceField(QStringLiteral("Тип тела запроса"), std::move(modes),
                                                    request.bodyMode());
            form.addWidget(bodyMode);
            AppTextField* newGroup =
                addApiDocsTextField(form, QStringLiteral("Новая коллекция"),
                                    initialChoice == kApiDocsCreateNewGroup ? request.group() : QString());
            // Hidden, it keeps its text.
            newGroup->setVisible(initialChoice == kApiDocsCreateNewGroup);
            // The text field is the context object, so the connection ends with it and the
            // captured pointer is not used after that.
            QObject::connect(
                collection, &ApiDocsChoiceField::picked, newGroup,
                [newGroup](const QString& value) { newGroup->setVisible(value == kApiDocsCreateNewGroup); });
            AppTextField* path = addApiDocsTextField(form, QStringLiteral("Path"), request.path());
            AppTextField* description =
                addApiDocsTextField(form, QStringLiteral("Описание"), request.description(), 5);
            auto* panel = new ApiDocsSwitchPanel;
            ApiDocsSwitchRow* projectAuth =
                panel->addRow(QStringLiteral("Использовать auth проекта"),
                              QStringLiteral("Возьмёт настройки авторизации из проекта по умолчанию"),
                              request.useProjectAuth());
            form.addWidget(panel);
            applyApiDocsDialogFrame(form);
            // The save closure copies the whole input instead of capturing the request reference,
            // which points into the builder's own capture. The controls are plain pointers that
            // belong to the form, so the closure must not run after the form is gone.
            return [input, name, method, collection, bodyMode, newGroup, path, description,
                    projectAuth]() -> std::optional<ApiRequestDefinition> {
                const QString trimmedName = trimUnicode(name->text());
                // The new-group text counts only while the marker is selected. Text left in the
                // hidden field after another choice is ignored.
                const bool creating = collection->value() == kApiDocsCreateNewGroup;
                const QString chosenGroup =
                    input.normalizeGroupName(creating ? newGroup->text() : collection->value());
                // The name is checked before the collection, so with both empty only the name is
                // reported.
                if (trimmedName.isEmpty()) {
                    input.showRequiredFieldMessage(QStringLiteral("Название запроса"));
                    return std::nullopt;
                }
                // An empty group is valid when no collection is chosen, so it is refused only when
                // a new one is being created.
                if (creating && chosenGroup.isEmpty()) {
                    input.showRequiredFieldMessage(QStringLiteral("Название коллекции"));
                    return std::nullopt;
                }
                return input.request.copyWith([&](ApiRequestDefinition::Fields& f) {
                    // The id is drawn after both checks have passed, so a failed save uses none
                    // up. An edited request keeps its id, and nextId is not called for it.
                    if (input.isNew) {
                        f.id = input.nextId(QStringLiteral("request"));
                    }
                    f.group = chosenGroup;
                    f.name = trimmedName;
                    f.description = trimUnicode(description->text());
                    f.path = trimUnicode(path->text());
                    f.method = method->value();
                    f.bodyMode = bodyMode->value();
                    f.useProjectAuth = projectAuth->isOn();
                });
            };
        });
}

QCoro::Task<std::optional<ApiDocumentationProject>>
openApiDocsProjectDialog(QWidget* context, ApiDocumentationProject project, bool isNew, ApiDocsIdMaker nextId,
                         ApiDocsRequiredFieldMessage showRequiredFieldMessage) {
    const QString title = isNew ? QStringLiteral("Новый проект") : QStringLiteral("Редактировать проект");
    return showFormDialog<ApiDocumentationProject>(
        context, apiDocsDialogOptions(title, 720),
        [project = std::move(project), isNew, nextId = std::move(nextId),
         message = std::move(showRequiredFieldMessage)](AppFormDialog& form) {
            AppTextField* name =
                addApiDocsTextField(form, QStringLiteral("Название проекта"), project.name());
            AppTextField* baseUrl = addApiDocsTextField(form, QStringLiteral("Base URL"), project.baseUrl());
            AppTextField* description =
                addApiDocsTextField(form, QStringLiteral("Описание"), project.description(), 5);
            applyApiDocsDialogFrame(form);
            return [project, isNew, nextId, message, name, baseUrl,
                    description]() -> std::optional<ApiDocumentationProject> {
                const QString trimmedName = trimUnicode(name->text());
                if (trimmedName.isEmpty()) {
                    message(QStringLiteral("Название проекта"));
                    return std::nullopt;
                }
                // Read once, so a new project has exactly equal creation and update times. An
                // edited project changes only the update time.
                const ApiDateTime now = ApiDateTime::nowLocal();
                return project.copyWith([&](ApiDocumentationProject::Fields& f) {
                    if (isNew) {
                        f.id = nextId(QStringLiteral("project"));
                        f.createdAt = now;
                    }
                    f.name = trimmedName;
                    // The base URL is trimmed but not checked, and it may be empty.
                    f.baseUrl = trimUnicode(baseUrl->text());
                    f.description = trimUnicode(description->text());
                    f.updatedAt = now;
                });
            };
        });
}

// The result is the normalised text, not what was typed.
QCoro::Task<std::optional<QString>>
openApiDocsCollectionDialog(QWidget* context, ApiDocsGroupNormalizer normalizeGroupName,
                            ApiDocsRequiredFieldMessage showRequiredFieldMessage) {
    return showFormDialog<QString>(
        context, apiDocsDialogOptions(QStringLiteral("Новая коллекция"), 640, QStringLiteral("Создать")),
        [normalize = std::move(normalizeGroupName),
         message = std::move(showRequiredFieldMessage)](AppFormDialog& form) {
            AppTextField* name = addApiDocsTextField(form, QStringLiteral("Название коллекции"), QString());
            applyApiDocsDialogFrame(form);
            return [normalize, message, name]() -> std::optional<QString> {
                QString normalized = normalize(name->text());
                // Emptiness is tested after normalising, so input that the normaliser reduces to
                // nothing is refused as well.
                if (normalized.isEmpty()) {
                    message(QStringLiteral("Название коллекции"));
                    return std::nullopt;
                }
                return normalized;
            };
        });
}

} // namespace velmora
