#pragma once
// The mock engine: for one request it finds the route that answers it, checks the request against
// the route's rules and builds the answer. Each call reads the current project once and then runs
// to its end without waiting, so an edit applies at the next request, never halfway through one.

#include "models/faker/faker_models.h"
#include "platform/errors/user_text_error.h"
#include "platform/regex/js_regex.h"
#include "services/faker/faker_context.h"
#include "services/faker/faker_rule_plan.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

struct FakerRouteMatch {
    FakerRoute route;
    OrderedStringMap pathParams;                // placeholder name -> percent-decoded segment
    std::shared_ptr<const FakerRoutePlan> plan; // the route's rules, read once for its project
};

struct FakerEngineResult {
    qint64 status = 200;
    QString contentType; // empty: none set
    QByteArray body;     // UTF-8; empty: no body
    OrderedStringMap headers;
    qint64 delayMs = 0;
};

// A request the engine cannot answer (the server turns it into its 500 answer).
class FakerEngineError : public UserTextError {
public:
    using UserTextError::UserTextError;
};

// A request the client got wrong in a way its target shows (a query that does not decode): the
// server answers it with 400, as it does a path that does not decode.
class FakerBadRequestError : public FakerEngineError {
public:
    using FakerEngineError::FakerEngineError;
};

// A validation answer lists at most this many problems; one more entry, in the same shape, tells
// how many were found in all, so a body of many wrong items cannot make an answer of megabytes.
inline constexpr int kFakerShownIssues = 100;

class FakerEngine {
public:
    using ProjectGetter = std::function<FakerProject()>;
    using SeedSource = std::function<quint64()>;

    explicit FakerEngine(ProjectGetter project, SeedSource seeds = {}, const Clock& clock = Clock::system());

    // The route of the current project that answers; throws FakerEngineError when a placeholder
    // segment does not decode as UTF-8.
    std::optional<FakerRouteMatch> match(const QString& method, const QString& path) const;
    // The whole answer; throws on failures (FakerEngineError, FakerBudgetExceeded).
    FakerEngineResult handle(const FakerRequestData& request) const;

    // handle() in two steps. dispatch() reads the project, finds the route and draws the seeds, on
    // the thread that owns the project; answer() does the rest and touches nothing but its
    // arguments and the clock, so it may run on any thread (the route's plan tells which one
    // suits it).
    struct Dispatch {
        std::optional<FakerRouteMatch> found;
        quint64 seed = 0;
        quint64 fakeSeed = 0;
    };
    Dispatch dispatch(const QString& method, const QString& path) const;
    FakerEngineResult answer(const Dispatch& dispatch, const FakerRequestData& request,
                             FakerGenerationBudget budget = {}) const;

    // The problems found, the first kFakerShownIssues of them and then, when there were more, an
    // entry at the next problem's place telling how many were found.
    QList<FakerValidationIssue> validate(const FakerRoutePlan& plan, const FakerRequestData& request,
                                         const OrderedStringMap& pathParams, FakerEvalContext& ctx) const;
    FakerValue generateValue(const FakerFieldRule& rule, FakerEvalContext& ctx) const;

    static QString normalizePath(const QString& path);
    static QStringList segments(const QString& path);
    static std::optional<OrderedStringMap> matchPath(const QString& routePath, const QString& requestPath);
    static std::optional<OrderedStringMap> matchSegments(const QStringList& route,
                                                         const QStringList& request);

    // Longer route paths never match (no request target is that long); they would only cost time.
    static constexpr qsizetype kMaxRoutePathLength = 16 * 1024;

private:
    class RouteIndex;
    // The index of the project's routes, built again when the project's lists are not those it
    // was built over.
    std::shared_ptr<const RouteIndex> indexOf(const FakerProject& project) const;
    std::optional<FakerRouteMatch> matchIn(const FakerProject& project, const QString& method,
                                           const QString& path) const;
    // A field's path ("request.body.items[2].id"), written out only when an issue names it.
    struct FieldPath {
        const FieldPath* parent = nullptr;
        const QString* name = nullptr; // the whole path at the root, else a member's name
        qint64 index = -1;             // an element of a list when not negative
        QString text() const;
    };
    // The problems of one validation: the shown ones are written out and charged to the budget,
    // the rest only counted.
    class Issues {
    public:
        explicit Issues(FakerGenerationBudget& budget) : m_budget(budget) {}
        void add(const QString& location, const FieldPath& path, const QString& message);
        QList<FakerValidationIssue> take();

    private:
        FakerGenerationBudget& m_budget;
        QList<FakerValidationIssue> m_list;
        qint64 m_found = 0;
    };
    void validateObject(Issues& issues, FakerEvalContext& ctx, const QString& location, const FieldPath& path,
                        const std::vector<FakerRulePlan>& rules, const FakerValue& value) const;
    void validateValue(Issues& issues, FakerEvalContext& ctx, const FieldPath& path, const QString& location,
                       const FakerValue& value, const FakerRulePlan& plan,
                       std::optional<bool> requiredOverride = std::nullopt) const;
    OrderedStringMap buildHeaders(const FakerRoute& route, FakerEvalContext& ctx) const;
    QByteArray buildBody(const FakerRoutePlan& plan, FakerEvalContext& ctx) const;
    QByteArray writeFields(const FakerRoutePlan& plan, FakerEvalContext& ctx) const;
    FakerValue generateArray(const FakerFieldRule& rule, FakerEvalContext& ctx) const;
    // A text taken from the request read by the rule's type; none when the type refuses it.
    FakerValue coerceOutput(const FakerValue& value, const FakerFieldRule& rule, const FakerTypeDef* type,
                            FakerEvalContext& ctx) const;
    // generateValue with the rule's type already looked up (nullptr: the registry has none).
    FakerValue generateTyped(const FakerFieldRule& rule, const FakerTypeDef* type,
                             FakerEvalContext& ctx) const;

    ProjectGetter m_project;
    mutable std::shared_ptr<const RouteIndex> m_index; // read and built on the dispatching thread
    SeedSource m_seeds;
    const Clock* m_clock;
};

} // namespace velmora
