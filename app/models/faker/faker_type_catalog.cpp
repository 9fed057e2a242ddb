/*
 * Turns a list of value types into a catalog that is searched by name or alias and grouped by
 * category. The constructor builds the index once, mapping lower-cased names to positions in the
 * list, and find reads both. The pointers handed out refer to the catalog's own list, so they must
 * not outlive it.
 */
#include "models/faker/faker_type_catalog.h"

namespace velmora {

QString fakerKindLabel(FakerValueKind kind) {
    switch (kind) {
    case FakerValueKind::integer:
        return QStringLiteral("Целое число");
    case FakerValueKind::number:
        return QStringLiteral("Число");
    case FakerValueKind::string:
        return QStringLiteral("Строка");
    case FakerValueKind::boolean:
        return QStringLiteral("Логическое");
    case FakerValueKind::date:
        return QStringLiteral("Дата");
    case FakerValueKind::array:
        return QStringLiteral("Массив");
    case FakerValueKind::object:
        return QStringLiteral("Объект");
    case FakerValueKind::any:
        break;
    }
    return QStringLiteral("Любое");
}

FakerTypeCatalog::FakerTypeCatalog(QList<FakerTypeInfo> types) : m_types(std::move(types)) {
    for (qsizetype i = 0; i < m_types.size(); ++i) {
        // A name or alias that occurs twice leads to the later type, since insert replaces the
        // earlier position.
        m_byName.insert(m_types[i].name.toLower(), i);
        for (const QString& alias : m_types[i].aliases) {
            m_byName.insert(alias.toLower(), i);
        }
    }
}

const FakerTypeInfo* FakerTypeCatalog::find(const QString& name) const {
    // Names as stored are mostly the registry's own: those need no copy to look up.
    auto it = m_byName.constFind(name);
    if (it == m_byName.constEnd()) {
        // Keys are lower-cased, so " INT " is looked up as "int" here.
        it = m_byName.constFind(name.trimmed().toLower());
    }
    return it == m_byName.constEnd() ? nullptr : &m_types[*it];
}

FakerTypeCatalog::Categories FakerTypeCatalog::byCategory() const {
    return fakerTypesInCategories(m_types);
}

} // namespace velmora
