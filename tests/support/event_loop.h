#pragma once
// Helpers to run the event loop from a test until a condition holds or a deadline passes.

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace velmora::test {

// Runs the event loop until the predicate is true; false when the deadline passed first.
bool waitUntil(const std::function<bool()>& predicate,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));

// Delivers the events already posted (layout requests, queued calls, deferred deletes, window
// system events) and those they post in turn, without waiting for a timer or for input: what a
// test asserts after it has "nothing happen" or a layout settle.
void processPendingEvents();

// Runs the task to its end on the event loop and returns its value (rethrows its exception).
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = std::chrono::seconds(30));
void runTask(QCoro::Task<> task, std::chrono::milliseconds deadline = std::chrono::seconds(30));

} // namespace velmora::test

#include "support/event_loop_impl.h"
