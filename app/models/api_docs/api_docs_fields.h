#pragma once
// Documented query and path parameters and request body fields.

#include "models/api_docs/api_docs_entries.h"

namespace velmora {

// A query or path parameter. The id is never replaced by copyWith.
class ApiParameterDefinition {
public:
    struct Fields {
        QString id{};
        QString name{};
        QString description{};
        QString type = QStringLiteral("string"); // "string", "integer", "number" or "boolean"
        bool required = false;
        bool isArray = false;
        QString arrayItemType = QStringLiteral("string");
        QString arrayItemDescription{};
        QString arrayItemExample{};
        QString example{};
        bool isDictionary = false;
        QList<ApiDictionaryEntry> dictionaryEntries{};
    };
    struct Changes {
        std::optional<QString> name{};
        std::optional<QString> description{};
        std::optional<QString> type{};
        std::optional<bool> required{};
        std::optional<bool> isArray{};
        std::optional<QString> arrayItemType{};
        std::optional<QString> arrayItemDescription{};
        std::optional<QString> arrayItemExample{};
        std::optional<QString> example{};
        std::optional<bool> isDictionary{};
        std::optional<QList<ApiDictionaryEntry>> dictionaryEntries{};
    };

    ApiParameterDefinition() = default;
    explicit ApiParameterDefinition(Fields fields) : m_fields(std::move(fields)) {}

    const QString& id() const { return m_fields.id; }
    const QString& name() const { return m_fields.name; }
    const QString& description() const { return m_fields.description; }
    const QString& type() const { return m_fields.type; }
    bool required() const { return m_fields.required; }
    bool isArray() const { return m_fields.isArray; }
    const QString& arrayItemType() const { return m_fields.arrayItemType; }
    const QString& arrayItemDescription() const { return m_fields.arrayItemDescription; }
    const QString& arrayItemExample() const { return m_fields.arrayItemExample; }
    const QString& example() const { return m_fields.example; }
    bool isDictionary() const { return m_fields.isDictionary; }
    const QList<ApiDictionaryEntry>& dictionaryEntries() const { return m_fields.dictionaryEntries; }
    const Fields& fields() const { return m_fields; }

    ApiParameterDefinition copyWith(const Changes& changes) const;
    Json toJson() const;
    static ApiParameterDefinition fromJson(const Json& json);

private:
    Fields m_fields;
};

// A request body field; "children" are the fields of an object, or of the objects of an array of
// objects. The id is never replaced by copyWith.
class ApiBodyFieldDefinition {
public:
    struct Fields {
        QString id{};
        QString name{};
        QString description{};
        QString type = QStringLiteral("string"); // also "object", "array" and, in form-data, "file"
        bool required = false;
        bool isArray = false;
        QString arrayItemType = QStringLiteral("string");
        QString arrayItemDescription{};
        QString arrayItemExample{};
        QString example{};
        QString filePath{};
        bool isDictionary = false;
        QList<ApiDictionaryEntry> dictionaryEntries{};
        QList<ApiBodyFieldDefinition> children{};
    };
    struct Changes {
        std::optional<QString> name{};
        std::optional<QString> description{};
        std::optional<QString> type{};
        std::optional<bool> required{};
        std::optional<bool> isArray{};
        std::optional<QString> arrayItemType{};
        std::optional<QString> arrayItemDescription{};
        std::optional<QString> arrayItemExample{};
        std::optional<QString> example{};
        std::optional<QString> filePath{};
        std::optional<bool> isDictionary{};
        std::optional<QList<ApiDictionaryEntry>> dictionaryEntries{};
        std::optional<QList<ApiBodyFieldDefinition>> children{};
    };

    ApiBodyFieldDefinition() = default;
    explicit ApiBodyFieldDefinition(Fields fields) : m_fields(std::move(fields)) {}

    const QString& id() const { return m_fields.id; }
    const QString& name() const { return m_fields.name; }
    const QString& description() const { return m_fields.description; }
    const QString& type() const { return m_fields.type; }
    bool required() const { return m_fields.required; }
    bool isArray() const { return m_fields.isArray; }
    const QString& arrayItemType() const { return m_fields.arrayItemType; }
    const QString& arrayItemDescription() const { return m_fields.arrayItemDescription; }
    const QString& arrayItemExample() const { return m_fields.arrayItemExample; }
    const QString& example() const { return m_fields.example; }
    const QString& filePath() const { return m_fields.filePath; }
    bool isDictionary() const { return m_fields.isDictionary; }
    const QList<ApiDictionaryEntry>& dictionaryEntries() const { return m_fields.dictionaryEntries; }
    const QList<ApiBodyFieldDefinition>& children() const { return m_fields.children; }
    const Fields& fields() const { return m_fields; }

    ApiBodyFieldDefinition copyWith(const Changes& changes) const;
    Json toJson() const;
    static ApiBodyFieldDefinition fromJson(const Json& json);

private:
    Fields m_fields;
};

} // namespace velmora
