#pragma once
// The small parts of a documented request: dictionary values, headers, documented responses and
// saved payloads.

#include "models/ordered_string_map.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace velmora {

// One allowed value of a dictionary parameter or field.
class ApiDictionaryEntry {
public:
    struct Fields {
        QString value{};
        QString description{};
    };
    struct Changes {
        std::optional<QString> value{};
        std::optional<QString> description{};
    };

    ApiDictionaryEntry() = default;
    explicit ApiDictionaryEntry(Fields fields) : m_fields(std::move(fields)) {}

    const QString& value() const { return m_fields.value; }
    const QString& description() const { return m_fields.description; }

    ApiDictionaryEntry copyWith(const Changes& changes) const;
    Json toJson() const;
    static ApiDictionaryEntry fromJson(const Json& json);

private:
    Fields m_fields;
};

// One request header; disabled headers are documented but not sent.
class ApiKeyValueEntry {
public:
    struct Fields {
        QString key{};
        QString value{};
        bool enabled = true;
    };
    struct Changes {
        std::optional<QString> key{};
        std::optional<QString> value{};
        std::optional<bool> enabled{};
    };

    ApiKeyValueEntry() = default;
    explicit ApiKeyValueEntry(Fields fields) : m_fields(std::move(fields)) {}

    const QString& key() const { return m_fields.key; }
    const QString& value() const { return m_fields.value; }
    bool enabled() const { return m_fields.enabled; }

    ApiKeyValueEntry copyWith(const Changes& changes) const;
    Json toJson() const;
    static ApiKeyValueEntry fromJson(const Json& json);

private:
    Fields m_fields;
};

// A documented response. The id is never replaced by copyWith.
class ApiResponseDefinition {
public:
    struct Fields {
        QString id{};
        qint64 statusCode = 200;
        QString description = QStringLiteral("Успешный ответ");
        QString bodyExample{};
    };
    struct Changes {
        std::optional<qint64> statusCode{};
        std::optional<QString> description{};
        std::optional<QString> bodyExample{};
    };

    ApiResponseDefinition() = default;
    explicit ApiResponseDefinition(Fields fields) : m_fields(std::move(fields)) {}

    const QString& id() const { return m_fields.id; }
    qint64 statusCode() const { return m_fields.statusCode; }
    const QString& description() const { return m_fields.description; }
    const QString& bodyExample() const { return m_fields.bodyExample; }

    ApiResponseDefinition copyWith(const Changes& changes) const;
    Json toJson() const;
    static ApiResponseDefinition fromJson(const Json& json);

private:
    Fields m_fields;
};

// A payload saved in the request payload dialog. The id is never replaced by copyWith.
class ApiPayloadPreset {
public:
    struct Fields {
        QString id{};
        QString name{};
        QString body{};
        OrderedStringMap pathValues{};
        OrderedStringMap queryValues{};
    };
    struct Changes {
        std::optional<QString> name{};
        std::optional<QString> body{};
        std::optional<OrderedStringMap> pathValues{};
        std::optional<OrderedStringMap> queryValues{};
    };

    ApiPayloadPreset() = default;
    explicit ApiPayloadPreset(Fields fields) : m_fields(std::move(fields)) {}

    const QString& id() const { return m_fields.id; }
    const QString& name() const { return m_fields.name; }
    const QString& body() const { return m_fields.body; }
    const OrderedStringMap& pathValues() const { return m_fields.pathValues; }
    const OrderedStringMap& queryValues() const { return m_fields.queryValues; }

    ApiPayloadPreset copyWith(const Changes& changes) const;
    Json toJson() const;
    static ApiPayloadPreset fromJson(const Json& json);

private:
    Fields m_fields;
};

} // namespace velmora
