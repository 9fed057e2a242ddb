#pragma once
// What the mock server's views say about a field rule: its value kind, the label of its type and
// the one-line summary of its settings. "object" and "array" are the engine's own kinds and not
// in the type registry; they are named and offered here by their kind's label.

#include "models/faker/faker_models.h"
#include "services/faker/faker_types.h"

#include <QString>

#include <optional>

namespace velmora {

// The kind for a type name: object and array for those two exact names, else the registry's kind,
// string when the registry does not know the type.
FakerValueKind fakerRuleKind(const QString& type);
// The type's label ("Объект" and "Массив" for the engine's own kinds), or none when unknown.
std::optional<QString> fakerTypeLabel(const QString& type);
// The type list of the rule dialog: the registry by category, with object and array among "Базовые".
struct FakerTypeChoice {
    QString name;
    QString label;
};
QList<std::pair<QString, QList<FakerTypeChoice>>> fakerTypeChoices();
// "Целое число · обязательное · 1…10 · nullable"
QString fakerRuleSummary(const FakerFieldRule& rule);

} // namespace velmora
