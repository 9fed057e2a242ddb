#pragma once
// The editing dialogs of the documentation builder for whole entities and small parts: request,
// project, collection, response, JSON body template, dictionary value, header and auth settings.
// Each opens over the context's window, works on its own copy of what it is given and completes
// with the edited value, or with nothing when it is cancelled (its button, Escape, a click
// outside). A failed check keeps the dialog open with what was typed and reports through the
// required-field message (the builder's toast of the label and " обязательно").

#include "models/api_docs/api_docs_models.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace velmora {

using ApiDocsRequiredFieldMessage = std::function<void(const QString& label)>;
using ApiDocsIdMaker = std::function<QString(const QString& prefix)>;
using ApiDocsGroupNormalizer = std::function<QString(const QString& name)>;

// The collection choice that stands for a new collection.
inline const QString kApiDocsCreateNewGroup = QStringLiteral("__create_new_group__");

struct ApiDocsRequestDialogInput {
    QStringList collectionNames{}; // of the project; normalised, deduplicated and sorted for the list
    ApiRequestDefinition request{};
    bool isNew = false;
    ApiDocsIdMaker nextId{};
    ApiDocsGroupNormalizer normalizeGroupName{};
    ApiDocsRequiredFieldMessage showRequiredFieldMessage{};
    std::function<QString(const QString& mode)> bodyModeLabel{}; // none: apiDocsBodyModeLabel
};

// Each is a form (widgets/app_form_dialog.h) opened over the context's window.
QCoro::Task<std::optional<ApiRequestDefinition>> openApiDocsRequestDialog(QWidget* context,
                                                                          ApiDocsRequestDialogInput input);
QCoro::Task<std::optional<ApiDocumentationProject>>
openApiDocsProjectDialog(QWidget* context, ApiDocumentationProject project, bool isNew, ApiDocsIdMaker nextId,
                         ApiDocsRequiredFieldMessage showRequiredFieldMessage);
// The normalised name; whether it exists already is the caller's check.
QCoro::Task<std::optional<QString>>
openApiDocsCollectionDialog(QWidget* context, ApiDocsGroupNormalizer normalizeGroupName,
                            ApiDocsRequiredFieldMessage showRequiredFieldMessage);

QCoro::Task<std::optional<ApiResponseDefinition>> openApiDocsResponseDialog(QWidget* context,
                                                                            ApiResponseDefinition response);
// The template as an object indented by two spaces.
QCoro::Task<std::optional<QString>>
openApiDocsJsonTemplateDialog(QWidget* context, QString jsonTemplate,
                              ApiDocsRequiredFieldMessage showRequiredFieldMessage);
QCoro::Task<std::optional<ApiDictionaryEntry>>
openApiDocsDictionaryEntryDialog(QWidget* context, std::optional<ApiDictionaryEntry> initial,
                                 ApiDocsRequiredFieldMessage showRequiredFieldMessage);
QCoro::Task<std::optional<ApiKeyValueEntry>>
openApiDocsHeaderDialog(QWidget* context, std::optional<ApiKeyValueEntry> initial,
                        ApiDocsRequiredFieldMessage showRequiredFieldMessage);
QCoro::Task<std::optional<ApiAuthConfig>> openApiDocsAuthDialog(QWidget* context, ApiAuthConfig auth);

} // namespace velmora
