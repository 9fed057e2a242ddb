#include "velmora_application.h"

#include <cstdio>

namespace velmora::runner {

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (m_handler) {
            try {
                m_handler(std::current_exception());
            } catch (...) {
                // The module's handler, which logs, has failed itself: only the error stream is left.
                std::fputs("error handler failed\n", stderr);
            }
        } else {
            // No module handler yet, so no log: the error stream is all the runner has.
            std::fputs("unhandled failure in an event handler\n", stderr);
        }
        return false;
    }
}

} // namespace velmora::runner
