// The GraphQL text dialogs and the file of a file body.

#include "components/request_runner/request_body_editing.h"
#include "support/event_loop.h"
#include "support/ui/fake_file_dialogs.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_form_dialog.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

using RequestFlow = Flow<ApiRequestDefinition>;

// Returns null if no form shows up in time, because EXPECT doesn't leave the function; callers
// assert on the result. It takes the first form it finds, so an earlier one must be gone before
// this is called again.
AppFormDialog* openForm(OverlayWindow& window) {
    EXPECT_TRUE(waitUntil([&] { return window.host.findChild<AppFormDialog*>() != nullptr; }));
    return window.host.findChild<AppFormDialog*>();
}

} // namespace

TEST(RequestBodyEditing, GraphqlVariablesMustBeJsonOrEmpty) {
    OverlayWindow window;
    // The stored variables are what the editor must open with, whatever the case then types over
    // them.
    const ApiRequestDefinition request({.graphqlVariables = QStringLiteral("{\"a\": 1}")});
    // A bare number passes because any JSON value will do, and "  42 " is stored trimmed. Three
    // blanks count as empty and clear the variables. The stored column isn't read for the refused
    // case.
    const struct {
        const char* typed;
        bool refused;
        const char* stored;
    } cases[] = {
        {"{\"a\": 1", true, ""},
        {"  42 ", false, "42"},
        {"   ", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets a flow of its own, so a result left by the case before can't be taken for
        // this one's.
        auto flow = std::make_shared<RequestFlow>();
        start(flow, editGraphqlVariables(&window.host, request));
        AppFormDialog* form = openForm(window);
        ASSERT_TRUE(form);
        QPlainTextEdit* edit = form->fields().front()->plainEdit();
        EXPECT_EQ(edit->toPlainText(), request.graphqlVariables());
        EXPECT_EQ(edit->placeholderText(), kGraphqlVariablesHint);
        edit->setPlainText(QString::fromUtf8(c.typed));
        form->submitButton()->click();
        if (c.refused) {
            ASSERT_TRUE(waitUntil([&] { return !window.host.toasts().toasts().isEmpty(); }));
            EXPECT_EQ(window.host.toasts().toasts().front().message,
                      QStringLiteral("Корректный JSON переменных обязательно"));
            // A refusal must leave the dialog open with the typed text untouched, so the user can
            // correct it. Cancelling afterwards ends the flow without a value.
            EXPECT_FALSE(flow->done);
            EXPECT_EQ(edit->toPlainText(), QString::fromUtf8(c.typed));
            form->cancelButton()->click();
            ASSERT_TRUE(waitUntil([&] { return flow->done; }));
            EXPECT_FALSE(flow->value);
        } else {
            ASSERT_TRUE(waitUntil([&] { return flow->done; }));
            ASSERT_TRUE(flow->value);
            EXPECT_EQ(flow->value->graphqlVariables(), QString::fromUtf8(c.stored));
        }
        // The closed form may outlive its flow for a moment. Were it still there, the next
        // openForm would return it in place of the new one.
        waitUntil([&] { return !window.host.findChild<AppFormDialog*>(); });
    }
}

TEST(RequestBodyEditing, TheQueryIsStoredUncheckedAndTheFileOnlyNamed) {
    OverlayWindow window;
    // The answer is queued before the editor opens, since runTask comes back only when the dialog
    // has been answered.
    window.host.testHook().answerNext(QStringLiteral("query { me }"));
    const auto edited = runTask(editGraphqlQuery(&window.host, ApiRequestDefinition()));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->graphqlQuery(), QStringLiteral("query { me }"));
    EXPECT_EQ(window.host.testHook().answered(), QStringList({"GraphQL запрос"}));

    FakeFileDialogs files;
    // The answers are used in order: the first pick is cancelled and gives no request, the second
    // gives a path. Nothing exists at that path, and it is stored all the same.
    files.answers = {std::nullopt, QStringLiteral("/nowhere/body.json")};
    EXPECT_FALSE(runTask(pickBodyFile(&window.host, files, ApiRequestDefinition())));
    const auto picked = runTask(pickBodyFile(&window.host, files, ApiRequestDefinition()));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->filePath(), QStringLiteral("/nowhere/body.json"));
    EXPECT_TRUE(files.requests[0].filters.empty());
}

// Both GraphQL editors open twelve lines high, so the six lines of the query's hint show whole,
// and grow with the text to eighteen lines, then scroll.
TEST(RequestBodyEditing, TheGraphqlEditorsShowTwelveToEighteenLines) {
    // The window is tall enough for the editor to reach its full eighteen lines without being
    // squeezed by the host.
    OverlayWindow window(QSize(1280, 1000));
    for (const bool variables : {false, true}) {
        SCOPED_TRACE(variables ? "variables" : "query");
        auto flow = std::make_shared<RequestFlow>();
        start(flow, variables ? editGraphqlVariables(&window.host, ApiRequestDefinition())
                              : editGraphqlQuery(&window.host, ApiRequestDefinition()));
        AppFormDialog* form = openForm(window);
        ASSERT_TRUE(form);
        QPlainTextEdit* edit = form->fields().front()->plainEdit();
        // Heights change when the layout runs, so pending events are handled before each
        // measurement.
        QCoreApplication::processEvents();
        const int line = edit->fontMetrics().lineSpacing();
        const int empty = edit->height();
        // The height also includes the editor's frame and margins, so twelve lines are a lower
        // bound here. The checks below measure growth from this height, where those extras cancel
        // out.
        EXPECT_GE(empty, 12 * line);
        // Fifteen line feeds make sixteen lines, the last one empty: four more than the twelve at
        // the start. The forty below make forty-one, and growth stops six lines above the start.
        edit->setPlainText(QString(QStringLiteral("x\n")).repeated(15));
        QCoreApplication::processEvents();
        EXPECT_EQ(edit->height(), empty + 4 * line) << "sixteen lines";
        edit->setPlainText(QString(QStringLiteral("x\n")).repeated(40));
        QCoreApplication::processEvents();
        EXPECT_EQ(edit->height(), empty + 6 * line) << "eighteen at most";
        form->cancelButton()->click();
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
        waitUntil([&] { return !window.host.findChild<AppFormDialog*>(); });
    }
}
