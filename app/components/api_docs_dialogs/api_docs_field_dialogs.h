#pragma once
// The editing dialogs of a request's fields: a query parameter, a path parameter (with the
// request's path) and a body field (with its nested fields, each edited by the same dialog opened
// over its parent, to any depth). Each works on its own copy: dictionary values and nested fields
// reach the caller only with a save of every dialog up to the outermost one.

#include "components/api_docs_dialogs/api_docs_basic_dialogs.h"
#include "controllers/api_docs_entity_edits.h"

#include <QColor>

namespace velmora {

namespace plugins {
class FileDialogs;
}

using ApiDocsDictionaryValueOpener =
    std::function<QCoro::Task<std::optional<ApiDictionaryEntry>>(std::optional<ApiDictionaryEntry> initial)>;

// What the builder hands the field dialogs.
struct ApiDocsFieldDialogTools {
    ApiDocsIdMaker nextId{};
    ApiDocsDictionaryValueOpener openDictionaryValue{};
    ApiDocsRequiredFieldMessage showValidationMessage{};
    // Only the body field dialog uses these two.
    std::function<QColor(const QString& type)> badgeColor{}; // none: apiDocsFieldBadgeColor
    plugins::FileDialogs* fileDialogs = nullptr;             // none: a "file" field cannot choose a file
};

// Each is a form (widgets/app_form_dialog.h) opened over the context's window.
QCoro::Task<std::optional<ApiParameterDefinition>>
openApiDocsParameterDialog(QWidget* context, std::optional<ApiParameterDefinition> initial,
                           ApiDocsFieldDialogTools tools);

// takenNames: the names of the request's other path parameters.
QCoro::Task<std::optional<ApiDocsPathParamDialogResult>>
openApiDocsPathParameterDialog(QWidget* context, QStringList takenNames,
                               std::optional<ApiParameterDefinition> initial, QString path,
                               ApiDocsFieldDialogTools tools);

// The field of a body in that mode.
QCoro::Task<std::optional<ApiBodyFieldDefinition>>
openApiDocsBodyFieldDialog(QWidget* context, QString bodyMode, ApiDocsFieldDialogTools tools,
                           std::optional<ApiBodyFieldDefinition> initial = std::nullopt);

// The dictionary-value opener the builder passes: the dictionary value dialog in the context's
// window with the given message.
ApiDocsDictionaryValueOpener apiDocsDictionaryValueOpener(QWidget* context,
                                                          ApiDocsRequiredFieldMessage message);

// The types a body field may have in a body mode, in list order, and the item types of its arrays.
QStringList apiDocsBodyFieldTypes(const QString& bodyMode);
QStringList apiDocsBodyFieldItemTypes(const QString& bodyMode);

} // namespace velmora
