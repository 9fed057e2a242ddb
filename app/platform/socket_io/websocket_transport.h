#pragma once
// Engine.IO over one QWebSocket: every text frame is one packet, every binary frame one binary
// message.

#include "platform/socket_io/transport.h"

#include <QPointer>
#include <QWebSocket>

namespace velmora::sio {

class WebSocketTransport : public Transport {
    Q_OBJECT
public:
    explicit WebSocketTransport(QList<QByteArray> secrets, QObject* parent = nullptr);
    ~WebSocketTransport() override;

    void open(const QUrl& url, const HeaderList& headers) override;
    void send(const QList<QByteArray>& packets) override;
    void close() override;
    const char* name() const override { return "websocket"; }

private:
    void fail(const QString& reason);

    QList<QByteArray> m_secrets;
    QWebSocket* m_socket = nullptr;
    bool m_done = false;
};

} // namespace velmora::sio
