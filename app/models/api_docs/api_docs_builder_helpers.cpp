/*
 * Edits the placeholders in request paths and picks the labels and colours for body modes and
 * field types. The path functions first pass their input through normalizeApiDocsRequestPath(), so
 * they work on a path with a leading slash, and they agree on the "{name}" form through
 * apiDocsPathPlaceholder(). The functions keep no state.
 */
#include "models/api_docs/api_docs_builder_helpers.h"

#include "models/api_docs/api_request_definition.h"
#include "utils/unicode_text.h"

#include <QStringList>

namespace velmora {

QString normalizeApiDocsRequestPath(const QString& path) {
    const QString trimmed = trimUnicode(path);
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

QString resolveApiDocsPathPlaceholder(const QString& newName, const std::optional<QString>& previousName,
                                      const QString& path) {
    QString normalized = normalizeApiDocsRequestPath(path);
    // Without an earlier name there is nothing to rename; the path is only normalized and newName
    // is not added to it.
    if (!previousName || previousName->isEmpty()) {
        return normalized;
    }
    // The braces are part of the search, so renaming "id" to "key" turns "/ids/{id}" into
    // "/ids/{key}". Each occurrence is replaced.
    const QString previous = apiDocsPathPlaceholder(*previousName);
    if (!normalized.contains(previous)) {
        return normalized;
    }
    return normalizeApiDocsRequestPath(normalized.replace(previous, apiDocsPathPlaceholder(newName)));
}

QString removeApiDocsPathPlaceholder(const QString& path, const QString& name) {
    const QString placeholder = apiDocsPathPlaceholder(name);
    QStringList kept;
    for (const QString& segment : normalizeApiDocsRequestPath(path).split(QLatin1Char('/'))) {
        // Only a segment that is the whole placeholder goes: "/files/{id}" becomes "/files", while
        // "{id}.json" stays. Empty segments are dropped too, so "/a//b/" becomes "/a/b", and a
        // path with nothing left becomes "/".
        if (!segment.isEmpty() && segment != placeholder) {
            kept.append(segment);
        }
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

QString apiDocsBodyModeLabel(const QString& mode) {
    if (mode == ApiBodyModes::Json) {
        return QStringLiteral("JSON");
    }
    if (mode == ApiBodyModes::FormData || mode == ApiBodyModes::UrlEncoded) {
        return mode;
    }
    if (mode == ApiBodyModes::File) {
        return QStringLiteral("Файл");
    }
    if (mode == ApiBodyModes::GraphQl) {
        return QStringLiteral("GraphQL");
    }
    // An unknown mode is labelled like a request without a body.
    return QStringLiteral("Без тела");
}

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
    // The names are compared exactly, so an unknown type, or "String" with a capital, gets this
    // colour.
    return QColor::fromRgba(0xFF5B5BD6);
}

} // namespace velmora
