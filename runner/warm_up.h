#pragma once
// Start-up work that needs the application object but not the UI thread, begun while that thread
// loads the module, so the first frame does not wait for it.

#include <QThreadPool>

namespace velmora::runner {

// Reads the installed fonts into the toolkit's font database and connects to the session bus
// (the tray and the secure store use it; a desktop without one starts it on demand, which takes
// a while), each on a thread of its own. A first use on the UI thread then finds it done, or
// waits for what is left. Made after the application object and gone before it: the destructor
// waits for both.
class BackgroundWarmUp {
public:
    BackgroundWarmUp();
    ~BackgroundWarmUp();
    BackgroundWarmUp(const BackgroundWarmUp&) = delete;
    BackgroundWarmUp& operator=(const BackgroundWarmUp&) = delete;

private:
    QThreadPool m_pool;
};

} // namespace velmora::runner
