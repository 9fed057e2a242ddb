#pragma once
// The mock project: routes (ungrouped or in groups) with the field rules that check requests and
// build answers. Plain mutable records with value semantics: a copy is a deep copy (the lists are
// implicitly shared and detach on the first write), so a copy taken per request is a cheap snapshot
// that later edits never reach.

#include "models/ordered_string_map.h"
#include "platform/json/json.h"
#include "platform/time/clock.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace velmora {

struct FakerFieldRule;

// An optional rule kept on the heap (rules nest through "items"); copying copies the rule.
class FakerRuleBox {
public:
    FakerRuleBox() = default;
    FakerRuleBox(const FakerFieldRule& rule); // NOLINT: implicit, like std::optional
    FakerRuleBox(const FakerRuleBox& other);
    FakerRuleBox(FakerRuleBox&&) noexcept = default;
    FakerRuleBox& operator=(const FakerRuleBox& other);
    FakerRuleBox& operator=(FakerRuleBox&&) noexcept = default;
    ~FakerRuleBox();

    bool has_value() const { return m_rule != nullptr; }
    explicit operator bool() const { return has_value(); }
    const FakerFieldRule& operator*() const { return *m_rule; }
    FakerFieldRule& operator*() { return *m_rule; }
    const FakerFieldRule* operator->() const { return m_rule.get(); }
    FakerFieldRule* operator->() { return m_rule.get(); }
    void reset() { m_rule.reset(); }

    bool operator==(const FakerRuleBox& other) const;

private:
    std::unique_ptr<FakerFieldRule> m_rule;
};

struct FakerFieldRule {
    explicit FakerFieldRule(QString fieldName = {}, QString fieldType = QStringLiteral("string"));

    QString name;
    QString type;
    bool required = false;
    bool nullable = false;
    std::optional<QString> min;
    std::optional<QString> max;
    std::optional<qint64> length;
    std::optional<QString> pattern;
    QList<QString> enumValues;
    FakerRuleBox items;
    std::optional<QString> count;
    bool unique = false;
    std::optional<QString> value;
    std::optional<QString> reference;
    std::optional<QString> fallback;
    std::optional<QString> template_; // "template" in JSON
    std::optional<QString> format;
    std::optional<QString> args;
    QList<FakerFieldRule> children; // "fields" in JSON

    FakerFieldRule copy() const { return *this; }

    Json toJson() const;
    static FakerFieldRule fromJson(const Json& json);

    bool operator==(const FakerFieldRule& other) const = default;
};

struct FakerRoute {
    FakerRoute(QString routeMethod, QString routeName, QString routePath, QString routeId = {});

    QString id;
    QString name;
    QString method;
    QString path;
    bool enabled = true;
    qint64 delayMs = 0;
    qint64 validationCode = 400;
    QString validationMessage = QStringLiteral("Validation failed");
    bool requestRequired = false;
    QList<FakerFieldRule> pathParams;
    QList<FakerFieldRule> queryArgs;
    QList<FakerFieldRule> requestHeaders;
    QList<FakerFieldRule> requestFields;
    QString responseType = QStringLiteral("json");
    qint64 responseCode = 200;
    std::optional<qint64> responseDelayMs;
    OrderedStringMap responseHeaders;
    std::optional<QString> responseBody;
    std::optional<QString> responseTemplate;
    QList<FakerFieldRule> responseFields;

    // A deep copy with the same id; duplication gives it a new id afterwards.
    FakerRoute copy() const { return *this; }
    // The names inside "{...}" in the path, in order, repeats kept.
    QList<QString> pathParamNames() const;

    Json toJson() const;
    static FakerRoute fromJson(const Json& json);

    bool operator==(const FakerRoute& other) const = default;
};

struct FakerGroup {
    explicit FakerGroup(QString groupName, QString groupId = {}, QList<FakerRoute> groupRoutes = {});

    QString id;
    QString name;
    QList<FakerRoute> routes;

    Json toJson() const;
    static FakerGroup fromJson(const Json& json);

    bool operator==(const FakerGroup& other) const = default;
};

struct FakerProject {
    FakerProject() = default;
    FakerProject(QString projectName, qint64 projectPort, QList<FakerGroup> projectGroups = {},
                 QList<FakerRoute> projectRoutes = {});

    QString name = QStringLiteral("Мой фейкер");
    qint64 port = 3000;
    QList<FakerGroup> groups;
    QList<FakerRoute> routes;

    // Ungrouped routes first, then each group's routes: the order in which requests are matched.
    QList<FakerRoute> allRoutes() const;

    Json toJson() const;
    static FakerProject fromJson(const Json& json);

    bool operator==(const FakerProject& other) const = default;
};

struct FakerValidationIssue {
    QString location;
    QString field;
    QString message;

    Json toJson() const;

    bool operator==(const FakerValidationIssue& other) const = default;
};

// The clock's time in microseconds, "_" and a random number from 0 to 9998.
QString fakerNewId(const Clock& clock = Clock::system());

} // namespace velmora
