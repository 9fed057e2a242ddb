/*
 * Runs one prepared request and turns the events of its run into state a view can read. Starting
 * resets that state, creates the run handle and listens to it; each event then updates the stages,
 * the result or the error and ends in a change signal. A run ends with either a result or an error
 * text, and only then can it be started again.
 */
#include "controllers/request_runner_controller.h"

#include "services/request_runner/request_runner_service.h"

#include <chrono>
#include <exception>

namespace velmora {

namespace {

QString runUrl(const RequestRunInput& input) {
    try {
        return RequestRunnerService::buildUri(input.request, input.project, input.pathValues,
                                              input.queryValues)
            .toString();
    } catch (const std::exception&) {
        return input.request.path().trimmed();
    }
}

} // namespace

RequestPayloadStart RequestRunnerController::payloadStart(const ApiRequestDefinition& request) {
    return {RequestRunnerService::buildBodyText(request), RequestRunnerService::localFilesToRead(request)};
}

// The address is built from the stored input, not the moved-from parameter, so the input must stay
// declared before the address.
RequestRunnerController::RequestRunnerController(Dependencies deps, RequestRunInput input, QObject* parent)
    : QObject(parent), m_deps(deps), m_input(std::move(input)), m_url(runUrl(m_input)) {
    if (!m_deps.clock) {
        m_deps.clock = &Clock::system();
    }
}

RequestRunnerController::~RequestRunnerController() = default;

bool RequestRunnerController::isRunning() const {
    return m_run && m_run->isRunning();
}

void RequestRunnerController::start() {
    // The started flag lets the first call through, when the finished flag is still false too.
    if (m_started && !m_finished) {
        return;
    }
    m_started = true;
    m_stages = {};
    m_result.reset();
    m_error.reset();
    m_finished = false;
    m_lastEvent = m_deps.clock->steady();
    // A new handle cancels the run it replaces.
    m_run = std::make_unique<RequestRunHandle>(m_deps.runner->run(
        m_input.request, m_input.project, m_input.bodyText, m_input.pathValues, m_input.queryValues));
    m_run->listen(this, [this](const RequestRunEvent& event) { onEvent(event); });
    emit changed();
}

void RequestRunnerController::onEvent(const RequestRunEvent& event) {
    const std::chrono::microseconds now = m_deps.clock->steady();
    // Each time is the gap since the previous event, cut to whole milliseconds: events 12.7 and
    // 20.5 ms after the start give 12 and 7.
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastEvent).count();
    m_lastEvent = now;
    if (event.stage == RequestStage::done && event.result) {
        m_result = *event.result;
        m_stages.current.reset();
        m_finished = true;
    } else if (!event.error && event.stage != RequestStage::failed) {
        // A stage that arrives again keeps its first place and time; only its detail is replaced.
        if (!m_stages.seen.contains(event.stage)) {
            m_stages.seen.append(event.stage);
            m_stages.times[event.stage] = ms;
        }
        m_stages.details[event.stage] = event.detail.value_or(QString());
        m_stages.current = event.stage;
    } else {
        // The event's own detail wins over the error's text; with neither, the error is set but
        // empty.
        const QString text = event.detail ? *event.detail : event.error ? event.error->text() : QString();
        if (!m_stages.seen.contains(RequestStage::failed)) {
            m_stages.seen.append(RequestStage::failed);
            m_stages.details[RequestStage::failed] = text;
            m_stages.times[RequestStage::failed] = ms;
        }
        m_error = text;
        m_stages.current.reset();
        m_finished = true;
    }
    emit changed();
}

} // namespace velmora
