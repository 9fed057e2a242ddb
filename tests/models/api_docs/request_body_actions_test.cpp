// The body-mode switch and the preset comparison of the builder's sending actions.

#include "models/api_docs/api_docs_models.h"
#include "models/api_docs/request_body_actions.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Builds a request with the given number of fields, named f0, f1 and so on. The file path and
// GraphQL query are filled in whatever the mode, so that the test can see them survive each
// switch.
ApiRequestDefinition request(const QString& mode, int fields, const char* body) {
    QList<ApiBodyFieldDefinition> list;
    for (int i = 0; i < fields; ++i) {
        list.append(ApiBodyFieldDefinition({.name = QStringLiteral("f%1").arg(i)}));
    }
    return ApiRequestDefinition({.bodyMode = mode,
                                 .bodyFields = list,
                                 .requestBody = QString::fromUtf8(body),
                                 .filePath = QStringLiteral("/tmp/kept.bin"),
                                 .graphqlQuery = QStringLiteral("query { me }")});
}

// The members are set by position, so this depends on the order in which Fields declares them.
ApiPayloadPreset preset(const char* id, const char* name, OrderedStringMap path = {}) {
    return ApiPayloadPreset(ApiPayloadPreset::Fields{
        QString::fromUtf8(id), QString::fromUtf8(name), QStringLiteral("{}"), path, {}});
}

} // namespace

TEST(BodyModeChange, AsksOnlyWhenJsonContentOrFieldsAreCleared) {
    using Kind = BodyModeChange::Kind;
    // A question is due when the switch goes into or out of JSON and there is something to lose.
    // Two form fields moving to url-encoded or to no body are kept without asking, while moving to
    // JSON asks. A template of blanks counts as empty, so leaving it asks nothing. An unknown mode
    // is named in the message by the label for no body.
    const struct {
        ApiRequestDefinition from;
        QString to;
        Kind kind;
        const char* message;
    } cases[] = {
        {request(ApiBodyModes::FormData, 2, ""), ApiBodyModes::FormData, Kind::unchanged, ""},
        {request(ApiBodyModes::FormData, 2, ""), ApiBodyModes::UrlEncoded, Kind::switched, ""},
        {request(ApiBodyModes::FormData, 2, ""), ApiBodyModes::None, Kind::switched, ""},
        {request(ApiBodyModes::FormData, 2, ""), ApiBodyModes::Json, Kind::confirm,
         "Текущие поля form-data будут очищены. JSON-описание нужно будет задать заново."},
        {request(ApiBodyModes::Json, 0, "{\"a\": 1}"), ApiBodyModes::GraphQl, Kind::confirm,
         "Текущий JSON body будет очищен. Поля для режима \"GraphQL\" нужно будет заполнить заново."},
        {request(ApiBodyModes::Json, 0, "  \n "), ApiBodyModes::File, Kind::switched, ""},
        {request(ApiBodyModes::None, 0, ""), ApiBodyModes::Json, Kind::switched, ""},
        {request(QStringLiteral("odd"), 1, ""), ApiBodyModes::Json, Kind::confirm,
         "Текущие поля Без тела будут очищены. JSON-описание нужно будет задать заново."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.bodyMode().toStdString() + " -> " + c.to.toStdString());
        const BodyModeChange change = planBodyModeChange(c.from, c.to);
        EXPECT_EQ(change.kind, c.kind);
        EXPECT_EQ(change.message, QString::fromUtf8(c.message));
        // The planned request already carries the new mode, even when the answer to the question
        // is still open, so a caller must hold it back until the user agrees.
        EXPECT_EQ(change.request.bodyMode(), c.kind == Kind::unchanged ? c.from.bodyMode() : c.to);
        // The file and the GraphQL texts always stay; fields and template go only after a question.
        EXPECT_EQ(change.request.filePath(), c.from.filePath());
        EXPECT_EQ(change.request.graphqlQuery(), c.from.graphqlQuery());
        // A confirmed switch empties both the fields and the template, whichever of them caused
        // the question. In the other cases each keeps its state, so the blank template is still
        // there after the switch to a file.
        const bool cleared = c.kind == Kind::confirm;
        EXPECT_EQ(change.request.bodyFields().isEmpty(), cleared || c.from.bodyFields().isEmpty());
        EXPECT_EQ(change.request.requestBody().isEmpty(), cleared || c.from.requestBody().isEmpty());
        if (cleared) {
            EXPECT_EQ(change.title, QStringLiteral("Сменить формат тела?"));
        }
    }
}

TEST(PayloadPresets, ComparedInOrderByEveryPart) {
    const QList<ApiPayloadPreset> base = {preset("1", "A", {{"id", "1"}}), preset("2", "B")};
    EXPECT_TRUE(samePayloadPresets(base, base));
    // The order of presets is part of the value: the same two swapped count as a change.
    EXPECT_FALSE(samePayloadPresets(base, {base[1], base[0]}));
    EXPECT_FALSE(samePayloadPresets(base, {base[0]}));
    EXPECT_FALSE(samePayloadPresets(base, {preset("1", "A2", {{"id", "1"}}), base[1]}));
    // A difference inside the path values is enough, even with the same id and name.
    EXPECT_FALSE(samePayloadPresets(base, {preset("1", "A", {{"id", "2"}}), base[1]}));
    // Unlike the presets, the key and value pairs compare equal in any order. An extra key still
    // counts when its value is empty, as the next line shows.
    EXPECT_TRUE(sameValues({{"a", "1"}, {"b", "2"}}, {{"b", "2"}, {"a", "1"}}));
    EXPECT_FALSE(sameValues({{"a", "1"}}, {{"a", "1"}, {"b", ""}}));

    const ApiRequestDefinition r = ApiRequestDefinition({.payloadPresets = base});
    // An empty result means nothing changed, so a caller can skip the update; a new request comes
    // back just when the lists differ.
    EXPECT_FALSE(withPayloadPresets(r, base));
    const auto renamed = withPayloadPresets(r, {preset("1", "Новое", {{"id", "1"}}), base[1]});
    // Has to stop the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->payloadPresets().front().name(), QStringLiteral("Новое"));
}

// A bare number is a whole JSON document, so no object or array is required, but empty text is not
// valid.
TEST(PayloadPresets, AnyJsonValueIsValid) {
    EXPECT_TRUE(isValidJson(QStringLiteral("42")));
    EXPECT_TRUE(isValidJson(QStringLiteral("{\"a\": [1]}")));
    EXPECT_FALSE(isValidJson(QStringLiteral("{\"a\": 1")));
    EXPECT_FALSE(isValidJson(QString()));
}
