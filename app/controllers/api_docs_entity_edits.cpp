/*
 * Builds changed copies of requests and projects, checks a new collection's name and words the
 * delete confirmations; nothing is stored here, so the caller has to apply the results. The path
 * parameter edits change the path text and the parameter list in one copy, because a placeholder
 * and its list entry belong together. For editing and removing, an index outside that list gives
 * the request back unchanged.
 */
#include "controllers/api_docs_entity_edits.h"

#include "models/api_docs/api_docs_helpers.h"
#include "utils/unicode_text.h"

namespace velmora {

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QStringList apiDocsTakenPathParamNames(const ApiRequestDefinition& request, std::optional<qsizetype> except) {
    QStringList names;
    for (qsizetype i = 0; i < request.pathParams().size(); ++i) {
        // An unset except differs from each index, so all names are returned. With names id and
        // page, except 0 leaves page, which lets a parameter under edit keep its own name.
        if (i != except) {
            names.append(request.pathParams().at(i).name());
        }
    }
    return names;
}

ApiRequestDefinition apiDocsWithPathParamAdded(const ApiRequestDefinition& request,
                                               const ApiDocsPathParamDialogResult& edit) {
    return request.copyWith([&](ApiRequestDefinition::Fields& f) {
        // The path is taken whole from the dialog result and not derived from the parameter's
        // name.
        f.path = edit.path;
        f.pathParams = apiDocsAppended(std::move(f.pathParams), edit.parameter);
    });
}

ApiRequestDefinition apiDocsWithPathParamEdited(const ApiRequestDefinition& request, qsizetype index,
                                                const ApiDocsPathParamDialogResult& edit) {
    if (index < 0 || index >= request.pathParams().size()) {
        return request;
    }
    return request.copyWith([&](ApiRequestDefinition::Fields& f) {
        f.path = edit.path;
        // Required is set to true whatever the dialog result holds, because a parameter that fills
        // part of the path cannot be left out.
        f.pathParams = apiDocsReplaced(
            std::move(f.pathParams), index,
            edit.parameter.copyWith([](ApiParameterDefinition::Fields& p) { p.required = true; }));
    });
}

ApiRequestDefinition apiDocsWithPathParamRemoved(const ApiRequestDefinition& request, qsizetype index) {
    if (index < 0 || index >= request.pathParams().size()) {
        return request;
    }
    return request.copyWith([&](ApiRequestDefinition::Fields& f) {
        // Comes before the removal, since the placeholder's name is read from the entry that the
        // next step takes away.
        f.path = removeApiDocsPathPlaceholder(f.path, f.pathParams.at(index).name());
        f.pathParams = apiDocsRemoved(std::move(f.pathParams), index);
    });
}

// The time comes from the caller, so the result depends on the arguments alone.
ApiDocumentationProject apiDocsWithProjectAuth(const ApiDocumentationProject& project,
                                               const ApiAuthConfig& auth, const ApiDateTime& now) {
    return project.copyWith([&](ApiDocumentationProject::Fields& f) {
        f.authConfig = auth;
        f.updatedAt = now;
    });
}

ApiRequestDefinition apiDocsWithRequestAuth(const ApiRequestDefinition& request, const ApiAuthConfig& auth) {
    return request.copyWith([&](ApiRequestDefinition::Fields& f) { f.authConfig = auth; });
}

ApiRequestDefinition apiDocsWithUseProjectAuth(const ApiRequestDefinition& request, bool useProjectAuth) {
    // Only the flag changes; the request's own authConfig stays and is there again when the flag
    // is switched back.
    return request.copyWith([&](ApiRequestDefinition::Fields& f) { f.useProjectAuth = useProjectAuth; });
}

// A blank name gives an empty result without a message, a taken one a message without a name, and
// a free one the trimmed name.
ApiDocsCollectionCreation apiDocsCollectionCreation(const QString& enteredName,
                                                    const QStringList& availableGroups) {
    const QString name = trimUnicode(enteredName);
    if (name.isEmpty()) {
        return {};
    }
    for (const QString& group : availableGroups) {
        // Trimmed on both sides but case-sensitive: " Users " collides with "Users", while "users"
        // does not.
        if (trimUnicode(group) == name) {
            return {std::nullopt,
                    QStringLiteral("Коллекция ") + quoted(name) + QStringLiteral(" уже существует")};
        }
    }
    return {name, {}};
}

ApiDocsConfirmation apiDocsDeleteProjectConfirmation(const ApiDocumentationProject& project) {
    return {QStringLiteral("Удалить проект?"), QStringLiteral("Проект ") + quoted(project.name()) +
                                                   QStringLiteral(" будет удалён безвозвратно.")};
}

ApiDocsConfirmation apiDocsDeleteCollectionConfirmation(const QString& name) {
    // Requests without a collection form a group with an empty name, so a blank name is shown by
    // its label and not as empty quotes.
    const QString shown = trimUnicode(name).isEmpty() ? QStringLiteral("Без коллекции") : trimUnicode(name);
    return {QStringLiteral("Удалить коллекцию?"),
            QStringLiteral("Коллекция ") + quoted(shown) +
                QStringLiteral(" будет удалена. Запросы из неё останутся и перейдут в ") +
                quoted(QStringLiteral("Без коллекции")) + QLatin1Char('.')};
}

ApiDocsConfirmation apiDocsDeleteRequestConfirmation(const ApiRequestDefinition& request) {
    return {QStringLiteral("Удалить запрос?"), QStringLiteral("Запрос ") + quoted(request.name()) +
                                                   QStringLiteral(" будет удалён безвозвратно.")};
}

} // namespace velmora
