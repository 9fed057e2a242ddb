#include "widgets/modal_guard_service.h"

#include <QHash>

namespace velmora {

namespace {

struct GuardState {
    QHash<QString, quint64> open; // key -> ticket of the open that holds it
    quint64 nextTicket = 1;
};

GuardState& state() {
    static GuardState s;
    return s;
}

} // namespace

bool ModalGuardService::isOpen(const QString& key) {
    return state().open.contains(key);
}

void ModalGuardService::reset() {
    state().open.clear();
}

std::optional<quint64> ModalGuardService::open(const QString& key) {
    auto& s = state();
    if (s.open.contains(key)) {
        return std::nullopt;
    }
    const quint64 ticket = s.nextTicket++;
    s.open.insert(key, ticket);
    return ticket;
}

void ModalGuardService::release(const QString& key, quint64 ticket) {
    auto& s = state();
    const auto it = s.open.find(key);
    if (it != s.open.end() && it.value() == ticket) {
        s.open.erase(it);
    }
}

} // namespace velmora
