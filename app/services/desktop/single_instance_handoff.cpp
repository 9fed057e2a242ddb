#include "services/desktop/single_instance_handoff.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velmora {

QCoro::Task<bool> SingleInstanceHandoff::run(QStringList arguments) const {
    // Listening starts inside the guard's check, so the callback must be in place first.
    std::function<void()> onHandOverCopy = onHandOver;
    guard->setOnArguments([onHandOverCopy](const QStringList&) {
        // The arguments of a later start are not used; it only asks for the window.
        if (onHandOverCopy) {
            onHandOverCopy();
        }
    });
    bool first = true;
    try {
        first = co_await guard->ensureSingleInstance(QString::fromLatin1(kSingleInstanceName), arguments);
    } catch (const plugins::SingleInstanceUnavailable& unavailable) {
        guard->setOnArguments({});
        if (onUnavailable) {
            onUnavailable(QString::fromStdString(unavailable.what()));
        }
        co_return false;
    } catch (const plugins::SingleInstanceRefused& refused) {
        guard->setOnArguments({});
        throw UserTextError(QString::fromUtf8(refused.what()));
    } catch (const plugins::SingleInstanceError&) {
        guard->setOnArguments({});
        throw RunningInstanceNotAnswering();
    }
    if (first) {
        co_return false;
    }
    guard->setOnArguments({});
    if (exitProcess) {
        exitProcess(0);
    } else {
        // Queued, so that it also takes effect when the loop has not started yet.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    co_return true;
}

} // namespace velmora
