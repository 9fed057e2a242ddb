#pragma once
// The value types a field rule can name: a Russian label and a category for the pickers, a value
// kind, aliases, and how to generate, check and parse values of the type. 35 built-in types,
// registered on first use; "object" and "array" are the engine's own and not registered.

#include "models/faker/faker_models.h"
#include "models/faker/faker_type_catalog.h"
#include "services/faker/faker_rule_plan.h"
#include "services/faker/faker_value.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace velmora {

class FakerEvalContext;

struct FakerTypeDef {
    using Generate = FakerValue (*)(FakerEvalContext&, const FakerFieldRule&);
    // Given the rule read once (a rule converts to one: FakerRulePlan).
    using Validate = std::optional<QString> (*)(const FakerValue&, FakerEvalContext&, const FakerRulePlan&);
    using Parse = std::optional<FakerValue> (*)(const QString&, FakerEvalContext&, const FakerFieldRule&);

    QString name;
    QString label;
    QString category;
    FakerValueKind kind = FakerValueKind::any;
    QList<QString> aliases;
    Generate generate = nullptr;
    Validate validate = nullptr; // may be absent
    Parse parse = nullptr;
};

using FakerTypeCategories = QList<std::pair<QString, QList<const FakerTypeDef*>>>;

// The registered types in registration order (registering them first).
const QList<FakerTypeDef>& fakerTypes();
// A type by name or alias, trimmed and in any case; nullptr when none has it.
const FakerTypeDef* fakerTypeByName(const QString& name);
// Categories in the order of their first type, each with its types (registering them first).
FakerTypeCategories fakerTypesGrouped();
// The registered types for the views that show and pick them (registering them first).
const FakerTypeCatalog& fakerTypeCatalog();

} // namespace velmora
