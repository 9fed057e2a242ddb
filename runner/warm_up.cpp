#include "warm_up.h"

#include <QDBusConnection>
#include <QFontDatabase>

namespace velmora::runner {

BackgroundWarmUp::BackgroundWarmUp() {
    m_pool.setMaxThreadCount(2);
    // The font database is thread-safe and shared: filled here, it is filled for the UI thread.
    m_pool.start([] { QFontDatabase::families(); });
    m_pool.start([] { QDBusConnection::sessionBus(); });
}

BackgroundWarmUp::~BackgroundWarmUp() {
    m_pool.waitForDone();
}

} // namespace velmora::runner
