#pragma once
// Rules read once for the project they belong to: each rule's type looked up, its bounds parsed
// unless they name the request, its member name in UTF-8 and its pattern compiled. Checking a
// request then reads none of that again for every value it meets.

#include "models/faker/faker_models.h"
#include "platform/regex/js_regex.h"
#include "services/faker/faker_value.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class FakerEvalContext;
struct FakerTypeDef;

// A "min" or "max" of a rule as a number: read once when it holds no reference, else read
// against each request.
class FakerBoundPlan {
public:
    FakerBoundPlan() = default;
    explicit FakerBoundPlan(const std::optional<QString>& text);

    std::optional<FakerNumber> number(FakerEvalContext& ctx) const;
    // number() rounded as FakerEvalContext::intOf rounds.
    std::optional<qint64> integer(FakerEvalContext& ctx) const;
    // The bound as a date, as FakerEvalContext::dateOf reads it.
    std::optional<FakerDateTime> date(FakerEvalContext& ctx) const;

private:
    const std::optional<QString>* m_text = nullptr; // set only when read per request
    std::optional<FakerNumber> m_number;
    std::optional<FakerDateTime> m_date;
};

struct FakerRulePlan {
    enum class Shape : quint8 { array, object, typed };

    // One rule alone, without its members or elements: what a type's validator reads. Implicit,
    // so a validator can be given the rule itself.
    FakerRulePlan(const FakerFieldRule& rule); // NOLINT(google-explicit-constructor)
    // The rule with its members and elements, all the way down.
    static FakerRulePlan tree(const FakerFieldRule& rule);

    const FakerFieldRule* rule;
    Shape shape = Shape::typed;
    const FakerTypeDef* type = nullptr; // typed rules: nullptr when the registry does not know it
    bool readsTexts = false;            // the type's parser turns texts into other values
    std::string name;                   // the member's name, in UTF-8
    FakerBoundPlan min;
    FakerBoundPlan max;
    std::vector<std::string> enumUtf8;      // the value list's entries that UTF-8 holds exactly
    std::shared_ptr<const JsRegex> pattern; // a pattern that is set and not empty
    std::vector<FakerRulePlan> children;
    std::vector<FakerRulePlan> items; // the element rule of an array, when it has one
};

// A route's request rules and its answer's member names, read once. It holds its own copy of the
// route, which the plans point into, so it may outlive the project it was read from (a request on
// a worker thread).
class FakerRoutePlan {
public:
    explicit FakerRoutePlan(FakerRoute route);
    FakerRoutePlan(const FakerRoutePlan&) = delete;
    FakerRoutePlan& operator=(const FakerRoutePlan&) = delete;

    struct Check {
        QString path; // "queryArgs.page"
        QString key;  // what the value is found under: the parameter's name, a header's in lower case
        FakerRulePlan plan;
    };

    const FakerRoute route;
    std::vector<Check> pathParams; // one per placeholder of the path, in order
    std::vector<Check> queryArgs;
    std::vector<Check> requestHeaders;
    std::vector<FakerRulePlan> requestFields;
    // The members of the answer: each name as a JSON text with its colon ("\"id\":"), where it
    // first comes, with the field whose value it takes (the last of that name).
    struct ResponseMember {
        std::string key;
        size_t field = 0;
    };
    std::vector<ResponseMember> responseMembers;
    // The types of the answer's fields, in order; nullptr where the registry has none.
    std::vector<const FakerTypeDef*> responseTypes;
    // Whether a request with a small body may be tried on the server's own thread: no pattern to
    // search and no long text to fill in, so its work is bounded by its body and by the values it
    // makes (the server tries it with a small budget of values). Every other request goes to the
    // pool.
    bool answersOnOwner = false;

private:
    std::vector<FakerFieldRule> m_defaults; // the rules of placeholders that have none
};

} // namespace velmora
