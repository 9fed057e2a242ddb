#pragma once
// What the login screen and the splash screen know of signing in.

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora {

class ApiService;
class StorageService;

class AuthRepository {
public:
    struct Dependencies {
        ApiService* api = nullptr;
        StorageService* storage = nullptr;
    };

    explicit AuthRepository(Dependencies deps) : m_deps(deps) {}

    // Throws the service client's failures unchanged, and an ApiException when the service
    // answers without "status" "ok": nothing was stored, so that is no success.
    QCoro::Task<> login(QString login, QString password) const;
    QCoro::Task<> registerUser(QString login, QString password) const;

    // A user and a consumer key are stored; the token is not looked at.
    QCoro::Task<bool> hasStoredSession() const;

private:
    Dependencies m_deps;
};

} // namespace velmora
