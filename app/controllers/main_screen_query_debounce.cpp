/*
 * Holds back the text typed into the filter and find fields until typing pauses, then passes it to
 * the controller. Each edit stores its text and restarts that field's timer, and the timer's
 * callback reads the stored text, so intermediate texts are never applied. The two fields wait
 * independently.
 */
#include "controllers/main_screen_query_debounce.h"

#include "controllers/main_screen_controller.h"

namespace velmora {

MainScreenQueryDebounce::MainScreenQueryDebounce(MainScreenController* controller, QueryDebounceDelays delays,
                                                 UiTimers& timers, QObject* parent)
    : QObject(parent), m_controller(controller), m_delays(delays),
      m_filterDelay(timers, [this] { applyFilter(); }), m_findDelay(timers, [this] { applyFind(); }) {}

void MainScreenQueryDebounce::applyFilter() {
    if (m_controller) {
        m_controller->setSearchQuery(m_filterText);
    }
}

void MainScreenQueryDebounce::applyFind() {
    if (m_controller) {
        m_controller->setFindQuery(m_findText);
        // Emitted after the query is set, so a listener already reads the new matches.
        emit findApplied();
    }
}

void MainScreenQueryDebounce::filterEdited(const QString& text) {
    m_filterText = text;
    m_filterDelay.start(m_delays.filter);
}

void MainScreenQueryDebounce::findEdited(const QString& text) {
    m_findText = text;
    m_findDelay.start(m_delays.find);
}

void MainScreenQueryDebounce::clearFilterNow() {
    m_filterDelay.stop();
    m_filterText.clear();
    if (m_controller) {
        m_controller->setSearchQuery(QString());
    }
}

// The find query already applied in the controller stays.
void MainScreenQueryDebounce::cancelFind() {
    m_findDelay.stop();
    m_findText.clear();
}

} // namespace velmora
