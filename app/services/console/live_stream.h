#pragma once
// The live log stream as the rest of the program drives it: open, close, reopen, and what it
// reports, as signals. WebSocketService is the real one; tests hand in their own.

#include "models/connection_status.h"
#include "models/message.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace velmora {

class LiveStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the stream unless it is open or opening (then only reports the status). Never fails.
    virtual QCoro::Task<> connect() = 0;
    // The user's (or the owner's) disconnect: no automatic reconnect follows.
    virtual void disconnect() = 0;
    // Closes the stream and opens it again after a short delay, with the attempts reset.
    virtual void reconnect() = 0;

signals:
    // Another user changed a collaboration this user belongs to.
    void collaborationsChanged();
    // The consumer key the service confirmed for this session, just before connectionChanged(true).
    void consumerConfirmed(const QString& key);
    // True once the service has confirmed the consumer; false whenever the stream is lost or closed.
    void connectionChanged(bool established);
    void messageReceived(const velmora::MessagePtr& message);
    void statusChanged(const velmora::ConnectionStatus& status);
    // The service refused the session's token (401): the session is over.
    void sessionRefused();
};

} // namespace velmora
