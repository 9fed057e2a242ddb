#pragma once
// Lets one instance of the program run: a second start hands its arguments to the running one
// and exits with code 0; the running one brings its window to the front.

#include "platform/errors/user_text_error.h"
#include "platform/plugins/plugins.h"

#include <functional>

namespace velmora {

inline constexpr auto kSingleInstanceName = "velmora_single_instance";

// Another instance runs for this user but did not take the hand-over in time (stopped, or hung):
// this start ends and says so rather than run a second instance on the same files.
class RunningInstanceNotAnswering : public UserTextError {
public:
    RunningInstanceNotAnswering()
        : UserTextError(QStringLiteral("Velmora уже запущена, но не отвечает. Дождитесь, пока она снова "
                                       "ответит, или закройте её и запустите программу ещё раз.")) {}
};

struct SingleInstanceHandoff {
    plugins::SingleInstanceGuard* guard = nullptr;
    // Called on the UI thread each time a later start hands over (TrayService::showWindow).
    std::function<void()> onHandOver;
    // Ends this process; by default the event loop ends with that code.
    std::function<void(int exitCode)> exitProcess;
    // Told why, when the guard cannot work here: this process then runs as if it were the first,
    // only later starts are not handed over to it.
    std::function<void(const QString& why)> onUnavailable;

    // False when this process is the first instance (or the guard is unavailable) and goes on
    // starting; true when another instance runs: the arguments were handed to it and this
    // process is ending with code 0. A running instance that does not answer fails with
    // RunningInstanceNotAnswering, a guard that refuses with a UserTextError of its text; a guard
    // that fails otherwise throws.
    QCoro::Task<bool> run(QStringList arguments) const;
};

} // namespace velmora
