#pragma once
// Failures shown to a user: each carries the user's text as it is, with no prefix, and every
// place that shows a failure gets that text from userText().

#include <QString>

#include <exception>
#include <stdexcept>

namespace velmora {

// The root of every failure whose text a user reads; what() holds the same text in UTF-8.
class UserTextError : public std::runtime_error {
public:
    explicit UserTextError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// What a user is shown for a failure that carries no text for them.
QString unknownFailureText();

// The user's text of any failure: a UserTextError's own text, else unknownFailureText(). Other
// failures' texts are for the log (failureDetail), never for a toast or a panel.
QString userText(std::exception_ptr failure);
// The same for the failure being handled (inside a catch block).
QString currentUserText();

// The failure's own text as the log and the crash box show it: what() of any exception.
QString failureDetail(std::exception_ptr failure);

} // namespace velmora
