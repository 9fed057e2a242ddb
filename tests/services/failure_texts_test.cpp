// Every failure shown to a user reaches the screen with its exact text through the one function
// that turns failures into the user's text; any other failure gives the neutral text.

#include "models/api_docs/api_documentation_project.h"
#include "platform/json/json.h"
#include "platform/system/detached_launcher.h"
#include "services/console/api_exceptions.h"
#include "services/faker/faker_engine.h"
#include "services/http/http_client.h"
#include "services/request_runner/request_runner_service.h"
#include "services/sync/sync_types.h"
#include "services/update/update_rules.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

namespace {

using namespace velmora;

// The rows mix failures that are given their text with ones that build it:
// SyncConflictException(7) puts the revision 7 into its sentence, and SyncKeyMissingException
// brings a fixed one. UpdateHttpError also carries a status and an address, and neither is added
// to the text: the 404 shown is the one already in its message.
TEST(FailureTexts, AUserFailureKeepsItsExactText) {
    const struct {
        const char* name;
        // An exception_ptr keeps the failure's own type, so unrelated classes fit in one table and
        // the function under test can still tell them apart.
        std::exception_ptr failure;
        QString text;
    } cases[] = {
        {"service", std::make_exception_ptr(ApiException(QStringLiteral("Ошибка соединения: таймаут"))),
         QStringLiteral("Ошибка соединения: таймаут")},
        {"session", std::make_exception_ptr(AuthException(QStringLiteral("Доступ запрещен"))),
         QStringLiteral("Доступ запрещен")},
        {"transport",
         std::make_exception_ptr(
             HttpTransportError(HttpFailure::InvalidAddress, QStringLiteral("Неверный адрес"))),
         QStringLiteral("Неверный адрес")},
        {"sync conflict", std::make_exception_ptr(SyncConflictException(7)),
         QStringLiteral("На сервере более новая версия (ревизия 7)")},
        {"sync key", std::make_exception_ptr(SyncKeyMissingException()),
         QStringLiteral("Ключ синхронизации не настроен. Создайте или вставьте ключ.")},
        {"update status",
         std::make_exception_ptr(UpdateHttpError(QStringLiteral("Не удалось скачать обновление: 404"), 404,
                                                 QStringLiteral("https://example.invalid/a"))),
         QStringLiteral("Не удалось скачать обновление: 404")},
        {"launch", std::make_exception_ptr(LaunchError(QStringLiteral("не удалось запустить установщик"))),
         QStringLiteral("не удалось запустить установщик")},
        {"project file", std::make_exception_ptr(ApiDocsFormatError(QStringLiteral("Ожидался JSON-объект"))),
         QStringLiteral("Ожидался JSON-объект")},
        {"request",
         std::make_exception_ptr(
             RequestBuildError(QStringLiteral("Недопустимый символ в имени поля form-data «a b»"))),
         QStringLiteral("Недопустимый символ в имени поля form-data «a b»")},
        {"mock",
         std::make_exception_ptr(FakerEngineError(QStringLiteral("Сегмент пути не является текстом UTF-8"))),
         QStringLiteral("Сегмент пути не является текстом UTF-8")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(userText(c.failure), c.text) << c.name;
        // The log gets the same text.
        EXPECT_EQ(failureDetail(c.failure), c.text) << c.name;
    }
    // Inside a catch block, the failure being handled.
    try {
        // currentUserText takes no argument and reads the exception being handled, so it has to be
        // called inside the catch block.
        throw SyncDecryptException();
    } catch (...) {
        EXPECT_EQ(currentUserText(), QStringLiteral("Не удалось расшифровать данные: ключ не подходит"));
    }
}

// The user must not see library wording such as "map::at", while the log needs it, so the two
// functions part ways here: userText gives one neutral sentence and failureDetail keeps what()
// where there is one. JsonParseError belongs with the neutral group although the program throws it
// itself.
TEST(FailureTexts, AnyOtherFailureGivesTheNeutralTextAndKeepsItsOwnForTheLog) {
    const struct {
        const char* name;
        // The last two rows have no what() to read: a thrown int is not a std::exception, and an
        // empty pointer holds nothing. Rethrowing an empty exception_ptr is undefined, so both
        // functions have to handle it before any rethrow.
        std::exception_ptr failure;
        QString detail;
    } cases[] = {
        {"library", std::make_exception_ptr(std::runtime_error("map::at")), QStringLiteral("map::at")},
        {"parser", std::make_exception_ptr(JsonParseError("syntax error at 3")),
         QStringLiteral("syntax error at 3")},
        {"not an exception", std::make_exception_ptr(42), QStringLiteral("unknown error")},
        {"nothing", std::exception_ptr(), QStringLiteral("unknown error")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(userText(c.failure), QStringLiteral("Неизвестная ошибка")) << c.name;
        EXPECT_EQ(failureDetail(c.failure), c.detail) << c.name;
    }
}

} // namespace
