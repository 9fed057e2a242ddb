#pragma once
// What the mock server's views say about a field rule: its value kind, the label of its type and
// the one-line summary of its settings, read from the type catalog they were handed. "object" and
// "array" are the engine's own kinds and not in the catalog; they are named and offered here by
// their kind's label.

#include "models/faker/faker_models.h"
#include "models/faker/faker_type_catalog.h"

#include <QString>

#include <optional>

namespace velmora {

// The kind for a type name: object and array for those two exact names, else the catalog's kind,
// string when the catalog does not know the type.
FakerValueKind fakerRuleKind(const FakerTypeCatalog& types, const QString& type);
// The type's label ("Объект" and "Массив" for the engine's own kinds), or none when unknown.
std::optional<QString> fakerTypeLabel(const FakerTypeCatalog& types, const QString& type);
// The type list of the rule dialog: the catalog by category, with object and array among "Базовые".
struct FakerTypeChoice {
    QString name;
    QString label;
};
QList<std::pair<QString, QList<FakerTypeChoice>>> fakerTypeChoices(const FakerTypeCatalog& types);
// "Целое число · обязательное · 1…10 · nullable"
QString fakerRuleSummary(const FakerTypeCatalog& types, const FakerFieldRule& rule);

} // namespace velmora
