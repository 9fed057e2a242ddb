#pragma once
// One request as the mock engine sees it, and the per-request context that resolves references
// to it ("{req.query.page}"), reads bounds given as texts, and carries the request's own random
// source and fake-data generator.

#include "models/faker/faker_models.h"
#include "platform/errors/user_text_error.h"
#include "platform/fake_data/fake_data.h"
#include "platform/regex/js_regex.h"
#include "platform/time/clock.h"
#include "services/faker/faker_value.h"

#include <QHash>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace velmora {

struct FakerRequestData {
    QString method;           // as received
    QString path;             // percent-encoded, without the query
    OrderedStringMap query;   // decoded; a later duplicate wins
    OrderedStringMap headers; // lower-case names, values joined by ", "
    FakerValue body;          // none, a text, a JSON value or a form's map
    QString url;              // the target as received
    QString ip = QStringLiteral("127.0.0.1");
};

// Thrown when an answer would need more generated values or bytes than one request may make.
class FakerBudgetExceeded : public UserTextError {
public:
    FakerBudgetExceeded();
};

// Caps the work of one answer: nested arrays multiply, and references copy request data.
class FakerGenerationBudget {
public:
    static constexpr qint64 kMaxValues = 200'000;
    static constexpr qint64 kMaxBytes = 32 * 1024 * 1024;

    FakerGenerationBudget() = default;
    // A smaller budget, for an attempt that is done over with the whole one when it runs out.
    FakerGenerationBudget(qint64 maxValues, qint64 maxBytes) : m_maxValues(maxValues), m_maxBytes(maxBytes) {}

    void charge(qint64 values, qint64 bytes);

private:
    qint64 m_maxValues = kMaxValues;
    qint64 m_maxBytes = kMaxBytes;
    qint64 m_values = 0;
    qint64 m_bytes = 0;
};

// All pattern searches of one request together stop at this many steps; later ones fail (a
// failed search counts as a match), so a request with many pathological values still ends fast.
inline constexpr quint64 kFakerRequestRegexSteps = 2 * JsRegex::kSearchStepBudget;

class FakerEvalContext {
public:
    FakerEvalContext(OrderedStringMap pathParams, const FakerRequestData& request, RandomSource random,
                     FakeData fakeData, const Clock& clock = Clock::system(),
                     FakerGenerationBudget budget = FakerGenerationBudget());

    const FakerRequestData& request() const { return m_request; }
    const OrderedStringMap& pathParams() const { return m_pathParams; }
    RandomSource& random() { return m_random; }
    FakeData& fakeData() { return m_fakeData; }
    FakerGenerationBudget& budget() { return m_budget; }
    // The pattern steps the request's checks share.
    JsRegex::StepBudget& regexSteps() { return m_regexSteps; }
    qint64 nowMicros() const;

    // Every "{expression}" replaced by the text form of what it names; misses stay as written.
    QString interpolate(const QString& text);
    // The value an expression ("req.query.page", "{{req.params.id}}") names, or none.
    FakerValue resolve(const std::optional<QString>& expression);

    std::optional<FakerNumber> numberOf(const std::optional<QString>& bound);
    // numberOf rounded half away from zero, held to the 64-bit range.
    std::optional<qint64> intOf(const std::optional<QString>& bound);
    // A number as intOf gives it: rounded half away from zero, held to the 64-bit range.
    static qint64 rounded(const FakerNumber& n);
    std::optional<FakerDateTime> dateOf(const std::optional<QString>& bound);

    // The request's headers with lower-cased names (a later name replaces an earlier one).
    const OrderedStringMap& lowerHeaders();

private:
    std::optional<QString> boundText(const std::optional<QString>& bound);

    OrderedStringMap m_pathParams;
    const FakerRequestData& m_request;
    RandomSource m_random;
    FakeData m_fakeData;
    const Clock* m_clock;
    FakerGenerationBudget m_budget;
    JsRegex::StepBudget m_regexSteps{kFakerRequestRegexSteps};
    std::optional<OrderedStringMap> m_lowerHeaders;
    QHash<const QChar*, std::pair<QString, std::optional<FakerNumber>>> m_fixedNumbers;
};

} // namespace velmora
