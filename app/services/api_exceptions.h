#pragma once
// Failures of the service client. Each carries the text shown to the user as it is: what() is
// that text alone, with no prefix.

#include <QString>

#include <stdexcept>

namespace velmora {

// A failure whose message is the user's text.
class UserTextError : public std::runtime_error {
public:
    explicit UserTextError(const QString& msg) : std::runtime_error(msg.toStdString()), m_msg(msg) {}
    const QString& msg() const { return m_msg; }

private:
    QString m_msg;
};

// The service could not be reached, answered with an error, or said something we cannot read.
class ApiException : public UserTextError {
public:
    using UserTextError::UserTextError;
};

// The service refused the session (401, or 403 for every call but the login).
class AuthException : public UserTextError {
public:
    using UserTextError::UserTextError;
};

// An answer member had a kind the client cannot take (a numeric "token", a "user" that is not an
// object, a "sessions" that is not a list).
class ResponseFormatError : public UserTextError {
public:
    using UserTextError::UserTextError;
};

} // namespace velmora
