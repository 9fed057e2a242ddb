#pragma once
// The small functions the builder's views, its actions and the editing dialogs share: path
// placeholders, body-mode texts, badge colours, body fields read from a JSON object, the empty
// request and response new entries start from, and collection and file names. None keeps state;
// the ones that make ids or tidy collection names take the function to use.

#include "models/api_docs/api_request_definition.h"
#include "platform/json/json.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

using ApiDocsIdMaker = std::function<QString(const QString& prefix)>;
using ApiDocsGroupNormalizer = std::function<QString(const QString& name)>;

// ---- Paths ----

// Trimmed; "/" when empty; with a leading "/".
QString normalizeApiDocsRequestPath(const QString& path);
// "{name}", the name as given.
QString apiDocsPathPlaceholder(const QString& name);
// A plain substring test on the normalised path.
bool apiDocsPathContainsPlaceholder(const QString& path, const QString& name);
// The normalised path with every "{previousName}" renamed to "{newName}"; never adds one.
QString resolveApiDocsPathPlaceholder(const QString& newName, const std::optional<QString>& previousName,
                                      const QString& path);
// The normalised path without empty segments and without the segments equal to "{name}".
QString removeApiDocsPathPlaceholder(const QString& path, const QString& name);

// ---- Body modes and badges ----

// The six modes in the order the mode picker lists them.
const QStringList& apiDocsBodyModes();
QString apiDocsBodyModeLabel(const QString& mode);
QString apiDocsBodyModeHelpText(const QString& mode);
QColor apiDocsFieldBadgeColor(const QString& type);

// ---- New entries ----

// One field per member of the object, in the text's order, nested objects (and the first object
// of an array) as children. Nesting deeper than the JSON reader's limit is not followed.
QList<ApiBodyFieldDefinition> buildApiDocsBodyFieldsFromJsonObject(const Json& object,
                                                                   const ApiDocsIdMaker& nextId);
ApiResponseDefinition createEmptyApiDocsResponse(const ApiDocsIdMaker& nextId);
// "Новый запрос <requestCount + 1>" in the given collection, GET /resource, one 200 response.
ApiRequestDefinition createEmptyApiDocsRequest(qsizetype requestCount, const std::optional<QString>& group,
                                               const ApiDocsIdMaker& nextId,
                                               const ApiDocsGroupNormalizer& normalize);

// ---- Collection and file names ----

// Leading and trailing white space removed; nothing else changes.
QString normalizeApiDocsGroupName(const QString& name);
// The normalised name, or "Без коллекции" for the requests without a collection.
QString displayApiDocsGroupName(const QString& name, const ApiDocsGroupNormalizer& normalize);
// The file-name stem of a project name: lower case, a-z and 0-9 kept, every other run one "_";
// "api_project" when nothing is left.
QString apiDocsSlug(const QString& name);

} // namespace velmora
