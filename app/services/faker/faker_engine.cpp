#include "services/faker/faker_engine.h"

#include "platform/json/json_utf8.h"
#include "services/faker/faker_request_decoding.h"

#include <QHash>
#include <QRandomGenerator>
#include <QVarLengthArray>

namespace velmora {

namespace {

const QString kJsonType = QStringLiteral("application/json; charset=utf-8");

// Percent-decodes a path segment as UTF-8 ("+" stays "+"); throws when that is not UTF-8.
QString decodeSegment(QStringView segment) {
    if (!segment.contains(u'%')) {
        return segment.toString();
    }
    PercentDecoded d = decodePercentUtf8(segment.toUtf8(), false);
    switch (d.failure) {
    case PercentDecoded::Failure::none:
        break;
    case PercentDecoded::Failure::badEscape:
        throw FakerEngineError(QStringLiteral("Недопустимая escape-последовательность в пути"));
    case PercentDecoded::Failure::notUtf8:
        throw FakerEngineError(QStringLiteral("Сегмент пути не является текстом UTF-8"));
    }
    return std::move(d.text);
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

// The answer's fields written as they are made, without a tree between: every value is made in
// the fields' order, a name met again takes the later value in the earlier place, and an answer
// that is not JSON with one member holding a text is sent as the bare text.
QByteArray FakerEngine::writeFields(const FakerRoutePlan& plan, FakerEvalContext& ctx) const {
    const FakerRoute& route = plan.route;
    const QList<FakerFieldRule>& fields = route.responseFields;
    QVarLengthArray<FakerValue, 16> values;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        values.append(generateTyped(fields[i], plan.responseTypes[static_cast<size_t>(i)], ctx));
    }
    if (route.responseType != u"json" && plan.responseMembers.size() == 1) {
        const FakerValue& only = values[static_cast<qsizetype>(plan.responseMembers.front().field)];
        if (only.isText()) {
            return QByteArray(only.utf8().data(), static_cast<qsizetype>(only.utf8().size()));
        }
        if (only.isDate()) {
            return QByteArray::fromStdString(only.date().isoUtf8());
        }
    }
    std::string text;
    text.reserve(256);
    JsonStreamWriter writer(text);
    writer.text("{");
    bool first = true;
    for (const auto& member : plan.responseMembers) {
        writer.text(first ? std::string_view() : std::string_view(","));
        first = false;
        writer.text(member.key);
        values[static_cast<qsizetype>(member.field)].writeTo(writer);
    }
    writer.text("}");
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

FakerEngine::FakerEngine(ProjectGetter project, SeedSource seeds, const Clock& clock)
    : m_project(std::move(project)), m_seeds(std::move(seeds)), m_clock(&clock) {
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
    return matchSegments(segments(routePath), segments(requestPath));
}

std::optional<OrderedStringMap> FakerEngine::matchSegments(const QStringList& route,
                                                           const QStringList& request) {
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

// The enabled routes in allRoutes order, split once into segments and filed by method, segment
// count and first segment (a placeholder files under a key of its own). A request looks only at
// the few lists it can match and takes the earliest route that matches, as a scan of every route
// would: a route outside those lists fails on its method, its length or its first segment before
// it decodes anything, so it could neither match nor throw.
class FakerEngine::RouteIndex {
public:
    // Not copied: its keys are views of its entries' texts.
    RouteIndex(const RouteIndex&) = delete;
    RouteIndex& operator=(const RouteIndex&) = delete;
    explicit RouteIndex(const FakerProject& project) : m_snapshot(project) {
        const auto add = [this](const QList<FakerRoute>& routes) {
            for (const FakerRoute& route : routes) {
                if (!route.enabled || route.path.size() > kMaxRoutePathLength) {
                    continue;
                }
                Entry e{&route, route.method.toUpper(), {}, {}};
                for (const QString& segment : segments(route.path)) {
                    e.segments.append({segment, isPlaceholder(segment) ? segment.mid(1, segment.size() - 2)
                                                                       : std::optional<QString>()});
                }
                const QStringView first = e.segments.isEmpty() ? QStringView()
                                          : e.segments.constFirst().placeholder
                                              ? QStringView(kAny)
                                              : e.segments.constFirst().text;
                // The key's texts are the entry's own, which keep their place while the index lives.
                m_lists[Key{e.method, e.segments.size(), first}].append(static_cast<int>(m_entries.size()));
                m_entries.append(std::move(e));
            }
        };
        add(m_snapshot.routes);
        for (const FakerGroup& group : m_snapshot.groups) {
            add(group.routes);
        }
    }

    bool isOver(const FakerProject& project) const {
        return project.routes.constData() == m_snapshot.routes.constData() &&
               project.routes.size() == m_snapshot.routes.size() &&
               project.groups.constData() == m_snapshot.groups.constData() &&
               project.groups.size() == m_snapshot.groups.size();
    }

    std::optional<FakerRouteMatch> match(const QString& method, const QString& path) const {
        // The segments as FakerEngine::segments gives them, as views of the path.
        const QString normalized = normalizePath(path);
        QVarLengthArray<QStringView, 16> request;
        if (normalized != u"/") {
            const QStringView rest = QStringView(normalized).mid(1);
            for (qsizetype from = 0;;) {
                const qsizetype slash = rest.indexOf(u'/', from);
                request.append(rest.mid(from, slash < 0 ? rest.size() - from : slash - from));
                if (slash < 0) {
                    break;
                }
                from = slash + 1;
            }
        }
        const QStringView first = request.isEmpty() ? QStringView() : request.first();
        const qsizetype n = request.size();
        QVarLengthArray<const QList<int>*, 4> lists;
        const auto take = [&](QStringView m, QStringView f) {
            if (const auto it = m_lists.constFind(Key{m, n, f}); it != m_lists.constEnd()) {
                lists.append(&*it);
            }
        };
        const QString upper = method.toUpper();
        for (const QStringView m : {QStringView(upper), QStringView(u"ALL")}) {
            if (m == u"ALL" && upper == u"ALL" && !lists.isEmpty()) {
                break;
            }
            take(m, first);
            if (first != kAny) {
                take(m, kAny);
            }
        }
        // The lists merged in route order.
        QVarLengthArray<qsizetype, 4> at(lists.size(), 0);
        for (;;) {
            int next = -1;
            qsizetype from = -1;
            for (qsizetype l = 0; l < lists.size(); ++l) {
                if (at[l] < lists[l]->size() && (next < 0 || (*lists[l])[at[l]] < next)) {
                    next = (*lists[l])[at[l]];
                    from = l;
                }
            }
            if (next < 0) {
                return std::nullopt;
            }
            ++at[from];
            const Entry& e = m_entries[next];
            if (auto params = matchEntry(e, request)) {
                // Read on the first request the route answers: most routes of a large project
                // may never be asked.
                if (!e.plan) {
                    e.plan = std::make_shared<const FakerRoutePlan>(*e.route);
                }
                return FakerRouteMatch{*e.route, std::move(*params), e.plan};
            }
        }
    }

private:
    struct Segment {
        QString text;
        std::optional<QString> placeholder; // the name between the braces of a placeholder
    };
    struct Entry {
        const FakerRoute* route;
        QString method; // in upper case
        QList<Segment> segments;
        mutable std::shared_ptr<const FakerRoutePlan> plan; // read and made on the dispatching thread
    };
    static inline const QString kAny = QStringLiteral("{}");
    static bool isPlaceholder(const QString& s) {
        return s.size() >= 2 && s.startsWith(u'{') && s.endsWith(u'}');
    }
    // FakerEngine::matchSegments over the entry's segments read once.
    static std::optional<OrderedStringMap> matchEntry(const Entry& e,
                                                      const QVarLengthArray<QStringView, 16>& request) {
        if (e.segments.size() != request.size()) {
            return std::nullopt;
        }
        OrderedStringMap params;
        for (qsizetype i = 0; i < request.size(); ++i) {
            const Segment& r = e.segments[i];
            if (r.placeholder) {
                if (request[i].isEmpty()) {
                    return std::nullopt;
                }
                params.set(*r.placeholder, decodeSegment(request[i]));
            } else if (r.text != request[i]) {
                return std::nullopt;
            }
        }
        return params;
    }
    // A list's key: the method, the segment count and the first segment, as views of texts that
    // outlive it (the entries' own when filed, the request's when looked up), so a request builds
    // no text to find its lists.
    struct Key {
        QStringView method;
        qsizetype count = 0;
        QStringView first;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& k, size_t seed = 0) noexcept {
            return qHashMulti(seed, k.method, k.count, k.first);
        }
    };

    const FakerProject m_snapshot; // holds the lists, so they cannot change or be reused meanwhile
    QList<Entry> m_entries;
    QHash<Key, QList<int>> m_lists;
};

std::shared_ptr<const FakerEngine::RouteIndex> FakerEngine::indexOf(const FakerProject& project) const {
    if (!m_index || !m_index->isOver(project)) {
        m_index = std::make_shared<const RouteIndex>(project);
    }
    return m_index;
}

std::optional<FakerRouteMatch> FakerEngine::matchIn(const FakerProject& project, const QString& method,
                                                    const QString& path) const {
    return indexOf(project)->match(method, normalizePath(path));
}

std::optional<FakerRouteMatch> FakerEngine::match(const QString& method, const QString& path) const {
    return matchIn(m_project(), method, path);
}

FakerEngineResult FakerEngine::handle(const FakerRequestData& request) const {
    return answer(dispatch(request.method, request.path), request);
}

FakerEngine::Dispatch FakerEngine::dispatch(const QString& method, const QString& path) const {
    Dispatch d;
    d.found = matchIn(m_project(), method, path); // one snapshot for the whole request
    if (d.found) {
        d.seed = m_seeds();
        d.fakeSeed = m_seeds();
    }
    return d;
}

FakerEngineResult FakerEngine::answer(const Dispatch& dispatch, const FakerRequestData& request,
                                      FakerGenerationBudget budget) const {
    const auto& found = dispatch.found;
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
    FakerEvalContext ctx(found->pathParams, request, RandomSource(dispatch.seed),
                         FakeData(RandomSource(dispatch.fakeSeed)), *m_clock, budget);
    const qint64 delay = route.responseDelayMs.value_or(route.delayMs);
    const QList<FakerValidationIssue> issues = validate(*found->plan, request, found->pathParams, ctx);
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
    result.body = buildBody(*found->plan, ctx);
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

QByteArray FakerEngine::buildBody(const FakerRoutePlan& plan, FakerEvalContext& ctx) const {
    const FakerRoute& route = plan.route;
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
    return writeFields(plan, ctx);
}

} // namespace velmora
