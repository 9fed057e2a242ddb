#pragma once
// The address of an outgoing HTTP request as it goes on the wire. The request-target is kept as
// bytes beside the parsed parts because QUrl normalises what it stores ("%7E" becomes "~",
// "%2e" becomes "."), and a request must go out as the user wrote it.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace velmora {

struct HttpUrl {
    QString scheme;    // "http" or "https"
    QString host;      // as QUrl gives it: lower case, Unicode, IPv6 without brackets
    QString asciiHost; // the same in its ASCII form (IDNA): looked up, verified and sent in Host
    quint16 port = 0;  // the scheme's default when the URL names none
    QByteArray target; // path and query, percent-encoded; "/" at least; never a fragment

    QByteArray hostHeader() const;
    static quint16 defaultPort(const QString& scheme) { return scheme == QLatin1String("https") ? 443 : 80; }
    // "scheme://host[:port]" followed by the target; the port only when it is not the default.
    QString toString() const;
    bool sameOrigin(const HttpUrl& other) const;

    QByteArray path() const;
    // The query without "?"; none when the target has no "?".
    std::optional<QByteArray> query() const;
    void setQuery(const std::optional<QByteArray>& query);

    // Parses an absolute http or https URL. The path and query are kept as written; only what
    // cannot stand in a request-target is percent-encoded (blanks, controls, non-ASCII, a "%" that
    // starts no escape). The fragment is dropped. Gives the reason when the text is no such URL.
    static std::variant<HttpUrl, QString> parse(const QString& text);
    // A redirect's Location resolved against this address.
    std::variant<HttpUrl, QString> resolved(const QByteArray& location) const;
};

// Percent-encoding rules of request construction.
namespace UrlEncoding {
// encodeURIComponent: letters, digits and - _ . ! ~ * ' ( ) stay.
QByteArray component(const QString& value);
// Form encoding: letters, digits and - . _ ~ stay, a blank becomes "+".
QByteArray form(const QString& value);
// The reverse of form encoding ("+" is a blank); malformed escapes stay as they are.
QString formDecode(const QByteArray& encoded);
} // namespace UrlEncoding

} // namespace velmora
