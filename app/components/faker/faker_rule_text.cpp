/*
 * Turns the type names and limits of field rules into what the interface shows: a value kind, a
 * label, grouped type choices and a one-line summary. The names "object" and "array" are settled
 * by ownKind() before the catalog is asked, and other names are looked up in the catalog.
 */
#include "components/faker/faker_rule_text.h"

#include <QStringList>

namespace velmora {

namespace {

// The match is exact and case-sensitive; an empty result sends the caller on to the catalog.
std::optional<FakerValueKind> ownKind(const QString& type) {
    if (type == u"object") {
        return FakerValueKind::object;
    }
    if (type == u"array") {
        return FakerValueKind::array;
    }
    return std::nullopt;
}

} // namespace

// A type the catalog does not know is treated as a string, so callers get a usable kind in any
// case.
FakerValueKind fakerRuleKind(const FakerTypeCatalog& types, const QString& type) {
    if (const auto own = ownKind(type)) {
        return *own;
    }
    const FakerTypeInfo* def = types.find(type);
    return def ? def->kind : FakerValueKind::string;
}

// An unknown type gives no label, which leaves the wording to the caller; fakerRuleSummary()
// writes "неизвестный тип".
std::optional<QString> fakerTypeLabel(const FakerTypeCatalog& types, const QString& type) {
    if (const auto own = ownKind(type)) {
        return fakerKindLabel(*own);
    }
    if (const FakerTypeInfo* def = types.find(type)) {
        return def->label;
    }
    return std::nullopt;
}

// Keeps the order of byCategory(). "object" and "array" join the first category, so an empty
// catalog yields an empty list without them.
QList<std::pair<QString, QList<FakerTypeChoice>>> fakerTypeChoices(const FakerTypeCatalog& types) {
    QList<std::pair<QString, QList<FakerTypeChoice>>> out;
    for (const auto& [category, members] : types.byCategory()) {
        QList<FakerTypeChoice> choices;
        for (const FakerTypeInfo* def : members) {
            choices.append({def->name, def->label});
        }
        if (out.isEmpty()) {
            // The first category is the basic one.
            for (const char* own : {"object", "array"}) {
                const QString name = QString::fromLatin1(own);
                // The dereference relies on ownKind() knowing both names; a name added to this
                // loop must have a label as well.
                choices.append({name, *fakerTypeLabel(types, name)});
            }
        }
        out.append({category, choices});
    }
    return out;
}

// Joins the label, the required mark and the details, in that order. A required rule from 1 to 10
// reads "label · обязательное · 1…10".
QString fakerRuleSummary(const FakerTypeCatalog& types, const FakerFieldRule& rule) {
    QStringList details;
    // One limit is enough, and the missing side stays blank: a minimum of 5 alone gives "5…".
    if (rule.min || rule.max) {
        details << rule.min.value_or(QString()) + QStringLiteral("…") + rule.max.value_or(QString());
    }
    if (rule.length) {
        details << QStringLiteral("длина ") + QString::number(*rule.length);
    }
    if (rule.count) {
        details << QStringLiteral("×") + *rule.count;
    }
    if (!rule.enumValues.isEmpty()) {
        details << QString::number(rule.enumValues.size()) + QStringLiteral(" знач.");
    }
    if (rule.reference) {
        details << QStringLiteral("из ") + *rule.reference;
    }
    // Says just that a value is set, without showing it.
    if (rule.value) {
        details << QStringLiteral("значение");
    }
    if (rule.nullable) {
        details << QStringLiteral("nullable");
    }
    QStringList parts{fakerTypeLabel(types, rule.type).value_or(QStringLiteral("неизвестный тип"))};
    if (rule.required) {
        parts << QStringLiteral("обязательное");
    }
    if (!details.isEmpty()) {
        parts << details.join(QStringLiteral(" · "));
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace velmora
