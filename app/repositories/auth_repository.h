#pragma once
// What the login screen and the splash screen know of signing in.

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora {

class AuthRepository {
public:
    // Throws the service client's failures unchanged, and an ApiException when the service
    // answers without "status" "ok": nothing was stored, so that is no success.
    QCoro::Task<> login(QString login, QString password) const;
    QCoro::Task<> registerUser(QString login, QString password) const;

    // A user and a consumer key are stored; the token is not looked at.
    QCoro::Task<bool> hasStoredSession() const;
};

} // namespace velmora
