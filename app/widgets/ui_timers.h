#pragma once
// Single-shot timers behind an interface, so tests can drive time by hand.

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {

class UiTimers {
public:
    // A started timer; destroying it cancels it.
    class Handle {
    public:
        virtual ~Handle() = default;
    };

    virtual ~UiTimers() = default;
    virtual std::unique_ptr<Handle> start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    // Timers of the event loop.
    static UiTimers& system();
};

} // namespace velmora
