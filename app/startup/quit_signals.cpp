#include "startup/quit_signals.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velmora::startup {

#ifdef Q_OS_UNIX
namespace {

int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_deadlineSet = 0;

// Only async-signal-safe work here: one byte down the pipe, and the first signal sets the
// deadline after which SIGALRM (whose default is to end the process) ends a run whose event
// loop never came back to take the byte.
void onSignal(int) {
    if (!g_deadlineSet) {
        g_deadlineSet = 1;
        ::alarm(kQuitDeadlineSeconds);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

void quitOnTerminationSignals() {
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        return;
    }
    auto* notifier =
        new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    ::signal(SIGALRM, SIG_DFL);
}
#else
void quitOnTerminationSignals() {}
#endif

} // namespace velmora::startup
