#pragma once
// What every documentation value shares. A value class names its fields once, as a list of
// X(type, member, default) in the order they are written to JSON. VELMORA_API_DOCS_FIELDS turns the
// list into the Fields struct, the constructor from it and one getter per field; Fields::forEach
// walks the fields for the JSON writer and reader. A value keeps its fields in a FieldRecord
// (m_record), which holds only the members that differ from their defaults.
//
// The values are immutable: copyWith hands a copy of the fields to an edit and builds a new value
// from the result, so the lists the edit leaves alone stay shared with the original.

// moc cannot read <concepts> nor the templates constrained by it, and needs neither.
#ifndef Q_MOC_RUN
#include "models/api_docs/api_docs_record.h"

#include <concepts>
#endif
#include <utility>

namespace velmora {
class JsonCursor; // a value is read from one by readFrom
} // namespace velmora

#define VELMORA_API_DOCS_MEMBER(T, member, init) T member = init;
#define VELMORA_API_DOCS_VISIT(T, member, init) visit(#member, fields.member);
#define VELMORA_API_DOCS_MEMBER_POINTER(T, member, init) visit(#member, &Fields::member);
#define VELMORA_API_DOCS_INDEX(T, member, init) member,
#define VELMORA_API_DOCS_GETTER(T, member, init)                                                             \
    const T& member() const {                                                                                \
        return m_record.template get<Fields::Index::member>(&Fields::member);                                \
    }

#define VELMORA_API_DOCS_FIELDS(Class, LIST)                                                                 \
    struct Fields {                                                                                          \
        LIST(VELMORA_API_DOCS_MEMBER)                                                                        \
        template <typename Self, typename Visit> static void forEach(Self& fields, Visit visit) {            \
            LIST(VELMORA_API_DOCS_VISIT)                                                                     \
        }                                                                                                    \
        template <typename Visit> static void forEachMember(Visit visit) {                                   \
            LIST(VELMORA_API_DOCS_MEMBER_POINTER)                                                            \
        }                                                                                                    \
        struct Index {                                                                                       \
            enum : size_t { LIST(VELMORA_API_DOCS_INDEX) count };                                            \
        };                                                                                                   \
    };                                                                                                       \
    Class() = default;                                                                                       \
    explicit Class(Fields fields) : m_record(std::move(fields)) {}                                           \
    LIST(VELMORA_API_DOCS_GETTER)                                                                            \
    Fields fields() const {                                                                                  \
        return m_record.fields();                                                                            \
    }                                                                                                        \
    bool holdsDefaultsOnly() const {                                                                         \
        return m_record.holdsDefaultsOnly();                                                                 \
    }                                                                                                        \
    /* Each field's name and value, in the order of the list. */                                             \
    template <typename Visit> void forEachField(Visit visit) const {                                         \
        m_record.forEach(visit);                                                                             \
    }                                                                                                        \
    /* See FieldRecord::edit: for a reader that holds the value alone. */                                    \
    template <typename T> T& edit(T Fields::*member) {                                                       \
        return m_record.edit(member);                                                                        \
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
