/*
 * Keeps started timers in a list of shared entries and fires them by due time while advance()
 * walks the steady reading forward. Destroying a handle just clears its entry's live flag, so
 * cancelling leaves the list alone; advance() erases dead entries at its end.
 */
#include "platform/time/manual_clock.h"

#include <algorithm>

namespace velmora {

struct ManualClock::Entry {
    qint64 due = 0; // on the steady reading, microseconds
    std::function<void()> fire;
    bool live = true;
};

class ManualClock::EntryHandle : public Handle {
public:
    explicit EntryHandle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
    ~EntryHandle() override { m_entry->live = false; }

private:
    std::shared_ptr<Entry> m_entry;
};

std::unique_ptr<UiTimers::Handle> ManualClock::start(std::chrono::milliseconds delay,
                                                     std::function<void()> fire) {
    auto entry = std::make_shared<Entry>();
    entry->due = m_steady.load() + std::chrono::microseconds(delay).count();
    entry->fire = std::move(fire);
    m_entries.push_back(entry);
    return std::make_unique<EntryHandle>(entry);
}

void ManualClock::advance(std::chrono::microseconds by) {
    const qint64 until = m_steady.load() + by.count();
    for (;;) {
        std::shared_ptr<Entry> next;
        for (const auto& e : m_entries) {
            // Of timers due at one moment, the one started first fires first.
            if (e->live && e->due <= until && (!next || e->due < next->due)) {
                next = e;
            }
        }
        if (!next) {
            break;
        }
        // Moved by the step, not set to the due time, so an offset made by setWallMicros()
        // survives.
        m_wall += next->due - m_steady.load();
        m_steady = next->due;
        // Cleared before the callback runs, so the search cannot pick this timer again and
        // pending() called inside it leaves it out.
        next->live = false;
        const auto fire = std::move(next->fire);
        fire();
    }
    m_wall += until - m_steady.load();
    m_steady = until;
    std::erase_if(m_entries, [](const auto& e) { return !e->live; });
}

int ManualClock::pending() const {
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->live; }));
}

} // namespace velmora
