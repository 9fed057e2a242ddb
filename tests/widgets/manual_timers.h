/*
 * Keeps timers in a list and runs their callbacks against a clock that stands still between calls
 * to advance. The list and the returned handle share an entry, so dropping the handle cancels the
 * timer. Cancelled entries stay in the list until advance ends.
 */
#pragma once
// Timers that fire only when the test moves the clock.

#include "widgets/ui_timers.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace velmora::test {

class ManualTimers : public UiTimers {
public:
    std::unique_ptr<Handle> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        auto entry = std::make_shared<Entry>(Entry{m_now + delay, std::move(fire), true});
        m_entries.push_back(entry);
        return std::make_unique<EntryHandle>(entry);
    }

    // Moves the clock forward, firing every timer that falls due on the way, in order.
    void advance(std::chrono::milliseconds by) {
        const auto until = m_now + by;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : m_entries) {
                // The strict comparison gives a tie to the timer started first. Scanning anew
                // after each callback catches timers it started: one that restarts itself with 10
                // ms fires at 10, 20 and 30 within advance(30).
                if (e->live && e->due <= until && (!next || e->due < next->due)) {
                    next = e;
                }
            }
            if (!next) {
                break;
            }
            m_now = next->due;
            // Dead before the call, so pending() leaves it out and the callback may drop its own
            // handle.
            next->live = false;
            auto fire = std::move(next->fire);
            fire();
        }
        m_now = until;
        std::erase_if(m_entries, [](const auto& e) { return !e->live; });
    }

    std::chrono::milliseconds now() const { return m_now; }
    int pending() const {
        return static_cast<int>(
            std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->live; }));
    }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> fire;
        bool live;
    };
    class EntryHandle : public Handle {
    public:
        explicit EntryHandle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        ~EntryHandle() override { m_entry->live = false; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    std::chrono::milliseconds m_now{0};
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace velmora::test
