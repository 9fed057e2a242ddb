/*
 * Declares the functions that the registry in faker_types.cpp puts into its table: makers of
 * values, checks, and readers of request texts. Apart from randomWord and enumError, they have the
 * signatures of the Generate, Validate and Parse pointers of FakerTypeDef, so one function can
 * serve several types. During request validation a text goes to the type's parser first, and what
 * it gives goes on to the validator. Validators return the message to show, or nothing when the
 * value passes; parsers return nothing when they can't read the text.
 */
#pragma once
// The generators, validators and parsers behind the registered value types.

#include "services/faker/faker_types.h"

namespace velmora::faker_ops {

// Generators.
FakerValue randomInt(FakerEvalContext& ctx, const FakerFieldRule& rule);
// Serves both "number" and "commerce.price", so a change here shows in generated prices too.
FakerValue randomDouble(FakerEvalContext& ctx, const FakerFieldRule& rule);
FakerValue lorem(FakerEvalContext& ctx, const FakerFieldRule& rule);
FakerValue randomBool(FakerEvalContext& ctx, const FakerFieldRule& rule);
FakerValue randomUuid(FakerEvalContext& ctx, const FakerFieldRule& rule);
FakerValue randomDate(FakerEvalContext& ctx, const FakerFieldRule& rule);
FakerValue randomTimestamp(FakerEvalContext& ctx, const FakerFieldRule& rule);
FakerValue enumPick(FakerEvalContext& ctx, const FakerFieldRule& rule);
FakerValue fixedOrWord(FakerEvalContext& ctx, const FakerFieldRule& rule);
FakerValue daysBack(FakerEvalContext& ctx, const FakerFieldRule& rule);
FakerValue daysAhead(FakerEvalContext& ctx, const FakerFieldRule& rule);
FakerValue hexColour(FakerEvalContext& ctx, const FakerFieldRule& rule);
FakerValue phone(FakerEvalContext& ctx, const FakerFieldRule& rule);
// Takes no rule and returns a plain QString, so it doesn't fit the Generate pointer and can't be
// registered as it is.
QString randomWord(FakerEvalContext& ctx);

// Validators.
std::optional<QString> integerRange(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan);
std::optional<QString> numberRange(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan);
std::optional<QString> timestampRange(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan);
std::optional<QString> textLength(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan);
std::optional<QString> booleanCheck(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan);
std::optional<QString> dateRange(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan);
// Registered for "enum" alone; a value list on a rule of another type is checked through
// enumError, after that type's own validator.
std::optional<QString> enumCheck(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan);
std::optional<QString> uuidFormat(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan);
std::optional<QString> emailFormat(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan);
std::optional<QString> urlFormat(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan);
std::optional<QString> ipv4Format(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan);

// The value-list check shared by the "enum" type and the engine.
std::optional<QString> enumError(const FakerValue& v, const FakerRulePlan& plan);

// Parsers.
std::optional<FakerValue> parseInteger(const QString& text, FakerEvalContext& ctx,
                                       const FakerFieldRule& rule);
std::optional<FakerValue> parseNumber(const QString& text, FakerEvalContext& ctx, const FakerFieldRule& rule);
std::optional<FakerValue> parseDate(const QString& text, FakerEvalContext& ctx, const FakerFieldRule& rule);
std::optional<FakerValue> parseBoolean(const QString& text, FakerEvalContext& ctx,
                                       const FakerFieldRule& rule);
// Registered for the string types and "any", whose values need no reading from text.
std::optional<FakerValue> parseAsIs(const QString& text, FakerEvalContext& ctx, const FakerFieldRule& rule);

} // namespace velmora::faker_ops
