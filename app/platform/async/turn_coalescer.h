#pragma once
// One call on the next turn of the event loop however often it is asked for in this one: a
// controller's changed() goes out once per turn, after all of that turn's changes. A stopped
// coalescer calls nothing more, a call already queued included.

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace velmora::async {

class TurnCoalescer {
public:
    // The call is dropped with the context.
    TurnCoalescer(QObject* context, std::function<void()> call)
        : m_context(context), m_call(std::move(call)) {}
    TurnCoalescer(const TurnCoalescer&) = delete;
    TurnCoalescer& operator=(const TurnCoalescer&) = delete;

    void request() {
        if (m_stopped || m_queued) {
            return;
        }
        m_queued = true;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_queued = false;
                if (!m_stopped) {
                    m_call();
                }
            },
            Qt::QueuedConnection);
    }
    void stop() { m_stopped = true; }

private:
    QObject* m_context;
    std::function<void()> m_call;
    bool m_queued = false;
    bool m_stopped = false;
};

} // namespace velmora::async
