#pragma once
// Engine.IO over HTTP long-polling: one GET waiting for packets and at most one POST carrying
// ours at a time. Cookies the server sets during the session go back with later requests.

#include "platform/socket_io/transport.h"

#include <QNetworkAccessManager>
#include <QPointer>

class QNetworkReply;

namespace velmora::sio {

class PollingTransport : public Transport {
    Q_OBJECT
public:
    PollingTransport(QList<QByteArray> secrets, bool withCredentials, QObject* parent = nullptr);
    ~PollingTransport() override;

    void open(const QUrl& url, const HeaderList& headers) override;
    void send(const QList<QByteArray>& packets) override;
    void close() override;
    const char* name() const override { return "polling"; }

private:
    QNetworkRequest request() const;
    void poll();
    void flush();
    void onPollFinished(QNetworkReply* reply);
    void onPostFinished(QNetworkReply* reply);
    void takeCookies(QNetworkReply* reply);
    // An error text for a finished request, or none when it succeeded.
    std::optional<QString> failureOf(QNetworkReply* reply) const;
    void fail(const QString& reason);
    void sendFarewell();

    QList<QByteArray> m_secrets;
    bool m_withCredentials;
    QNetworkAccessManager m_network;
    QUrl m_url;
    HeaderList m_headers;
    QList<QPair<QByteArray, QByteArray>> m_cookies;
    QPointer<QNetworkReply> m_poll;
    PollingBodyReader m_pollBody{kMaxIncomingMessageBytes};
    QPointer<QNetworkReply> m_post;
    QList<QByteArray> m_outbox;
    bool m_done = false;
};

} // namespace velmora::sio
