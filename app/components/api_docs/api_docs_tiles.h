#pragma once
// One tile per entry of a documented request: header, query parameter or body field, path
// parameter, response. Each takes its values when made and hands edits to the given actions;
// an action that is not there yet shows its button disabled with a tooltip.

#include "models/api_docs/api_docs_models.h"

#include <QWidget>

#include <functional>

namespace velmora {

struct ApiDocsTileActions {
    std::function<void()> edit;   // none: disabled
    std::function<void()> remove; // none: disabled
    QString disabledTooltip;
};

// True for a trimmed text that starts with "{" or "[" and reads as JSON.
bool apiDocsLooksLikeJson(const QString& text);
// The path with every "{name}" highlighted, or the path and "  нет явной вставки {name}", as
// escaped rich text.
QString apiDocsPathPreviewHtml(const QString& path, const QString& name, const QColor& textColor);

class ApiDocsKeyValueTile : public QWidget {
    Q_OBJECT
public:
    ApiDocsKeyValueTile(const ApiKeyValueEntry& entry, ApiDocsTileActions actions, QWidget* parent = nullptr);
};

// A query parameter (no nested fields) or a body field.
class ApiDocsFieldDefinitionTile : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QString name;
        QString type;
        QString description;
        bool required = false;
        bool isArray = false;
        QString example;
        QString arrayItemType;
        QString arrayItemDescription;
        QString arrayItemExample;
        bool isDictionary = false;
        QList<ApiDictionaryEntry> dictionaryEntries;
        QList<ApiBodyFieldDefinition> nestedFields;
    };
    static Values of(const ApiParameterDefinition& parameter);
    // A "file" field shows its file as the example.
    static Values of(const ApiBodyFieldDefinition& field);
    ApiDocsFieldDefinitionTile(const Values& values, ApiDocsTileActions actions, QWidget* parent = nullptr);
};

class ApiDocsPathParamTile : public QWidget {
    Q_OBJECT
public:
    ApiDocsPathParamTile(const QString& path, const ApiParameterDefinition& parameter,
                         ApiDocsTileActions actions, QWidget* parent = nullptr);
};

class ApiDocsResponseTile : public QWidget {
    Q_OBJECT
public:
    ApiDocsResponseTile(const ApiResponseDefinition& response, ApiDocsTileActions actions,
                        QWidget* parent = nullptr);
};

} // namespace velmora
