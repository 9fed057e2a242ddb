/*
 * Turns the service's sign-in answers into plain success or an exception. Both sign-in calls await
 * the client, which stores the session itself, and then pass the answer to requireOk. The
 * stored-session check reads local storage only and never asks the service.
 */
#include "services/console/auth_repository.h"

#include "services/console/api_exceptions.h"
#include "services/console/api_service.h"
#include "services/storage/storage_service.h"

namespace velmora {

namespace {

void requireOk(const Json& answer, const QString& fallback) {
    const auto status = answer.find("status");
    // The type is tested before the text is read, so a numeric "status" counts as a refusal. With
    // "status" "error" and "msg" "Busy" the exception says "Busy"; an empty or non-text "msg"
    // gives the fallback.
    if (status != answer.end() && status->is_string() && status->get<std::string>() == "ok") {
        return;
    }
    const auto msg = answer.find("msg");
    if (msg != answer.end() && msg->is_string() && !msg->get<std::string>().empty()) {
        throw ApiException(QString::fromStdString(msg->get<std::string>()));
    }
    throw ApiException(fallback);
}

} // namespace

QCoro::Task<> AuthRepository::login(QString login, QString password) const {
    const Json answer = co_await m_deps.api->auth(std::move(login), std::move(password));
    requireOk(answer, QStringLiteral("Не удалось войти"));
}

QCoro::Task<> AuthRepository::registerUser(QString login, QString password) const {
    const Json answer = co_await m_deps.api->registerUser(std::move(login), std::move(password));
    requireOk(answer, QStringLiteral("Не удалось создать аккаунт"));
}

QCoro::Task<bool> AuthRepository::hasStoredSession() const {
    const auto user = co_await m_deps.storage->getUser();
    const auto key = co_await m_deps.storage->getConsumerKey();
    co_return user.has_value() && key.has_value();
}

} // namespace velmora
