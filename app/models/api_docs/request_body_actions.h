#pragma once
// What the builder's body and sending actions do to a request, as values: a request in, the
// request to store out. The screens ask the questions and store the result.

#include "models/api_docs/api_docs_helpers.h"
#include "models/api_docs/api_request_definition.h"

#include <optional>

namespace velmora {

// The label of a body mode in the payload dialog, which says how to write the body.
QString payloadBodyModeLabel(const QString& mode);

// Switching a request's body mode.
struct BodyModeChange {
    enum class Kind {
        unchanged, // the mode is already set: nothing to store
        switched,  // store request, no question
        confirm,   // ask (title, message); store request only after "Продолжить"
    };
    Kind kind = Kind::unchanged;
    ApiRequestDefinition request;
    QString title;
    QString message;
};

// Into or out of "json" with fields or a template the entered body is cleared, after a
// question; any other switch keeps everything (fields kept in "none" come back in a form mode).
BodyModeChange planBodyModeChange(const ApiRequestDefinition& request, const QString& mode);

// The preset lists are the same, in the same order, with the same ids, names, bodies and values.
bool samePayloadPresets(const QList<ApiPayloadPreset>& a, const QList<ApiPayloadPreset>& b);
// The same number of entries, and every entry of a is in b with the same value.
bool sameValues(const OrderedStringMap& a, const OrderedStringMap& b);
// The request with the payload dialog's presets, or none when they are the ones it has.
std::optional<ApiRequestDefinition> withPayloadPresets(const ApiRequestDefinition& request,
                                                       const QList<ApiPayloadPreset>& presets);

// The text decodes as any JSON value (42 included).
bool isValidJson(const QString& text);

} // namespace velmora
