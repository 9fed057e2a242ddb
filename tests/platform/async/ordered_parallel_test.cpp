// Items made on helper threads and taken in order: every item once and in order whatever the
// number of helpers and the window, the window kept, a failure on either side rethrown with every
// helper ended, an early stop, and a helper that ends early without a hang.

#include "platform/async/ordered_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace velmora::async;

namespace {

// Counts the helpers inside make(), so a test sees that all have returned with the call.
struct Inside {
    std::atomic<int> now{0};
    struct Scope {
        explicit Scope(Inside& inside) : m(inside) { ++m.now; }
        ~Scope() { --m.now; }
        Inside& m;
    };
};

TEST(OrderedParallel, EveryItemOnceAndInOrder) {
    struct Case {
        int helpers;
        size_t window;
        size_t count;
    };
    const Case cases[] = {{1, 1, 0},    {1, 1, 1},  {1, 1, 500},   {2, 1, 500},   {4, 3, 1000},
                          {8, 2, 1000}, {3, 64, 5}, {16, 4, 2000}, {1, 16, 2000}, {0, 0, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.helpers << " helpers, window " << c.window << ", " << c.count);
        std::vector<std::string> taken;
        std::atomic<int> ahead{0}; // put and not yet taken
        int mostAhead = 0;
        const size_t window = std::max<size_t>(c.window, 1);
        inOrder<std::string>(
            c.helpers, c.window,
            [&, next = std::atomic<size_t>(0)](OrderedOutlet<std::string>& outlet, int) mutable {
                for (size_t i = next++; i < c.count; i = next++) {
                    // Counted before the put: the taker may take it at once.
                    ++ahead;
                    if (!outlet.put(i, std::to_string(i))) {
                        return;
                    }
                }
            },
            [&](std::string& item) {
                mostAhead = std::max(mostAhead, ahead.load());
                --ahead;
                taken.push_back(std::move(item));
            });
        ASSERT_EQ(taken.size(), c.count);
        for (size_t i = 0; i < taken.size(); ++i) {
            ASSERT_EQ(taken[i], std::to_string(i));
        }
        // One in hand per helper beside those in the window.
        EXPECT_LE(mostAhead, int(window) + std::max(c.helpers, 1));
    }
}

TEST(OrderedParallel, CountedItemsAreMadeOfTheirIndex) {
    std::vector<size_t> taken;
    forEachInOrder<size_t>(
        777, 5, 7, [](size_t i) { return i * i; }, [&](size_t& item) { taken.push_back(item); });
    ASSERT_EQ(taken.size(), 777U);
    for (size_t i = 0; i < taken.size(); ++i) {
        ASSERT_EQ(taken[i], i * i);
    }
}

// A failure of a helper, or of the taking, while the others go on without end: it is rethrown
// once every helper has returned, and what came before it was taken in order.
TEST(OrderedParallel, TheFirstFailureIsRethrownWithEveryHelperEnded) {
    for (const int helpers : {1, 2, 6}) {
        for (const size_t failAt : {size_t(0), size_t(1), size_t(300)}) {
            for (const bool helperFails : {true, false}) {
                SCOPED_TRACE(testing::Message() << helpers << " helpers, at " << failAt
                                                << (helperFails ? ", a helper fails" : ", the taking fails"));
                Inside inside;
                std::atomic<size_t> next{0};
                std::vector<size_t> taken;
                const auto run = [&] {
                    inOrder<size_t>(
                        helpers, 4,
                        [&](OrderedOutlet<size_t>& outlet, int) {
                            const Inside::Scope scope(inside);
                            for (size_t i = next++;; i = next++) {
                                if (helperFails && i == failAt) {
                                    throw std::runtime_error("made badly");
                                }
                                if (!outlet.put(i, i)) {
                                    return;
                                }
                            }
                        },
                        [&](size_t& item) {
                            if (!helperFails && item == failAt) {
                                throw std::logic_error("taken badly");
                            }
                            taken.push_back(item);
                        });
                };
                if (helperFails) {
                    EXPECT_THROW(run(), std::runtime_error);
                } else {
                    EXPECT_THROW(run(), std::logic_error);
                }
                EXPECT_EQ(inside.now.load(), 0);
                EXPECT_LE(taken.size(), failAt);
                for (size_t i = 0; i < taken.size(); ++i) {
                    ASSERT_EQ(taken[i], i);
                }
            }
        }
    }
}

TEST(OrderedParallel, TheTakingStopsEarly) {
    for (const int helpers : {1, 3}) {
        Inside inside;
        std::vector<int> taken;
        inOrder<int>(
            helpers, 2,
            [&, next = std::atomic<int>(0)](OrderedOutlet<int>& outlet, int) mutable {
                const Inside::Scope scope(inside);
                for (int i = next++; outlet.put(size_t(i), i); i = next++) {
                }
            },
            [&](int& item) {
                taken.push_back(item);
                return taken.size() < 5;
            });
        EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(inside.now.load(), 0);
    }
}

// A helper that returns before giving its next index ends the taking there, though the others
// could go on: they wait for a window that cannot move, and are let go.
TEST(OrderedParallel, AHelperEndingEarlyEndsTheTakingWithoutAHang) {
    std::vector<size_t> taken;
    inOrder<size_t>(
        2, 3,
        [](OrderedOutlet<size_t>& outlet, int helper) {
            for (size_t i = size_t(helper); helper == 0 || i < 7; i += 2) {
                if (!outlet.put(i, i)) {
                    return;
                }
            }
        },
        [&](size_t& item) { taken.push_back(item); });
    EXPECT_EQ(taken, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6}));
}

} // namespace
