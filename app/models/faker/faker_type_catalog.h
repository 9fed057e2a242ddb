#pragma once
// The value types a field rule can name, as the mock server's views read them: name, Russian
// label, category, kind and aliases, without the generators and checks behind them. The type
// registry makes it (fakerTypeCatalog); a view that shows or picks types is handed one.

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <utility>

namespace velmora {

enum class FakerValueKind { integer, number, string, boolean, date, array, object, any };

QString fakerKindLabel(FakerValueKind kind);

struct FakerTypeInfo {
    QString name;
    QString label;
    QString category;
    FakerValueKind kind = FakerValueKind::any;
    QList<QString> aliases;
};

// Categories in the order of their first type, each with its types in order: for the catalog's
// types and for the registry's, which carry their generators too.
template <typename Type>
QList<std::pair<QString, QList<const Type*>>> fakerTypesInCategories(const QList<Type>& types) {
    QList<std::pair<QString, QList<const Type*>>> out;
    for (const Type& type : types) {
        auto it =
            std::find_if(out.begin(), out.end(), [&](const auto& c) { return c.first == type.category; });
        if (it == out.end()) {
            out.append({type.category, {}});
            it = out.end() - 1;
        }
        it->second.append(&type);
    }
    return out;
}

class FakerTypeCatalog {
public:
    using Categories = QList<std::pair<QString, QList<const FakerTypeInfo*>>>;

    FakerTypeCatalog() = default;
    // The types in registration order.
    explicit FakerTypeCatalog(QList<FakerTypeInfo> types);

    const QList<FakerTypeInfo>& types() const { return m_types; }
    // A type by name or alias, trimmed and in any case; nullptr when none has it.
    const FakerTypeInfo* find(const QString& name) const;
    // Categories in the order of their first type, each with its types.
    Categories byCategory() const;

private:
    QList<FakerTypeInfo> m_types;
    QHash<QString, qsizetype> m_byName; // lower-cased names and aliases
};

} // namespace velmora
