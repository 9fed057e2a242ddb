/*
 * Serves queued answers from the front only, noting the name of each dialog that received one.
 */
#include "widgets/dialog_test_hook.h"

namespace velmora {

std::optional<std::any> DialogTestHook::take(Kind kind, const QString& name) {
    if (m_answers.empty()) {
        return std::nullopt;
    }
    // This check comes before the pop, so a mismatch throws with the answer still queued and no
    // name recorded.
    if (m_answers.front().kind != kind) {
        throw DialogTestHookError(kind == Kind::dialog ? "the next test answer is for a file dialog"
                                                       : "the next test answer is for a dialog");
    }
    std::any value = std::move(m_answers.front().value);
    m_answers.pop_front();
    m_answered.append(name);
    return value;
}

std::optional<std::optional<QString>> DialogTestHook::takeFileAnswer(const QString& title) {
    std::optional<std::any> answer = take(Kind::file, title);
    if (!answer) {
        return std::nullopt;
    }
    // An empty any is a cancelled dialog: the outer optional is set and the inner one empty.
    if (!answer->has_value()) {
        return std::optional<QString>();
    }
    return std::optional<QString>(std::any_cast<QString>(std::move(*answer)));
}

} // namespace velmora
