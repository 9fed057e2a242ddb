#include "controllers/main_screen_query_debounce.h"

#include "controllers/main_screen_controller.h"

namespace velmora {

MainScreenQueryDebounce::MainScreenQueryDebounce(MainScreenController* controller, QueryDebounceDelays delays,
                                                 QObject* parent)
    : QObject(parent), m_controller(controller) {
    // Precise: a coarse timer may fire up to 5 % before the wait is over.
    m_filterTimer.setTimerType(Qt::PreciseTimer);
    m_findTimer.setTimerType(Qt::PreciseTimer);
    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(delays.filter);
    m_findTimer.setSingleShot(true);
    m_findTimer.setInterval(delays.find);
    connect(&m_filterTimer, &QTimer::timeout, this, [this] {
        if (m_controller) {
            m_controller->setSearchQuery(m_filterText);
        }
    });
    connect(&m_findTimer, &QTimer::timeout, this, [this] {
        if (m_controller) {
            m_controller->setFindQuery(m_findText);
            emit findApplied();
        }
    });
}

void MainScreenQueryDebounce::filterEdited(const QString& text) {
    m_filterText = text;
    m_filterTimer.start();
}

void MainScreenQueryDebounce::findEdited(const QString& text) {
    m_findText = text;
    m_findTimer.start();
}

void MainScreenQueryDebounce::clearFilterNow() {
    m_filterTimer.stop();
    m_filterText.clear();
    if (m_controller) {
        m_controller->setSearchQuery(QString());
    }
}

void MainScreenQueryDebounce::cancelFind() {
    m_findTimer.stop();
    m_findText.clear();
}

} // namespace velmora
