#pragma once
// What the builder's editing actions do to the documentation values once a dialog has answered:
// a new request or project with one list or field changed, the question before a deletion and
// the warning of a collection that exists already. Pure functions; the builder's screen opens the
// dialogs and hands the results to its controller.

#include "models/api_docs/api_docs_models.h"

#include <QStringList>

#include <optional>

namespace velmora {

// An edited list: one item appended, one replaced or one removed. An index outside the list
// changes nothing (the list changed while a dialog was open).
template <typename T> QList<T> apiDocsAppended(QList<T> list, T item) {
    list.append(std::move(item));
    return list;
}
template <typename T> QList<T> apiDocsReplaced(QList<T> list, qsizetype index, T item) {
    if (index >= 0 && index < list.size()) {
        list[index] = std::move(item);
    }
    return list;
}
template <typename T> QList<T> apiDocsRemoved(QList<T> list, qsizetype index) {
    if (index >= 0 && index < list.size()) {
        list.removeAt(index);
    }
    return list;
}

// The request with one of its lists (responses, headers, queryParams, bodyFields) edited:
//   apiDocsEditedList<&ApiRequestDefinition::Fields::headers>(request, [&](auto list) {
//       return apiDocsAppended(std::move(list), header); });
template <auto Member, typename Edit>
ApiRequestDefinition apiDocsEditedList(const ApiRequestDefinition& request, Edit edit) {
    return request.copyWith([&](ApiRequestDefinition::Fields& f) { f.*Member = edit(std::move(f.*Member)); });
}

// Path parameters keep the request's path in step with them. The path parameter dialog
// completes with the parameter and the path to store with it.
struct ApiDocsPathParamDialogResult {
    ApiParameterDefinition parameter;
    QString path;
};
// The names of the request's path parameters but the one at the index (none: all of them).
QStringList apiDocsTakenPathParamNames(const ApiRequestDefinition& request,
                                       std::optional<qsizetype> except = {});
ApiRequestDefinition apiDocsWithPathParamAdded(const ApiRequestDefinition& request,
                                               const ApiDocsPathParamDialogResult& edit);
// The parameter is stored as required whatever the result says.
ApiRequestDefinition apiDocsWithPathParamEdited(const ApiRequestDefinition& request, qsizetype index,
                                                const ApiDocsPathParamDialogResult& edit);
// The parameter's placeholder segments leave the path with it.
ApiRequestDefinition apiDocsWithPathParamRemoved(const ApiRequestDefinition& request, qsizetype index);

// Auth settings: the project's also mark it changed now.
ApiDocumentationProject apiDocsWithProjectAuth(const ApiDocumentationProject& project,
                                               const ApiAuthConfig& auth, const ApiDateTime& now);
ApiRequestDefinition apiDocsWithRequestAuth(const ApiRequestDefinition& request, const ApiAuthConfig& auth);
ApiRequestDefinition apiDocsWithUseProjectAuth(const ApiRequestDefinition& request, bool useProjectAuth);

// A new collection's name from the dialog: the name to create, or the warning to show instead.
struct ApiDocsCollectionCreation {
    std::optional<QString> name;
    QString warning;
};
ApiDocsCollectionCreation apiDocsCollectionCreation(const QString& enteredName,
                                                    const QStringList& availableGroups);

// The question before a deletion.
struct ApiDocsConfirmation {
    QString title;
    QString message;
};
ApiDocsConfirmation apiDocsDeleteProjectConfirmation(const ApiDocumentationProject& project);
ApiDocsConfirmation apiDocsDeleteCollectionConfirmation(const QString& name);
ApiDocsConfirmation apiDocsDeleteRequestConfirmation(const ApiRequestDefinition& request);

} // namespace velmora
