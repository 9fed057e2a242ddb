#include "services/auth_storage.h"

namespace velmora {

namespace {

// Held for this run until the storage service takes over.
struct Held {
    std::optional<QString> sessionId;
    std::optional<QString> token;
    std::optional<QString> consumerKey;
    std::optional<User> user;
};

Held& held() {
    static Held h;
    return h;
}

} // namespace

// Each read returns a copy on purpose: QCoro's co_return of a named lvalue moves from it.
QCoro::Task<std::optional<QString>> AuthStorage::sessionId() {
    co_return std::optional<QString>(held().sessionId);
}
QCoro::Task<std::optional<QString>> AuthStorage::token() {
    co_return std::optional<QString>(held().token);
}
QCoro::Task<std::optional<QString>> AuthStorage::consumerKey() {
    co_return std::optional<QString>(held().consumerKey);
}
QCoro::Task<std::optional<User>> AuthStorage::user() {
    co_return std::optional<User>(held().user);
}
QCoro::Task<> AuthStorage::saveSessionId(QString value) {
    held().sessionId = std::move(value);
    co_return;
}
QCoro::Task<> AuthStorage::saveToken(QString value) {
    held().token = std::move(value);
    co_return;
}
QCoro::Task<> AuthStorage::saveConsumerKey(QString value) {
    held().consumerKey = std::move(value);
    co_return;
}
QCoro::Task<> AuthStorage::saveUser(User user) {
    held().user = std::move(user);
    co_return;
}
QCoro::Task<> AuthStorage::clear() {
    held() = Held{};
    co_return;
}

} // namespace velmora
