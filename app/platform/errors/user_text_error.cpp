#include "platform/errors/user_text_error.h"

namespace velmora {

QString unknownFailureText() {
    return QStringLiteral("Неизвестная ошибка");
}

QString userText(std::exception_ptr failure) {
    if (!failure) {
        return unknownFailureText();
    }
    try {
        std::rethrow_exception(failure);
    } catch (const UserTextError& e) {
        return e.text();
    } catch (...) {
        // Not a text for the user: the caller logs it, the user reads the neutral one.
        return unknownFailureText();
    }
}

QString currentUserText() {
    return userText(std::current_exception());
}

QString failureDetail(std::exception_ptr failure) {
    if (!failure) {
        return QStringLiteral("unknown error");
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // Something thrown that is no exception has no text to give.
        return QStringLiteral("unknown error");
    }
}

} // namespace velmora
