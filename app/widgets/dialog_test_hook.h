#pragma once
// Answers the next dialogs and file dialogs of a window without showing them, so a test of a
// flow that passes through several dialogs need not click through each one. Every window
// (OverlayHost) has one; it stays empty in the program. Answers are used in the order given; a
// dialog that finds no answer waiting is shown as usual. An answered dialog's card is never
// built: its validation and submit steps do not run.

#include <QString>
#include <QStringList>

#include <any>
#include <deque>
#include <optional>
#include <stdexcept>
#include <typeinfo>

namespace velmora {

// A test's answers do not fit the dialogs its flow opens (another kind, another type).
class DialogTestHookError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class DialogTestHook {
public:
    // The next dialog completes with the value (of the type the dialog completes with).
    template <typename T> void answerNext(T value) {
        m_answers.push_back({Kind::dialog, std::any(std::move(value))});
    }
    // The next dialog completes with nothing, as if dismissed.
    void dismissNext() { m_answers.push_back({Kind::dialog, {}}); }
    // The next file dialog completes with the path, or with nothing when it is cancelled.
    void chooseNextFile(QString path) { m_answers.push_back({Kind::file, std::any(std::move(path))}); }
    void cancelNextFile() { m_answers.push_back({Kind::file, {}}); }

    bool isEmpty() const { return m_answers.empty(); }
    // The names of the dialogs and the titles of the file dialogs answered so far, in order.
    const QStringList& answered() const { return m_answered; }

    // For showModal: the waiting answer (an empty value means dismissed), or none when no answer
    // waits. A waiting answer of the wrong kind or type is a mistake in the test and throws.
    template <typename T> std::optional<std::optional<T>> takeDialogAnswer(const QString& name) {
        std::optional<std::any> answer = take(Kind::dialog, name);
        if (!answer) {
            return std::nullopt;
        }
        if (!answer->has_value()) {
            return std::optional<T>();
        }
        if (answer->type() != typeid(T)) {
            throw DialogTestHookError("the next test answer has another type than the dialog's value");
        }
        return std::optional<T>(std::any_cast<T>(std::move(*answer)));
    }
    // For the file dialogs: the chosen path or nothing, or none when no answer waits.
    std::optional<std::optional<QString>> takeFileAnswer(const QString& title);

private:
    enum class Kind { dialog, file };
    struct Answer {
        Kind kind;
        std::any value;
    };

    std::optional<std::any> take(Kind kind, const QString& name);

    std::deque<Answer> m_answers;
    QStringList m_answered;
};

} // namespace velmora
