/*
 * Carries Engine.IO packets over HTTP: a GET waits for the server's packets while POSTs carry
 * ours. Each successful poll emits its packets, flushes the outbox and polls again. The session id
 * from the open packet joins the URL of the requests that follow, and until then outgoing packets
 * wait in the outbox. Polls and posts each run one at a time, side by side. A failure of either
 * ends both, while close() detaches the object so that it can still send a farewell and then
 * delete itself.
 */
#include "platform/socket_io/polling_transport.h"

#include <QNetworkCookie>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

namespace velmora::sio {

namespace {

void discard(QNetworkReply* reply) {
    if (reply) {
        // Disconnected first, because abort() emits finished() and would call back into our
        // handlers.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
}

} // namespace

PollingTransport::PollingTransport(QList<QByteArray> secrets, bool withCredentials, QObject* parent)
    : Transport(parent), m_secrets(std::move(secrets)), m_withCredentials(withCredentials) {
    m_network.setCookieJar(nullptr);
    // A redirect is not followed: it arrives as a 3xx status, which failureOf() reports as a
    // failure.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

PollingTransport::~PollingTransport() {
    m_done = true;
    discard(m_poll);
    discard(m_post);
}

void PollingTransport::open(const QUrl& url, const HeaderList& headers) {
    m_url = url;
    m_headers = headers;
    poll();
}

QNetworkRequest PollingTransport::request() const {
    QNetworkRequest req(m_url);
    // Our own Cookie header must go out as given, so the built-in jar stays out of the way.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QByteArray cookie;
    for (const auto& [name, value] : m_headers) {
        if (name.compare("cookie", Qt::CaseInsensitive) == 0) {
            cookie = value;
        } else {
            req.setRawHeader(name, value);
        }
    }
    // Cookies set by the server follow those of the caller's header: "a=1" given and b=2 received
    // go out as "a=1; b=2".
    for (const auto& [name, value] : m_cookies) {
        if (!cookie.isEmpty()) {
            cookie += "; ";
        }
        cookie += name + '=' + value;
    }
    if (!cookie.isEmpty()) {
        req.setRawHeader("Cookie", cookie);
    }
    return req;
}

void PollingTransport::poll() {
    if (m_done || m_poll) {
        return;
    }
    m_poll = m_network.get(request());
    QNetworkReply* reply = m_poll;
    // Empties the reader of anything an earlier poll left.
    m_pollBody.take();
    // Read as it comes, so that a record over the limit is dropped on the way, never held whole.
    reply->setReadBufferSize(256 * 1024);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_poll) {
            m_pollBody.append(reply->readAll());
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onPollFinished(reply); });
}

void PollingTransport::send(const QList<QByteArray>& packets) {
    if (m_done) {
        return;
    }
    m_outbox += packets;
    flush();
}

void PollingTransport::flush() {
    // Packets sent while a POST is running gather here and leave together in the next one, which
    // onPostFinished() starts.
    if (m_done || m_post || m_outbox.isEmpty() || !QUrlQuery(m_url).hasQueryItem(QStringLiteral("sid"))) {
        return;
    }
    QNetworkRequest req = request();
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain;charset=UTF-8"));
    m_post = m_network.post(req, encodePollingPayload(m_outbox));
    m_outbox.clear();
    QNetworkReply* reply = m_post;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onPostFinished(reply); });
}

void PollingTransport::takeCookies(QNetworkReply* reply) {
    if (!m_withCredentials) {
        return;
    }
    const auto cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    for (const QNetworkCookie& c : cookies) {
        bool replaced = false;
        for (auto& [name, value] : m_cookies) {
            // Only name and value are kept, matched by name: a second a=2 replaces a=1 instead of
            // being sent beside it.
            if (name == c.name()) {
                value = c.value();
                replaced = true;
            }
        }
        if (!replaced) {
            m_cookies.append({c.name(), c.value()});
        }
    }
}

std::optional<QString> PollingTransport::failureOf(QNetworkReply* reply) const {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300 && reply->error() == QNetworkReply::NoError) {
        return std::nullopt;
    }
    // Status 0 means no HTTP answer came, so the network error is all there is to tell, passed
    // through redactedReason() with the secrets.
    if (status != 0) {
        return QStringLiteral("Сервер ответил %1").arg(status);
    }
    return redactedReason(reply->errorString(), m_secrets);
}

void PollingTransport::onPollFinished(QNetworkReply* reply) {
    reply->deleteLater();
    if (m_done || reply != m_poll) {
        return;
    }
    // Cleared first, so that poll() below can start the next request. The readyRead handler
    // ignores this reply from here on, and the bytes left are read below.
    m_poll = nullptr;
    takeCookies(reply);
    if (const auto failure = failureOf(reply)) {
        fail(*failure);
        return;
    }
    m_pollBody.append(reply->readAll());
    // Asked before take(), which resets the count.
    const int dropped = m_pollBody.dropped();
    const QList<EnginePacket> packets = m_pollBody.take();
    QPointer<PollingTransport> self(this);
    if (dropped > 0) {
        emit messagesDropped(dropped);
        if (!self || m_done) {
            return;
        }
    }
    for (const EnginePacket& packet : packets) {
        // The id goes into the URL before the packet is emitted, so whatever a receiver sends in
        // answer can be posted at once. A later open packet does not change it.
        if (packet.type == EngineType::Open && !QUrlQuery(m_url).hasQueryItem(QStringLiteral("sid"))) {
            if (const auto info = parseOpenInfo(packet.data)) {
                QUrlQuery query(m_url);
                query.addQueryItem(QStringLiteral("sid"), info->sid);
                m_url.setQuery(query);
            }
        }
        emit packetReceived(packet);
        // A receiver may have closed (or begun to delete) us in the middle of a batch.
        if (!self || m_done) {
            return;
        }
    }
    flush();
    poll();
}

void PollingTransport::onPostFinished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != m_post) {
        return;
    }
    m_post = nullptr;
    // close() came while this POST was running; its result no longer matters, but the farewell it
    // held back can go now.
    if (m_done) {
        if (!m_outbox.isEmpty()) {
            sendFarewell();
        }
        return;
    }
    takeCookies(reply);
    if (const auto failure = failureOf(reply)) {
        fail(*failure);
        return;
    }
    flush();
}

void PollingTransport::close() {
    if (m_done) {
        return;
    }
    m_done = true;
    // The owner may be destroyed right after this call and would take its children along before
    // the farewell is sent.
    setParent(nullptr);
    discard(m_poll);
    // Whatever happens to the farewell, we are gone soon.
    QTimer::singleShot(3000, this, &QObject::deleteLater);
    // Without an id the server has no session of ours to close, so there is nothing to say goodbye
    // to.
    if (!QUrlQuery(m_url).hasQueryItem(QStringLiteral("sid"))) {
        discard(m_post);
        deleteLater();
        return;
    }
    // The close packet goes behind whatever is still queued, so those packets are sent before it
    // in the same body.
    m_outbox.append(QByteArrayLiteral("1"));
    // The server refuses overlapping POSTs: the farewell waits for the one in flight.
    if (!m_post) {
        sendFarewell();
    }
}

void PollingTransport::sendFarewell() {
    QNetworkRequest req = request();
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain;charset=UTF-8"));
    QNetworkReply* reply = m_network.post(req, encodePollingPayload(m_outbox));
    m_outbox.clear();
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        deleteLater();
    });
}

void PollingTransport::fail(const QString& reason) {
    if (m_done) {
        return;
    }
    // Set before the replies are discarded, so a failure is reported once and no new request
    // starts. The signal comes last because a receiver may close or delete us.
    m_done = true;
    discard(m_poll);
    discard(m_post);
    emit failed(reason);
}

} // namespace velmora::sio
