#pragma once
// The JSON reader's index of the names of an object being built (used by json.cpp only).

#include "platform/json/json.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Where each name of an object being built sits among its members. Small objects, the usual
// case, are searched directly; past a handful of members an open-addressing table of member
// numbers takes over, so an object of many names is built in linear time. The table and the
// members are kept small and never copied while they grow: fresh memory is most of the cost.
class MemberIndex {
public:
    // A deque, so that growing never moves the members gathered so far.
    using Members = std::deque<std::pair<std::string, Json>>;

    // The index of the member called name; npos when there is none yet, and then the caller
    // appends it as the next member and calls added().
    size_t find(const Members& members, std::string_view name) {
        if (m_slots.empty()) {
            for (size_t i = 0; i < members.size(); ++i) {
                if (members[i].first == name) {
                    return i;
                }
            }
            if (members.size() < kDirectSearchLimit) {
                return npos;
            }
            rebuild(members, kDirectSearchLimit * 4);
        }
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = hash(name) & mask;; slot = (slot + 1) & mask) {
            const uint32_t number = m_slots[slot];
            if (number == kEmpty) {
                m_slots[slot] = static_cast<uint32_t>(members.size() + 1);
                return npos;
            }
            if (members[number - 1].first == name) {
                return number - 1;
            }
        }
    }
    // Called once the new member is in place.
    void added(const Members& members) {
        if (!m_slots.empty() && members.size() * 2 > m_slots.size()) {
            rebuild(members, m_slots.size() * 2);
        }
    }

    static constexpr size_t npos = static_cast<size_t>(-1);

private:
    static constexpr size_t kDirectSearchLimit = 8;
    static constexpr uint32_t kEmpty = 0; // slots hold a member's index + 1

    static size_t hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

    void rebuild(const Members& members, size_t slotCount) {
        m_slots.assign(slotCount, kEmpty);
        const size_t mask = slotCount - 1;
        for (size_t i = 0; i < members.size(); ++i) {
            size_t slot = hash(members[i].first) & mask;
            while (m_slots[slot] != kEmpty) {
                slot = (slot + 1) & mask;
            }
            m_slots[slot] = static_cast<uint32_t>(i + 1);
        }
    }

    std::vector<uint32_t> m_slots; // a power of two in size, at most half full
};

} // namespace velmora
