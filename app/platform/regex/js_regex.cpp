#include "platform/regex/js_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QHash>

#include <algorithm>

namespace velmora {

namespace {

constexpr uint32_t kDepthLimit = 10'000;
constexpr qsizetype kCacheSize = 64;

// ECMAScript's white space and line terminators (\uHHHH: with ALT_BSUX \x{...} is no escape).
const QString kSpaceClass = QStringLiteral(
    "\\t\\n\\u000b\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff");

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Every pattern item the engine tries calls this (the pattern is compiled with automatic
// callouts), so the count spans all starting positions of one search.
struct StepCount {
    quint64 steps = 0;
    quint64 limit = 0;
};

int countStep(pcre2_callout_block* /*block*/, void* data) {
    auto* count = static_cast<StepCount*>(data);
    return ++count->steps > count->limit ? PCRE2_ERROR_MATCHLIMIT : 0;
}

struct MatchState {
    MatchState() {
        pcre2_set_depth_limit(context, kDepthLimit);
        pcre2_set_match_limit(context, static_cast<uint32_t>(JsRegex::kSearchStepBudget));
    }
    ~MatchState() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
    }
    MatchState(const MatchState&) = delete;
    MatchState& operator=(const MatchState&) = delete;

    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
};

} // namespace

struct JsRegex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

QString JsRegex::translate(const QString& pattern) {
    // Escapes ECMAScript gives a meaning to without the unicode flag; any other escaped letter is
    // the letter itself there, while PCRE2 reads many of them as classes or assertions.
    static const QString known = QStringLiteral("dDwWsSbBfnrtvcxuk");
    QString out;
    out.reserve(pattern.size() + 16);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar e = pattern[++i];
            if (e == u's') {
                out += inClass ? kSpaceClass : u'[' + kSpaceClass + u']';
            } else if (e == u'S' && !inClass) {
                out += QStringLiteral("[^") + kSpaceClass + u']';
            } else if (e == u'v') {
                out += QStringLiteral("\\u000b");
            } else if (isAsciiLetter(e) && !known.contains(e)) {
                out += e;
            } else {
                out += u'\\';
                out += e;
            }
            continue;
        }
        if (!inClass && c == u'.') {
            out += QStringLiteral("[^\\n\\r\\u2028\\u2029]");
            continue;
        }
        if (inClass && c == u']') {
            inClass = false;
        } else if (!inClass && c == u'[') {
            inClass = true;
            out += c;
            // "[]" and "[^]" are complete classes in ECMAScript: keep the "]" from opening a literal.
            if (i + 1 < pattern.size() && pattern[i + 1] == u'^') {
                out += pattern[++i];
            }
            if (i + 1 < pattern.size() && pattern[i + 1] == u']') {
                out += pattern[++i];
                inClass = false;
            }
            continue;
        }
        out += c;
    }
    return out;
}

JsRegex::JsRegex(const QString& pattern) {
    const QString translated = translate(pattern);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    if (pattern.size() > kMaxPatternLength) {
        m_error = QStringLiteral("pattern too long");
        return;
    }
    const uint32_t options = PCRE2_AUTO_CALLOUT | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY |
                             PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_UTF |
                             PCRE2_NEVER_UCP;
    pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANYCRLF);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.utf16()),
                                     static_cast<PCRE2_SIZE>(translated.size()), options, &errorCode,
                                     &errorOffset, compileContext);
    pcre2_compile_context_free(compileContext);
    if (code == nullptr) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(errorCode, buffer, 256);
        m_error = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer));
        return;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // the interpreter serves when JIT is unavailable
    auto holder = std::make_shared<Code>();
    holder->code = code;
    m_code = std::move(holder);
}

JsRegex::Result JsRegex::search(QStringView text) const {
    StepBudget alone(kSearchStepBudget);
    return search(text, alone);
}

JsRegex::Result JsRegex::search(QStringView text, StepBudget& shared) const {
    if (!m_code) {
        return Result::Failed;
    }
    if (shared.m_left == 0) {
        return Result::Failed;
    }
    // The step count lives on this call's stack: one compiled pattern may serve several threads.
    StepCount count{0, std::min(kSearchStepBudget, shared.m_left)};
    // One context and one match block per thread serve all its searches: a request checks many
    // values, and making them for each search was a good part of its cost.
    thread_local const MatchState state;
    pcre2_set_callout(state.context, countStep, &count);
    const int rc = pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(text.utf16()),
                               static_cast<PCRE2_SIZE>(text.size()), 0, 0, state.data, state.context);
    shared.m_left -= std::min(shared.m_left, count.steps);
    if (rc >= 0) {
        return Result::Found;
    }
    return rc == PCRE2_ERROR_NOMATCH ? Result::NotFound : Result::Failed;
}

std::shared_ptr<const JsRegex> JsRegex::cached(const QString& pattern) {
    thread_local QHash<QString, std::shared_ptr<const JsRegex>> cache;
    if (const auto it = cache.constFind(pattern); it != cache.constEnd()) {
        return *it;
    }
    if (cache.size() >= kCacheSize) {
        cache.clear();
    }
    auto compiled = std::make_shared<const JsRegex>(pattern);
    cache.insert(pattern, compiled);
    return compiled;
}

} // namespace velmora
