#pragma once
// Failures of the service client. Each carries the text shown to the user as it is: what() is
// that text alone, with no prefix.

#include "platform/errors/user_text_error.h"

namespace velmora {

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
