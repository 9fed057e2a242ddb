#pragma once
// What every documentation value shares. A value class names its fields once, as a list of
// X(type, member, default) in the order they are written to JSON. VELMORA_API_DOCS_FIELDS turns the
// list into the Fields struct, the constructor from it and one getter per field; Fields::forEach
// walks the fields for the JSON writer and reader.
//
// The values are immutable: copyWith hands a copy of the fields to an edit and builds a new value
// from the result, so the lists the edit leaves alone stay shared with the original.

// moc cannot read <concepts> nor the templates constrained by it, and needs neither.
#ifndef Q_MOC_RUN
#include <concepts>
#endif
#include <utility>

#define VELMORA_API_DOCS_MEMBER(T, member, init) T member = init;
#define VELMORA_API_DOCS_VISIT(T, member, init) visit(#member, fields.member);
#define VELMORA_API_DOCS_GETTER(T, member, init)                                                             \
    const T& member() const {                                                                                \
        return m_fields.member;                                                                              \
    }

#define VELMORA_API_DOCS_FIELDS(Class, LIST)                                                                 \
    struct Fields {                                                                                          \
        LIST(VELMORA_API_DOCS_MEMBER)                                                                        \
        template <typename Self, typename Visit> static void forEach(Self& fields, Visit visit) {            \
            LIST(VELMORA_API_DOCS_VISIT)                                                                     \
        }                                                                                                    \
    };                                                                                                       \
    Class() = default;                                                                                       \
    explicit Class(Fields fields) : m_fields(std::move(fields)) {}                                           \
    LIST(VELMORA_API_DOCS_GETTER)                                                                            \
    const Fields& fields() const {                                                                           \
        return m_fields;                                                                                     \
    }

#ifndef Q_MOC_RUN
namespace velmora::apidocs {

template <typename Fields, std::invocable<Fields&> Edit> Fields edited(Fields fields, Edit& edit) {
    edit(fields);
    return fields;
}

// For the values whose id no edit may replace.
template <typename Fields, std::invocable<Fields&> Edit>
Fields editedKeepingId(const Fields& fields, Edit& edit) {
    Fields copy = edited(fields, edit);
    copy.id = fields.id;
    return copy;
}

} // namespace velmora::apidocs
#endif
