#pragma once
// A mutex for coroutines: one flow at a time holds it through a stretch of work; the others wait
// on the event loop (no nested loop) until it is their turn.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <utility>

namespace velmora::async {

class Mutex : public QObject {
    Q_OBJECT
public:
    class Lock {
    public:
        explicit Lock(Mutex* mutex) : m_mutex(mutex) {}
        Lock(Lock&& other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (m_mutex) {
                m_mutex->unlock();
            }
        }

    private:
        Mutex* m_mutex;
    };

    // Completes when the caller holds the mutex; the returned lock gives it back when destroyed.
    QCoro::Task<Lock> lock() {
        while (m_locked) {
            co_await qCoro(this, &Mutex::released);
        }
        m_locked = true;
        co_return Lock(this);
    }
    bool isLocked() const { return m_locked; }

signals:
    void released();

private:
    void unlock() {
        m_locked = false;
        // Queued: waiters resume from the event loop, not from inside the unlocking frame.
        QMetaObject::invokeMethod(
            this, [this] { emit released(); }, Qt::QueuedConnection);
    }

    bool m_locked = false;
};

} // namespace velmora::async
