#pragma once
// The two waits of the logs toolbar: a module filter reaches the controller 300 ms after the last
// edit of its field, a find text 200 ms after the last edit of its field. Owned by the screen, so
// both die with it.

#include "platform/time/ui_timers.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

namespace velmora {

class MainScreenController;

struct QueryDebounceDelays {
    std::chrono::milliseconds filter{300};
    std::chrono::milliseconds find{200};
};

class MainScreenQueryDebounce : public QObject {
    Q_OBJECT
public:
    explicit MainScreenQueryDebounce(MainScreenController* controller, QueryDebounceDelays delays = {},
                                     UiTimers& timers = UiTimers::system(), QObject* parent = nullptr);

    // Each edit restarts its wait; the text of the last edit is what the controller gets.
    void filterEdited(const QString& text);
    void findEdited(const QString& text);
    // The filter's clear button: no wait.
    void clearFilterNow();
    // Closing the find panel: a find text still waiting is dropped.
    void cancelFind();

signals:
    // The controller ran the find with the waited-for text (the screen then shows the current match).
    void findApplied();

private:
    void applyFilter();
    void applyFind();

    QPointer<MainScreenController> m_controller;
    QueryDebounceDelays m_delays;
    UiDelay m_filterDelay;
    UiDelay m_findDelay;
    QString m_filterText;
    QString m_findText;
};

} // namespace velmora
