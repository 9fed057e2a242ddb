/*
 * Parses a URL text into scheme, host, port and request-target, joins the parts again for the Host
 * header and for display, and resolves redirects. parse() takes the parts and the checks from
 * QUrl, but cuts path and query out of the text itself and passes them through encodeTarget(), so
 * that they keep their spelling. resolved() ends in parse(), so a redirect's address meets the
 * same checks as a typed one. The helpers at the end encode and decode single values.
 */
#include "platform/http/http_url.h"

#include <QHostAddress>

namespace velmora {

namespace {

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters that may stand in a request-target as they are: RFC 3986's unreserved and
// sub-delims, ":@/?", and the brackets that many APIs use in query names.
bool keepsInTarget(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    static constexpr QLatin1StringView kept("-._~!$&'()*+,;=:@/?[]");
    return kept.contains(QLatin1Char(c));
}

// Works on UTF-8 bytes, so a non-ASCII character gives one escape for each byte: я becomes %D1%8F.
// A % is kept when two hex digits follow, so %7E is not encoded twice, while 100% becomes 100%25.
QByteArray encodeTarget(const QString& raw) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = raw.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (keepsInTarget(c) ||
            (c == '%' && i + 2 < utf8.size() && isHex(utf8[i + 1]) && isHex(utf8[i + 2]))) {
            out.append(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            out.append('%').append(hex[b >> 4]).append(hex[b & 0xF]);
        }
    }
    return out;
}

// Used for error messages, which show the address without its query.
QString withoutQuery(const QString& text) {
    const qsizetype cut = text.indexOf(QLatin1Char('?'));
    return cut < 0 ? text : text.left(cut);
}

} // namespace

QByteArray HttpUrl::hostHeader() const {
    QByteArray out = asciiHost.toLatin1();
    // A colon means an IPv6 literal, since the port is kept apart: ::1 on port 8080 gives
    // [::1]:8080.
    if (asciiHost.contains(QLatin1Char(':'))) {
        out = '[' + out + ']';
    }
    if (port != defaultPort(scheme)) {
        out += ':' + QByteArray::number(port);
    }
    return out;
}

QString HttpUrl::toString() const {
    QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (port != defaultPort(scheme)) {
        h += QLatin1Char(':') + QString::number(port);
    }
    return scheme + QLatin1String("://") + h + QString::fromLatin1(target);
}

// parse() fills in the port, so an https address without one and the same address with :443 are
// one origin.
bool HttpUrl::sameOrigin(const HttpUrl& other) const {
    return scheme == other.scheme && asciiHost == other.asciiHost && port == other.port;
}

QByteArray HttpUrl::path() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

// A target that ends in a bare ? has an empty query, which is not the same as none.
std::optional<QByteArray> HttpUrl::query() const {
    const qsizetype q = target.indexOf('?');
    if (q < 0) {
        return std::nullopt;
    }
    return target.mid(q + 1);
}

// The bytes go in as they are, so the caller encodes them first. An empty query leaves a bare ?,
// none removes it.
void HttpUrl::setQuery(const std::optional<QByteArray>& query) {
    target = path();
    if (query) {
        target += '?' + *query;
    }
}

std::variant<HttpUrl, QString> HttpUrl::parse(const QString& text) {
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) {
        return QStringLiteral("Некорректный адрес запроса: ") + withoutQuery(text);
    }
    HttpUrl out;
    out.scheme = url.scheme().toLower();
    if (out.scheme.isEmpty() || url.host().isEmpty()) {
        return QStringLiteral("В адресе запроса нет схемы и хоста: ") + withoutQuery(text);
    }
    if (out.scheme != QLatin1String("http") && out.scheme != QLatin1String("https")) {
        return QStringLiteral("Неподдерживаемая схема адреса: ") + out.scheme;
    }
    out.host = url.host();
    // toAce() is for names; an address literal is used as it stands. An empty result means that
    // the name has no ASCII form.
    out.asciiHost = QHostAddress(out.host).isNull() ? QString::fromLatin1(QUrl::toAce(out.host)) : out.host;
    if (out.asciiHost.isEmpty()) {
        return QStringLiteral("Некорректное имя хоста: ") + out.host;
    }
    out.port = static_cast<quint16>(url.port(defaultPort(out.scheme)));

    // The path and query exactly as written: everything after the authority, up to a "#".
    const qsizetype authority = text.indexOf(QLatin1String("//")) + 2;
    // The rest starts at the earliest of the three marks, since a query or fragment may follow the
    // host without a slash. With h?a=1#x after the slashes the rest is ?a=1#x, the fragment is cut
    // off, the empty path becomes / and the target is /?a=1.
    qsizetype rest = text.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(c, authority);
        if (at >= 0 && at < rest) {
            rest = at;
        }
    }
    QString raw = text.mid(rest);
    raw.truncate(raw.indexOf(QLatin1Char('#')) < 0 ? raw.size() : raw.indexOf(QLatin1Char('#')));
    const qsizetype q = raw.indexOf(QLatin1Char('?'));
    const QString rawPath = q < 0 ? raw : raw.left(q);
    out.target = rawPath.isEmpty() ? QByteArray("/") : encodeTarget(rawPath);
    if (q >= 0) {
        out.target += '?' + encodeTarget(raw.mid(q + 1));
    }
    return out;
}

std::variant<HttpUrl, QString> HttpUrl::resolved(const QByteArray& location) const {
    const QUrl base = QUrl::fromEncoded(scheme.toLatin1() + "://" + hostHeader() + target);
    // Location may be relative: ../x against /a/b/c gives /a/x. An empty one is not valid and ends
    // in the message below.
    const QUrl next = QUrl::fromEncoded(location.trimmed());
    if (!next.isValid()) {
        return QStringLiteral("Некорректный адрес перенаправления");
    }
    // parse() also refuses a redirect to a scheme other than http and https.
    return parse(QString::fromUtf8(base.resolved(next).toEncoded(QUrl::RemoveFragment)));
}

namespace UrlEncoding {

QByteArray component(const QString& value) {
    return QUrl::toPercentEncoding(value, QByteArrayLiteral("!*'()"));
}

QByteArray form(const QString& value) {
    // The blank is spared from escaping and then replaced. A plus in the value has become %2B by
    // then, so the two stay apart: a b+c gives a+b%2Bc.
    return QUrl::toPercentEncoding(value, QByteArrayLiteral(" ")).replace(' ', '+');
}

QString formDecode(const QByteArray& encoded) {
    QByteArray bytes = encoded;
    // Pluses are replaced before the escapes are decoded; the other order would turn an encoded
    // plus into a blank.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes.replace('+', ' ')));
}

} // namespace UrlEncoding

} // namespace velmora
