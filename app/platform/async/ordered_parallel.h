#pragma once
// Items made on helper threads and taken by the calling thread in their order (0, 1, 2, ...), at
// most a window of them made ahead of the one being taken. The first failure, of a helper or of
// the taking, ends the others and is rethrown by the call; every helper has ended when it returns,
// however it returns.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora::async {

template <typename T> class OrderedRun;

// What a helper hands its items to.
template <typename T> class OrderedOutlet {
public:
    // Hands over the item of this index once it lies inside the window. False when the call is
    // ending (a failure, or the taking stopped): the helper is then to return.
    bool put(size_t index, T item) { return m_run.put(m_helper, index, std::move(item)); }

private:
    friend class OrderedRun<T>;
    OrderedOutlet(OrderedRun<T>& run, int helper) : m_run(run), m_helper(helper) {}
    OrderedRun<T>& m_run;
    int m_helper;
};

template <typename T> class OrderedRun {
public:
    // make(outlet, helper) runs on each of `helpers` threads and puts its items; take(item) runs
    // here for each index in turn and may return false to stop. The taking ends at an index no
    // helper can give any more: all have returned, or all left wait for the window to move.
    template <typename Make, typename Take>
    static void run(int helpers, size_t window, Make& make, Take& take) {
        OrderedRun state(std::max(helpers, 1), std::max<size_t>(window, 1));
        state.start(make);
        state.takeAll(take);
    }

    ~OrderedRun() { stopAndJoin(); }
    OrderedRun(const OrderedRun&) = delete;
    OrderedRun& operator=(const OrderedRun&) = delete;

private:
    friend class OrderedOutlet<T>;

    // What a helper is doing: making an item, done, or else waiting to put the item of that index.
    static constexpr size_t kMaking = ~size_t(0);
    static constexpr size_t kDone = kMaking - 1;

    OrderedRun(int helpers, size_t window) : m_slots(window), m_state(size_t(helpers), kDone) {}

    template <typename Make> void start(Make& make) {
        m_threads.reserve(m_state.size());
        for (size_t helper = 0; helper < m_state.size(); ++helper) {
            const std::lock_guard lock(m_mutex); // a helper's first put waits for its state
            m_threads.emplace_back([this, &make, helper] { help(make, int(helper)); });
            m_state[helper] = kMaking; // not before: a thread the system refuses is done
        }
    }

    template <typename Make> void help(Make& make, int helper) {
        try {
            OrderedOutlet<T> outlet(*this, helper);
            make(outlet, helper);
        } catch (...) {
            fail(std::current_exception());
        }
        const std::lock_guard lock(m_mutex);
        m_state[size_t(helper)] = kDone;
        if (m_takerWaits) {
            m_ready.notify_one();
        }
    }

    bool put(int helper, size_t index, T item) {
        std::unique_lock lock(m_mutex);
        if (!m_stop && index >= m_taken + m_slots.size()) {
            m_state[size_t(helper)] = index;
            ++m_waiting;
            if (m_takerWaits) {
                m_ready.notify_one(); // the taker may now see that nothing more can come
            }
            m_room.wait(lock, [&] { return m_stop || index < m_taken + m_slots.size(); });
            --m_waiting;
            m_state[size_t(helper)] = kMaking;
        }
        if (m_stop) {
            return false;
        }
        m_slots[index % m_slots.size()].emplace(std::move(item));
        if (m_takerWaits && index == m_taken) {
            m_ready.notify_one();
        }
        return true;
    }

    template <typename Take> void takeAll(Take& take) {
        for (;;) {
            std::optional<T> item;
            {
                std::unique_lock lock(m_mutex);
                std::optional<T>& next = m_slots[m_taken % m_slots.size()];
                const auto over = [&] { return m_stop || next || noneCanGive(); };
                if (!over()) {
                    m_takerWaits = true;
                    m_ready.wait(lock, over);
                    m_takerWaits = false;
                }
                if (m_failure) {
                    std::rethrow_exception(m_failure); // the destructor ends the helpers
                }
                if (m_stop || !next) {
                    return;
                }
                item.emplace(std::move(*next));
                next.reset();
            }
            bool more = true;
            try {
                if constexpr (std::is_same_v<decltype(take(*item)), bool>) {
                    more = take(*item);
                } else {
                    take(*item);
                }
            } catch (...) {
                fail(std::current_exception());
                throw;
            }
            item.reset();
            const std::lock_guard lock(m_mutex);
            ++m_taken;
            if (!more) {
                m_stop = true;
                m_room.notify_all();
                return;
            }
            if (m_waiting > 0) {
                m_room.notify_all();
            }
        }
    }

    // Every helper has returned or waits to put an index past the window, which cannot move.
    bool noneCanGive() const {
        return std::all_of(m_state.begin(), m_state.end(), [&](size_t state) {
            return state != kMaking && state >= m_taken + m_slots.size();
        });
    }

    void fail(std::exception_ptr failure) {
        const std::lock_guard lock(m_mutex);
        if (!m_failure && !m_stop) {
            m_failure = std::move(failure);
        }
        m_stop = true;
        m_room.notify_all();
        m_ready.notify_one();
    }

    void stopAndJoin() {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_room.notify_all();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_room;        // helpers wait for the window to move
    std::condition_variable m_ready;       // the taker waits for the next item
    std::vector<std::optional<T>> m_slots; // index % window
    std::vector<size_t> m_state;           // per helper
    size_t m_taken = 0;                    // the next index to take
    int m_waiting = 0;                     // helpers waiting for room
    bool m_takerWaits = false;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_threads; // last: joined before the rest goes
};

// Runs make(outlet, helper) on `helpers` threads and hands their items to take(item) on this
// thread in the order of their indexes (see OrderedRun::run).
template <typename T, typename Make, typename Take>
void inOrder(int helpers, size_t window, Make&& make, Take&& take) {
    OrderedRun<T>::run(helpers, window, make, take);
}

// The items make(index) of the indexes below count, made on `helpers` threads and taken in order.
template <typename T, typename Make, typename Take>
void forEachInOrder(size_t count, int helpers, size_t window, Make&& make, Take&& take) {
    std::atomic<size_t> next{0};
    inOrder<T>(
        helpers, window,
        [&](OrderedOutlet<T>& outlet, int) {
            for (size_t index = next++; index < count; index = next++) {
                if (!outlet.put(index, make(index))) {
                    return;
                }
            }
        },
        take);
}

} // namespace velmora::async
