#include "platform/system/usable_cores.h"

#include <QThread>

#include <algorithm>

namespace velmora {

int usableCores() {
    // Qt counts the affinity mask on Linux (sched_getaffinity) and the process's cores elsewhere.
    return std::max(QThread::idealThreadCount(), 1);
}

} // namespace velmora
