#include "services/faker/faker_engine.h"

#include <QRandomGenerator>
#include <QStringDecoder>

namespace velmora {

namespace {

const QString kJsonType = QStringLiteral("application/json; charset=utf-8");

int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9') {
        return c.unicode() - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c.unicode() - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c.unicode() - u'A' + 10;
    }
    return -1;
}

// Percent-decodes a path segment as UTF-8 ("+" stays "+"); throws when that is not UTF-8.
QString decodeSegment(const QString& segment) {
    if (!segment.contains(u'%')) {
        return segment;
    }
    QByteArray bytes;
    const QByteArray raw = segment.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && hexValue(QChar(raw[i + 1])) >= 0 &&
            hexValue(QChar(raw[i + 2])) >= 0) {
            bytes.append(static_cast<char>(hexValue(QChar(raw[i + 1])) * 16 + hexValue(QChar(raw[i + 2]))));
            i += 2;
        } else if (raw[i] == '%') {
            throw FakerEngineError("Недопустимая escape-последовательность в пути");
        } else {
            bytes.append(raw[i]);
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw FakerEngineError("Сегмент пути не является текстом UTF-8");
    }
    return text;
}

QByteArray compact(const Json& value) {
    const std::string text = writeJson(value);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString contentTypeOf(const QString& responseType) {
    if (responseType == u"text") {
        return QStringLiteral("text/plain; charset=utf-8");
    }
    if (responseType == u"html") {
        return QStringLiteral("text/html; charset=utf-8");
    }
    if (responseType == u"xml") {
        return QStringLiteral("application/xml; charset=utf-8");
    }
    if (responseType == u"empty") {
        return {};
    }
    return kJsonType;
}

} // namespace

FakerEngine::FakerEngine(ProjectGetter project, SeedSource seeds, FakerEvalContext::Clock clock)
    : m_project(std::move(project)), m_seeds(std::move(seeds)), m_clock(std::move(clock)) {
    if (!m_seeds) {
        m_seeds = [] { return QRandomGenerator::global()->generate64(); };
    }
}

QString FakerEngine::normalizePath(const QString& path) {
    QString p = path.left(path.indexOf(u'?') < 0 ? path.size() : path.indexOf(u'?'));
    if (p.isEmpty()) {
        return QStringLiteral("/");
    }
    if (!p.startsWith(u'/')) {
        p.prepend(u'/');
    }
    if (p.size() > 1 && p.endsWith(u'/')) {
        p.chop(1);
    }
    return p;
}

QStringList FakerEngine::segments(const QString& path) {
    const QString p = normalizePath(path);
    if (p == u"/") {
        return {};
    }
    return p.mid(1).split(u'/');
}

std::optional<OrderedStringMap> FakerEngine::matchPath(const QString& routePath, const QString& requestPath) {
    const QStringList route = segments(routePath);
    const QStringList request = segments(requestPath);
    if (route.size() != request.size()) {
        return std::nullopt;
    }
    OrderedStringMap params;
    for (qsizetype i = 0; i < route.size(); ++i) {
        const QString& r = route[i];
        if (r.size() >= 2 && r.startsWith(u'{') && r.endsWith(u'}')) {
            if (request[i].isEmpty()) {
                return std::nullopt;
            }
            params.set(r.mid(1, r.size() - 2), decodeSegment(request[i]));
        } else if (r != request[i]) {
            return std::nullopt;
        }
    }
    return params;
}

std::optional<FakerRouteMatch> FakerEngine::matchIn(const FakerProject& project, const QString& method,
                                                    const QString& path) const {
    const QString requestPath = normalizePath(path);
    const QString requestMethod = method.toUpper();
    const auto visit = [&](const QList<FakerRoute>& routes) -> std::optional<FakerRouteMatch> {
        for (const auto& route : routes) {
            if (!route.enabled) {
                continue;
            }
            const QString m = route.method.toUpper();
            if (m != u"ALL" && m != requestMethod) {
                continue;
            }
            if (auto params = matchPath(route.path, requestPath)) {
                return FakerRouteMatch{route, std::move(*params)};
            }
        }
        return std::nullopt;
    };
    // allRoutes order, without building the joined list.
    if (auto m = visit(project.routes)) {
        return m;
    }
    for (const auto& group : project.groups) {
        if (auto m = visit(group.routes)) {
            return m;
        }
    }
    return std::nullopt;
}

std::optional<FakerRouteMatch> FakerEngine::match(const QString& method, const QString& path) const {
    return matchIn(m_project(), method, path);
}

FakerEngineResult FakerEngine::handle(const FakerRequestData& request) const {
    const FakerProject project = m_project(); // one snapshot for the whole request
    const auto found = matchIn(project, request.method, request.path);
    if (!found) {
        if (request.method.toUpper() == u"OPTIONS") {
            return FakerEngineResult{204, {}, {}, {}, 0};
        }
        Json body = Json::object();
        body["error"] = "Not Found";
        body["code"] = 404;
        body["method"] = request.method.toStdString();
        body["url"] = request.url.toStdString();
        return FakerEngineResult{404, kJsonType, compact(body), {}, 0};
    }
    const FakerRoute& route = found->route;
    const quint64 seed = m_seeds();
    const quint64 fakeSeed = m_seeds();
    FakerEvalContext ctx(found->pathParams, request, RandomSource(seed), FakeData(RandomSource(fakeSeed)),
                         m_clock);
    const qint64 delay = route.responseDelayMs.value_or(route.delayMs);

    const QList<FakerValidationIssue> issues = validate(route, request, found->pathParams, ctx);
    if (!issues.isEmpty()) {
        Json details = Json::array();
        for (const auto& issue : issues) {
            details.push_back(issue.toJson());
        }
        Json body = Json::object();
        body["error"] = route.validationMessage.toStdString();
        body["code"] = route.validationCode;
        body["details"] = std::move(details);
        return FakerEngineResult{route.validationCode, kJsonType, compact(body), {}, delay};
    }
    FakerEngineResult result;
    result.status = route.responseCode;
    result.contentType = contentTypeOf(route.responseType);
    result.body = buildBody(route, ctx);
    result.headers = buildHeaders(route, ctx);
    result.delayMs = delay;
    return result;
}

OrderedStringMap FakerEngine::buildHeaders(const FakerRoute& route, FakerEvalContext& ctx) const {
    OrderedStringMap headers;
    for (const auto& [name, value] : route.responseHeaders) {
        headers.set(name, ctx.interpolate(value));
    }
    return headers;
}

QByteArray FakerEngine::buildBody(const FakerRoute& route, FakerEvalContext& ctx) const {
    if (route.responseCode == 204 || route.responseType == u"empty") {
        return {};
    }
    if (route.responseBody && !route.responseBody->trimmed().isEmpty()) {
        const QString text = ctx.interpolate(*route.responseBody);
        if (route.responseType == u"json") {
            if (const auto parsed = tryParseJson(text)) {
                return compact(*parsed);
            }
        }
        return text.toUtf8();
    }
    if (route.responseTemplate && !route.responseTemplate->trimmed().isEmpty()) {
        return ctx.interpolate(*route.responseTemplate).toUtf8();
    }
    Json object = Json::object();
    for (const auto& rule : route.responseFields) {
        object[rule.name.toStdString()] = generateValue(rule, ctx).toJson();
    }
    if (route.responseType != u"json" && object.size() == 1 && object.begin()->is_string()) {
        const auto& text = object.begin()->get_ref<const std::string&>();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    }
    return compact(object);
}

} // namespace velmora
