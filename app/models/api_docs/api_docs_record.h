#pragma once
// Where a documentation value keeps its fields: one shared block, never changed once made, that
// holds only the members that differ from their defaults. A value whose members all hold their
// defaults takes no block at all. Most members of a documented request keep their default (no
// auth of its own, no GraphQL, no file, a parameter that is no array), and a list of thousands
// of requests would otherwise hold every empty text and list of each.

#include <QList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace velmora::apidocs {

template <typename T> struct IsQList : std::false_type {};
template <typename T> struct IsQList<QList<T>> : std::true_type {};

// A member equal to its default is not kept: its getter gives the default's.
template <typename T> bool holdsDefault(const T& value, const T& fallback) {
    if constexpr (requires { value.holdsDefaultsOnly(); }) {
        return value.holdsDefaultsOnly() && fallback.holdsDefaultsOnly();
    } else if constexpr (IsQList<T>::value) {
        return value.isEmpty() && fallback.isEmpty();
    } else {
        return value == fallback;
    }
}

template <typename Fields> class FieldRecord {
public:
    FieldRecord() = default;
    explicit FieldRecord(Fields&& fields);
    FieldRecord(const FieldRecord& other) noexcept : m_block(other.m_block) {
        if (m_block != nullptr) {
            m_block->refs.fetch_add(1, std::memory_order_relaxed);
        }
    }
    FieldRecord(FieldRecord&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    FieldRecord& operator=(FieldRecord other) noexcept {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~FieldRecord() { release(); }

    static const Fields& defaults() {
        static const Fields fallback;
        return fallback;
    }

    template <size_t Index, typename T> const T& get(T Fields::*member) const {
        if (m_block != nullptr) {
            if (const uint8_t place = m_block->places[Index]; place != 0) {
                return at<T>(place);
            }
        }
        return defaults().*member;
    }
    bool holdsDefaultsOnly() const { return m_block == nullptr; }
    // A member to change in place, for code that holds the value alone (a reader putting right
    // what it has just made): the block is made again first when it is shared or does not keep the
    // member, so that no other value sees the change.
    template <typename T> T& edit(T Fields::*member) {
        static_assert(!std::is_same_v<T, bool>, "a flag is kept in its place");
        const size_t index = indexOf(member);
        if (m_block == nullptr || m_block->refs.load(std::memory_order_acquire) != 1 ||
            m_block->places[index] == 0) {
            *this = FieldRecord(fields(), index);
        }
        return const_cast<T&>(at<T>(m_block->places[index]));
    }
    Fields fields() const {
        Fields out;
        forEachKept([&out](auto member, const auto& value) { out.*member = value; });
        return out;
    }
    // Every member's name and value, in the order of the field list.
    template <typename Visit> void forEach(Visit visit) const {
        size_t index = 0;
        Fields::forEachMember([&](const char* key, auto member) {
            const uint8_t place = m_block != nullptr ? m_block->places[index] : 0;
            ++index;
            using T = std::remove_cvref_t<decltype(defaults().*member)>;
            visit(key, place != 0 ? at<T>(place) : defaults().*member);
        });
    }

private:
    static constexpr size_t kCount = Fields::Index::count;
    static constexpr size_t kNone = kCount;
    // keep: a member kept even when it holds its default (kNone: none).
    FieldRecord(Fields&& fields, size_t keep);
    template <typename T> static size_t indexOf(T Fields::*wanted) {
        size_t index = 0;
        size_t found = kNone;
        Fields::forEachMember([&](const char*, auto member) {
            if constexpr (std::is_same_v<decltype(member), T Fields::*>) {
                if (member == wanted) {
                    found = index;
                }
            }
            ++index;
        });
        return found;
    }
    // A place says where a kept member is, in units of 8 bytes past the header, plus one; 0 when
    // the member holds its default. A flag is kept in its place itself (1: false, 2: true).
    struct Block {
        std::atomic<int> refs{1};
        uint8_t places[kCount] = {};
    };
    static constexpr size_t kHeader = (sizeof(Block) + 7) / 8 * 8;
    static constexpr size_t kMaxUnits = 255;

    template <typename T> const T& at(uint8_t place) const {
        if constexpr (std::is_same_v<T, bool>) {
            static constexpr bool kFlags[2] = {false, true};
            return kFlags[place - 1];
        } else {
            return *std::launder(reinterpret_cast<const T*>(reinterpret_cast<const char*>(m_block) + kHeader +
                                                            (place - 1) * 8));
        }
    }
    template <typename T> static constexpr size_t unitsOf() {
        static_assert(alignof(T) <= 8);
        return std::is_same_v<T, bool> ? 0 : (sizeof(T) + 7) / 8;
    }
    // Each kept member with its pointer, in order.
    template <typename Visit> void forEachKept(Visit visit) const {
        if (m_block == nullptr) {
            return;
        }
        size_t index = 0;
        Fields::forEachMember([&](const char*, auto member) {
            using T = std::remove_cvref_t<decltype(defaults().*member)>;
            if (const uint8_t place = m_block->places[index++]; place != 0) {
                visit(member, at<T>(place));
            }
        });
    }
    void release() noexcept {
        if (m_block == nullptr || m_block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
            return;
        }
        forEachKept([](auto, const auto& value) {
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (!std::is_same_v<T, bool>) {
                value.~T();
            }
        });
        m_block->~Block();
        ::operator delete(m_block);
    }

    Block* m_block = nullptr;
};

template <typename Fields>
FieldRecord<Fields>::FieldRecord(Fields&& fields) : FieldRecord(std::move(fields), kNone) {}

template <typename Fields> FieldRecord<Fields>::FieldRecord(Fields&& fields, size_t keep) {
    const Fields& fallback = defaults();
    uint8_t places[kCount] = {};
    size_t units = 0;
    size_t index = 0;
    bool kept = false;
    Fields::forEachMember([&](const char*, auto member) {
        using T = std::remove_cvref_t<decltype(fields.*member)>;
        const size_t at = index++;
        if (at != keep && holdsDefault(fields.*member, fallback.*member)) {
            return;
        }
        kept = true;
        if constexpr (std::is_same_v<T, bool>) {
            places[at] = fields.*member ? 2 : 1;
        } else {
            places[at] = uint8_t(units + 1);
            units += unitsOf<T>();
        }
    });
    static_assert(sizeof(Fields) + 8 * kCount <= kMaxUnits * 8);
    if (!kept) {
        return;
    }
    void* memory = ::operator new(kHeader + units * 8);
    m_block = new (memory) Block;
    std::copy(std::begin(places), std::end(places), m_block->places);
    index = 0;
    Fields::forEachMember([&](const char*, auto member) {
        using T = std::remove_cvref_t<decltype(fields.*member)>;
        const uint8_t place = places[index++];
        if constexpr (!std::is_same_v<T, bool>) {
            if (place != 0) {
                new (reinterpret_cast<char*>(m_block) + kHeader + (place - 1) * 8)
                    T(std::move(fields.*member));
            }
        }
    });
}

} // namespace velmora::apidocs
