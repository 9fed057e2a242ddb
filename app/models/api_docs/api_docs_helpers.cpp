/*
 * Supplies the rules and starting values that the documentation builder works with. One group
 * edits request paths, and its functions normalise the path first, so they compare and return the
 * same form. Another maps body modes and field types to labels, help texts and colours, with a
 * default for unknown input. The rest creates content: a JSON template becomes a tree of body
 * fields through two mutually recursive helpers, and new requests and responses get their starting
 * values. Ids come from the caller's id maker and group rules from the caller's normaliser.
 */
#include "models/api_docs/api_docs_helpers.h"

#include "models/text_form.h"

namespace velmora {

namespace {

// Shown in place of an empty group name; createEmptyApiDocsRequest stores the normalised name
// itself, not this text.
const QString kNoCollection = QStringLiteral("Без коллекции");

// The kind of a JSON value as a field type.
QString kindOf(const Json& value) {
    if (value.is_boolean()) {
        return QStringLiteral("boolean");
    }
    if (value.is_number()) {
        return isJsonInteger(value) ? QStringLiteral("integer") : QStringLiteral("number");
    }
    if (value.is_object()) {
        return QStringLiteral("object");
    }
    if (value.is_array()) {
        return QStringLiteral("array");
    }
    // Strings and null both end here, so a null in the template becomes a "string" field.
    return QStringLiteral("string");
}

// Null leaves the example empty instead of taking its text form.
QString exampleOf(const Json& value) {
    return value.is_null() ? QString() : textFormOf(value);
}

// Declared ahead because fieldOf and fieldsOf call each other, one level deeper each time.
QList<ApiBodyFieldDefinition> fieldsOf(const Json& object, const ApiDocsIdMaker& nextId, int depth);

// Builds one field with its whole subtree. A member "tags": ["a", "b"] becomes type "array",
// isArray true, arrayItemType "string" and arrayItemExample "a".
ApiBodyFieldDefinition fieldOf(const QString& name, const Json& value, const ApiDocsIdMaker& nextId,
                               int depth) {
    ApiBodyFieldDefinition::Fields f;
    // Drawn before the children are built, so a parent takes its id ahead of its descendants.
    f.id = nextId(QStringLiteral("body"));
    f.name = name;
    if (value.is_object()) {
        f.type = QStringLiteral("object");
        f.children = fieldsOf(value, nextId, depth + 1);
    } else if (value.is_array()) {
        f.type = QStringLiteral("array");
        f.isArray = true;
        // The first item alone stands for all the items. front() needs a non-empty array, hence
        // the test before it; an empty array keeps the default item type "string" and gets no
        // example.
        if (!value.empty() && value.front().is_object()) {
            f.arrayItemType = QStringLiteral("object");
            f.children = fieldsOf(value.front(), nextId, depth + 1);
        } else if (!value.empty()) {
            // An array inside an array lands here too: the item type is "array", the inner array's
            // text form is the example, and no children are made.
            f.arrayItemType = kindOf(value.front());
            f.arrayItemExample = exampleOf(value.front());
        }
    } else {
        f.type = kindOf(value);
        f.example = exampleOf(value);
    }
    return ApiBodyFieldDefinition(std::move(f));
}

QList<ApiBodyFieldDefinition> fieldsOf(const Json& object, const ApiDocsIdMaker& nextId, int depth) {
    QList<ApiBodyFieldDefinition> out;
    // The depth limit bounds the recursion: an object nested past it still gets its field, but
    // with no children. A value that is not an object gives an empty list.
    if (!object.is_object() || depth > kDefaultJsonMaxDepth) {
        return out;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        out.append(fieldOf(QString::fromStdString(it.key()), it.value(), nextId, depth));
    }
    return out;
}

} // namespace

// "  users/1 " becomes "/users/1". Only the ends are trimmed; repeated or trailing slashes stay.
QString normalizeApiDocsRequestPath(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("/");
    }
    return trimmed.startsWith(QLatin1Char('/')) ? trimmed : QLatin1Char('/') + trimmed;
}

QString apiDocsPathPlaceholder(const QString& name) {
    return QLatin1Char('{') + name + QLatin1Char('}');
}

bool apiDocsPathContainsPlaceholder(const QString& path, const QString& name) {
    return normalizeApiDocsRequestPath(path).contains(apiDocsPathPlaceholder(name));
}

// Renaming "id" to "userId" in "users/{id}" gives "/users/{userId}"; every occurrence is replaced.
QString resolveApiDocsPathPlaceholder(const QString& newName, const std::optional<QString>& previousName,
                                      const QString& path) {
    const QString normalized = normalizeApiDocsRequestPath(path);
    // An empty previous name would search for "{}", so it counts as no previous name.
    if (!previousName || previousName->isEmpty()) {
        return normalized;
    }
    const QString previous = apiDocsPathPlaceholder(*previousName);
    if (!normalized.contains(previous)) {
        return normalized;
    }
    return normalizeApiDocsRequestPath(
        QString(normalized).replace(previous, apiDocsPathPlaceholder(newName)));
}

// Works on whole segments: "/users/{id}/posts" splits into "", "users", "{id}" and "posts" and is
// joined as "/users/posts". A segment such as "{id}.json" is not equal to the placeholder and
// stays.
QString removeApiDocsPathPlaceholder(const QString& path, const QString& name) {
    const QString placeholder = apiDocsPathPlaceholder(name);
    QStringList kept;
    for (const QString& segment : normalizeApiDocsRequestPath(path).split(QLatin1Char('/'))) {
        if (!segment.isEmpty() && segment != placeholder) {
            kept.append(segment);
        }
    }
    // With nothing kept the join is empty, which leaves the single "/".
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

// Built on the first call and kept until the program ends, so the returned reference can be held.
const QStringList& apiDocsBodyModes() {
    static const QStringList modes{ApiBodyModes::None,       ApiBodyModes::Json, ApiBodyModes::FormData,
                                   ApiBodyModes::UrlEncoded, ApiBodyModes::File, ApiBodyModes::GraphQl};
    return modes;
}

QString apiDocsBodyModeLabel(const QString& mode) {
    if (mode == ApiBodyModes::Json) {
        return QStringLiteral("JSON");
    }
    // These two modes are their own labels, so changing the mode constants changes what the user
    // sees.
    if (mode == ApiBodyModes::FormData || mode == ApiBodyModes::UrlEncoded) {
        return mode;
    }
    if (mode == ApiBodyModes::File) {
        return QStringLiteral("Файл");
    }
    if (mode == ApiBodyModes::GraphQl) {
        return QStringLiteral("GraphQL");
    }
    return QStringLiteral("Без тела");
}

QString apiDocsBodyModeHelpText(const QString& mode) {
    if (mode == ApiBodyModes::Json) {
        return QStringLiteral(
            "Сначала укажи JSON шаблон, затем при необходимости дополни описание его полей и "
            "вложенных объектов.");
    }
    if (mode == ApiBodyModes::FormData) {
        return QStringLiteral(
            "Для form-data используются простые поля, близкие по смыслу к path/query параметрам.");
    }
    if (mode == ApiBodyModes::UrlEncoded) {
        return QStringLiteral("Для x-www-form-urlencoded используются простые поля без вложенных объектов.");
    }
    if (mode == ApiBodyModes::File) {
        return QStringLiteral(
            "Тело запроса — содержимое выбранного файла. Тип определяется по расширению, по "
            "умолчанию application/octet-stream.");
    }
    if (mode == ApiBodyModes::GraphQl) {
        return QStringLiteral("Опишите GraphQL-запрос и переменные. При отправке они собираются в тело "
                              "{\"query\": \"...\", \"variables\": {...}} с типом application/json.");
    }
    return QStringLiteral("Тело запроса не используется.");
}

// The colours are written as AARRGGBB and fromRgba takes the alpha from them, so a new one needs
// the leading FF to be opaque. "file" and unknown types share the last colour.
QColor apiDocsFieldBadgeColor(const QString& type) {
    if (type == QLatin1String("string")) {
        return QColor::fromRgba(0xFF3F7AE0);
    }
    if (type == QLatin1String("integer") || type == QLatin1String("number")) {
        return QColor::fromRgba(0xFF1F9D72);
    }
    if (type == QLatin1String("boolean")) {
        return QColor::fromRgba(0xFFB77A1A);
    }
    if (type == QLatin1String("object")) {
        return QColor::fromRgba(0xFF7A56D6);
    }
    if (type == QLatin1String("array")) {
        return QColor::fromRgba(0xFF0F8D9D);
    }
    return QColor::fromRgba(0xFF5B5BD6);
}

// The top object counts as level 1 towards the depth limit.
QList<ApiBodyFieldDefinition> buildApiDocsBodyFieldsFromJsonObject(const Json& object,
                                                                   const ApiDocsIdMaker& nextId) {
    return fieldsOf(object, nextId, 1);
}

ApiResponseDefinition createEmptyApiDocsResponse(const ApiDocsIdMaker& nextId) {
    ApiResponseDefinition::Fields f;
    f.id = nextId(QStringLiteral("response"));
    f.statusCode = 200;
    f.description = QStringLiteral("Успешный ответ");
    f.bodyExample = QStringLiteral("{\n  \"success\": true\n}");
    return ApiResponseDefinition(std::move(f));
}

// A missing group is normalised as an empty name. The request's id is drawn before that of its one
// starting response, both from the same maker. The number in the name is the count plus one: with
// 4 requests the new one ends in 5.
ApiRequestDefinition createEmptyApiDocsRequest(qsizetype requestCount, const std::optional<QString>& group,
                                               const ApiDocsIdMaker& nextId,
                                               const ApiDocsGroupNormalizer& normalize) {
    ApiRequestDefinition::Fields f;
    f.id = nextId(QStringLiteral("request"));
    f.group = normalize(group.value_or(QString()));
    f.name = QStringLiteral("Новый запрос ") + QString::number(requestCount + 1);
    f.method = QStringLiteral("GET");
    f.path = QStringLiteral("/resource");
    f.bodyMode = ApiBodyModes::None;
    f.responses = {createEmptyApiDocsResponse(nextId)};
    f.useProjectAuth = true;
    f.authConfig = ApiAuthConfig::defaults();
    return ApiRequestDefinition(std::move(f));
}

// Letter case and inner spaces are kept, so "Users" and "users" stay different groups.
QString normalizeApiDocsGroupName(const QString& name) {
    return name.trimmed();
}

// The emptiness test follows normalisation, so a name the normaliser reduces to nothing also gets
// the placeholder text.
QString displayApiDocsGroupName(const QString& name, const ApiDocsGroupNormalizer& normalize) {
    const QString normalized = normalize(name);
    return normalized.isEmpty() ? kNoCollection : normalized;
}

// "My API v2!" is lowered, becomes "my_api_v2_" in the loop and ends as "my_api_v2". Letters
// outside a-z count as separators, so a name wholly in Cyrillic gives "api_project".
QString apiDocsSlug(const QString& name) {
    const QString lower = name.toLower();
    QString out;
    out.reserve(lower.size());
    for (const QChar c : lower) {
        const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (kept) {
            // A run of other characters adds one underscore, because a second is not appended
            // after the first.
            out.append(c);
        } else if (!out.endsWith(QLatin1Char('_'))) {
            out.append(QLatin1Char('_'));
        }
    }
    // Runs are already collapsed, so removing one character at each end is enough. A lone "_" is
    // emptied here and then takes the default name.
    if (out.startsWith(QLatin1Char('_'))) {
        out.remove(0, 1);
    }
    if (out.endsWith(QLatin1Char('_'))) {
        out.chop(1);
    }
    return out.isEmpty() ? QStringLiteral("api_project") : out;
}

} // namespace velmora
