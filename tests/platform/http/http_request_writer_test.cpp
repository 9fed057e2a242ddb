/*
 * Checks how a text address becomes an HttpUrl and how a request built on it becomes bytes for the
 * wire. The address tests look at parsing, at the error text that takes the place of a URL, and at
 * resolving a redirect's location against a base. The request tests compare the output of
 * serializeHttpRequest, or ask checkHttpRequest what is wrong with a method or header. The last
 * test covers the percent-encoding helpers that turn text into URL components and form fields.
 */
#include "platform/http/http_request_writer.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Only for addresses that must parse: std::get throws std::bad_variant_access when parse() returns
// its error text instead of a URL.
HttpUrl url(const char* text) {
    return std::get<HttpUrl>(HttpUrl::parse(QString::fromUtf8(text)));
}

TEST(HttpUrl, KeepsThePathAndQueryAsWritten) {
    const struct {
        const char* text;
        // The path and query for the request line. Valid escapes stay as typed, while a percent
        // sign that starts no valid escape is itself escaped: "%zz" becomes "%25zz". A missing
        // path becomes "/", and the fragment is dropped.
        const char* target;
        // The port appears only when it is not the scheme's default: https with 443 gives "h",
        // http with 8080 keeps ":8080".
        const char* hostHeader;
        // The form for display, which keeps "bücher.de" readable where the Host header needs the
        // xn-- form. A null skips the check for that row.
        const char* shown;
    } cases[] = {
        {"http://h", "/", "h", "http://h/"},
        {"http://h?x=1", "/?x=1", "h", "http://h/?x=1"},
        // QUrl would turn these into "~", "A" and "..": the request goes out as written.
        {"http://h/a%7Eb/%41/%2e%2E/x?q=a+b%20c&t=%7E", "/a%7Eb/%41/%2e%2E/x?q=a+b%20c&t=%7E", "h",
         "http://h/a%7Eb/%41/%2e%2E/x?q=a+b%20c&t=%7E"},
        {"http://h/a b/ü?q=ü b&f[x]=1", "/a%20b/%C3%BC?q=%C3%BC%20b&f[x]=1", "h", nullptr},
        {"http://h/{id}/%zz?%", "/%7Bid%7D/%25zz?%25", "h", nullptr},
        {"http://h/p#fragment?not=query", "/p", "h", "http://h/p"},
        {"https://h:443/x", "/x", "h", "https://h/x"},
        {"http://H.Example:8080/X", "/X", "h.example:8080", "http://h.example:8080/X"},
        {"http://[::1]:9000/", "/", "[::1]:9000", "http://[::1]:9000/"},
        {"http://bücher.de/", "/", "xn--bcher-kva.de", "http://bücher.de/"},
    };
    for (const auto& c : cases) {
        const HttpUrl u = url(c.text);
        EXPECT_EQ(u.target, c.target) << c.text;
        EXPECT_EQ(u.hostHeader(), c.hostHeader) << c.text;
        if (c.shown) {
            EXPECT_EQ(u.toString(), QString::fromUtf8(c.shown)) << c.text;
        }
    }
}

TEST(HttpUrl, RefusesWhatIsNoHttpAddress) {
    const struct {
        const char* text;
        // The whole message, compared exactly. In the port row the query is cut from the address
        // shown, so "token=secret" does not reach the user or a log.
        const char* reason;
    } cases[] = {
        {"/users", "В адресе запроса нет схемы и хоста: /users"},
        {"ftp://h/file", "Неподдерживаемая схема адреса: ftp"},
        {"http://h:99999/?token=secret", "Некорректный адрес запроса: http://h:99999/"},
    };
    for (const auto& c : cases) {
        const auto parsed = HttpUrl::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << c.text;
        EXPECT_EQ(std::get<QString>(parsed).toStdString(), c.reason);
    }
}

TEST(HttpUrl, ResolvesRedirects) {
    // The base has a path of two segments and a query, so each row shows what is inherited:
    // "other" replaces only "items", "?page=3" keeps the path, and "//cdn.example/a" takes just
    // the https scheme.
    const HttpUrl base = url("https://api.example/v1/items?page=2");
    const struct {
        const char* location;
        const char* result;
    } cases[] = {
        {"/v2/items", "https://api.example/v2/items"},
        {"other", "https://api.example/v1/other"},
        {"?page=3", "https://api.example/v1/items?page=3"},
        {"http://elsewhere:8080/x#top", "http://elsewhere:8080/x"},
        {"//cdn.example/a", "https://cdn.example/a"},
    };
    for (const auto& c : cases) {
        const auto next = base.resolved(c.location);
        ASSERT_TRUE(std::holds_alternative<HttpUrl>(next)) << c.location;
        EXPECT_EQ(std::get<HttpUrl>(next).toString(), QString::fromUtf8(c.result)) << c.location;
    }
    // A redirect cannot lead out of HTTP: the scheme check of parse() holds for resolved addresses
    // too.
    EXPECT_TRUE(std::holds_alternative<QString>(base.resolved("ftp://x/")));
}

TEST(HttpRequestWriter, WritesTheRequestAsGiven) {
    HttpClientRequest r;
    r.method = "POST";
    r.url = url("http://127.0.0.1:8080/a%7E?b=1#f");
    setHttpHeader(r.headers, "x-token", "one");
    setHttpHeader(r.headers, "Accept", "*/*");
    setHttpHeader(r.headers, "X-Token", "two"); // replaces in place, with the later spelling
    // The caller's framing headers must not reach the wire, since a length of 999 or a chunked
    // coding would contradict the three bytes of "abc". The writer sends its own Content-Length:
    // 3.
    setHttpHeader(r.headers, "Content-Length", "999");
    setHttpHeader(r.headers, "Transfer-Encoding", "chunked");
    r.body = "abc";
    EXPECT_EQ(serializeHttpRequest(r, "Velmora/1"),
              "POST /a%7E?b=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nX-Token: two\r\nAccept: */*\r\n"
              "User-Agent: Velmora/1\r\nContent-Length: 3\r\n\r\nabc");

    // The method is left at its default, which goes out as GET. The caller's HOST replaces the one
    // from the URL but still goes first and is spelled "Host", and the caller's user-agent keeps
    // the default "Velmora/1" out. With no body there is no Content-Length.
    HttpClientRequest get;
    get.url = url("https://h/");
    setHttpHeader(get.headers, "user-agent", "mine");
    setHttpHeader(get.headers, "HOST", "virtual.example");
    EXPECT_EQ(serializeHttpRequest(get, "Velmora/1"),
              "GET / HTTP/1.1\r\nHost: virtual.example\r\nuser-agent: mine\r\n\r\n");
}

TEST(HttpRequestWriter, AnnouncesEmptyBodiesWhereTheyMatter) {
    const struct {
        const char* method;
        bool contentType;
        // Whether "Content-Length: 0" is expected. POST, PUT and PATCH announce an empty body by
        // themselves; DELETE does so only once a Content-Type suggests that a body was meant.
        bool length;
    } cases[] = {
        {"GET", false, false}, {"DELETE", false, false}, {"POST", false, true},
        {"PUT", false, true},  {"PATCH", false, true},   {"DELETE", true, true},
    };
    for (const auto& c : cases) {
        HttpClientRequest r;
        r.method = c.method;
        r.url = url("http://h/");
        if (c.contentType) {
            setHttpHeader(r.headers, "Content-Type", "application/json");
        }
        EXPECT_EQ(serializeHttpRequest(r, "UA").contains("Content-Length: 0\r\n"), c.length) << c.method;
    }
}

TEST(HttpRequestWriter, RefusesLineBreaksAndNamesTheField) {
    const struct {
        QByteArray method;
        QByteArray name;
        // A QByteArray rather than a plain C string, because the X-Nul row needs its explicit
        // length of 3 to carry the byte after the NUL.
        QByteArray value;
        // Null marks a request that must pass; the tab inside a value is allowed. Line breaks in a
        // quoted method or name are expected as the visible characters \r\n, so the message stays
        // on one line.
        const char* problem;
    } cases[] = {
        {"GET", "X-Ok", "fine\tvalue", nullptr},
        {"GET\r\nX-Evil: 1", "X-Ok", "v", "Недопустимый метод запроса «GET\\r\\nX-Evil: 1»"},
        {"GE T", "X-Ok", "v", "Недопустимый метод запроса «GE T»"},
        {"", "X-Ok", "v", "Недопустимый метод запроса «»"},
        {"GET", "X-Bad\r\nInjected", "v", "Недопустимое имя заголовка «X-Bad\\r\\nInjected»"},
        {"GET", "X Bad", "v", "Недопустимое имя заголовка «X Bad»"},
        {"GET", "X:Bad", "v", "Недопустимое имя заголовка «X:Bad»"},
        {"GET", "Authorization", "Bearer secret\r\nX-Evil: 1",
         "Недопустимый символ в значении заголовка «Authorization»"},
        {"GET", "X-Cr", "1\rInjected: 2", "Недопустимый символ в значении заголовка «X-Cr»"},
        {"GET", "X-Lf", "a\nb", "Недопустимый символ в значении заголовка «X-Lf»"},
        {"GET", "X-Nul", QByteArray("a\0b", 3), "Недопустимый символ в значении заголовка «X-Nul»"},
    };
    for (const auto& c : cases) {
        HttpClientRequest r;
        r.method = c.method;
        r.url = url("http://h/");
        // Appended directly, so the check sees exactly this name and value with no help from
        // setHttpHeader.
        r.headers.append({c.name, c.value});
        const auto problem = checkHttpRequest(r);
        if (!c.problem) {
            EXPECT_FALSE(problem) << c.method.toStdString();
        } else {
            ASSERT_TRUE(problem) << c.problem;
            EXPECT_EQ(*problem, QString::fromUtf8(c.problem));
            // A bad value is reported by its header's name alone, since the value may hold a
            // credential such as the bearer token above.
            EXPECT_FALSE(problem->contains(QLatin1String("secret")));
        }
    }
}

TEST(UrlEncoding, ComponentAndFormSets) {
    // The two sets differ in the space, "%20" against "+", and in !*'(), which only the form set
    // escapes. A literal plus is "%2B" in both, or decoding a form would turn it into a space.
    EXPECT_EQ(UrlEncoding::component(QString::fromUtf8("a b/{}é!*'()~-_.+&=")),
              "a%20b%2F%7B%7D%C3%A9!*'()~-_.%2B%26%3D");
    EXPECT_EQ(UrlEncoding::form(QString::fromUtf8("a b/é!*'()~-_.+&=")),
              "a+b%2F%C3%A9%21%2A%27%28%29~-_.%2B%26%3D");
    EXPECT_EQ(UrlEncoding::formDecode("a+b%20c%2B%C3%A9"), QString::fromUtf8("a b c+é"));
}

} // namespace
