#pragma once
// Lets one asynchronous flow at a time through a stretch of work; the others wait on the event
// loop (no nested loop) until it is their turn.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

namespace velmora {

class TurnGate : public QObject {
    Q_OBJECT
public:
    class Turn {
    public:
        explicit Turn(TurnGate* gate) : m_gate(gate) {}
        Turn(Turn&& other) noexcept : m_gate(std::exchange(other.m_gate, nullptr)) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (m_gate) {
                m_gate->leave();
            }
        }

    private:
        TurnGate* m_gate;
    };

    // Completes when the caller holds the gate; the returned turn gives it back when destroyed.
    QCoro::Task<Turn> enter() {
        while (m_busy) {
            co_await qCoro(this, &TurnGate::released);
        }
        m_busy = true;
        co_return Turn(this);
    }
    bool busy() const { return m_busy; }

signals:
    void released();

private:
    void leave() {
        m_busy = false;
        // Queued: waiters resume from the event loop, not from inside the leaving frame.
        QMetaObject::invokeMethod(
            this, [this] { emit released(); }, Qt::QueuedConnection);
    }

    bool m_busy = false;
};

} // namespace velmora
