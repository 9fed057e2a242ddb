#pragma once
// Where the service client keeps the signed-in session between calls: the session id, the token,
// the consumer key and the user. Read afresh at every request; nothing is cached elsewhere.

#include "models/user.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace velmora {

class AuthStorage {
public:
    static QCoro::Task<std::optional<QString>> sessionId();
    static QCoro::Task<std::optional<QString>> token();
    static QCoro::Task<std::optional<QString>> consumerKey();
    static QCoro::Task<std::optional<User>> user();

    static QCoro::Task<> saveSessionId(QString value);
    static QCoro::Task<> saveToken(QString value);
    static QCoro::Task<> saveConsumerKey(QString value);
    static QCoro::Task<> saveUser(User user);

    // Forgets the user, the session id, the token and the consumer key.
    static QCoro::Task<> clear();
};

} // namespace velmora
