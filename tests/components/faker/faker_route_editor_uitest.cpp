// The route editor over a controller without storage: what each input stores, the digits-only
// inputs, the path parameter rows, the response headers and the ready body.

#include "components/faker/faker_field_dialog.h"
#include "components/faker/faker_headers_editor.h"
#include "components/faker/faker_route_editor.h"
#include "components/faker/faker_ui.h"
#include "controllers/faker_controller.h"
#include "support/event_loop.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_text_field.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Runs the route editor over a controller built with empty dependencies and checks what each input
// leaves in the route. SetUp() adds one route without a group, and a test may prepare it through
// route() before open() creates the editor for the same id. Edits then go in through the widgets
// or the editor's own methods, and the results are read back from the controller. Dialogs the
// editor opens on the way are answered in advance through the host window's test hook.
class FakerRouteEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        runTask(controller.initialize());
        id = controller.addRoute(std::nullopt);
    }
    FakerRouteEditor* open() {
        auto* editor = new FakerRouteEditor(&controller, id, false);
        window.host.setPage(editor);
        return editor;
    }
    // Looks the route up again on each call, so tests do not hold a reference across changes. The
    // id must still exist, as the result is not checked for null.
    FakerRoute& route() { return *controller.findRoute(id); }
    // Returns null for an unknown key, so a test can report which key was missing.
    QLineEdit* input(FakerRouteEditor* editor, const char* key) {
        auto* field = editor->findChild<AppTextField*>(QString::fromLatin1(key));
        return field ? field->edit() : nullptr;
    }
    // Types as a user does: the text is first emptied, then entered one character at a time. The
    // editor therefore sees each step, for "404" an empty text, "4", "40" and "404".
    void retype(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // Declared before the window and so destroyed after it, because the editor shown there was
    // given this controller's address.
    FakerController controller{FakerController::Dependencies{}};
    OverlayWindow window;
    QString id;
};

TEST_F(FakerRouteEditorTest, EmptiedInputsStoreTheirDefaultsAndStayEmpty) {
    // Starts with a delay set, so the later "none" shows that emptying the input really removed
    // it.
    route().responseDelayMs = 50;
    FakerRouteEditor* editor = open();
    struct Case {
        const char* key;
        // A function and not a value, because the route has to be read after the input was edited,
        // not when the table is built.
        std::function<QString()> stored;
        QString expected;
    };
    const Case cases[] = {
        {"faker_route_path", [&] { return route().path; }, QStringLiteral("/")},
        {"faker_route_delay", [&] { return QString::number(route().delayMs); }, QStringLiteral("0")},
        {"faker_response_code", [&] { return QString::number(route().responseCode); }, QStringLiteral("200")},
        {"faker_validation_code", [&] { return QString::number(route().validationCode); },
         QStringLiteral("400")},
        {"faker_response_delay",
         [&] {
             return route().responseDelayMs ? QString::number(*route().responseDelayMs)
                                            : QStringLiteral("none");
         },
         QStringLiteral("none")},
        {"faker_route_name", [&] { return route().name; }, QString()},
    };
    for (const Case& c : cases) {
        QLineEdit* edit = input(editor, c.key);
        ASSERT_NE(edit, nullptr) << c.key;
        // Typing something first makes the emptying below a real change even where the input
        // started out empty, as the name may.
        QTest::keyClicks(edit, QStringLiteral("9"));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(c.stored(), c.expected) << c.key;
        // The default goes into the route only. Writing it back into the input would put text
        // under the cursor of a user who has just cleared it to type something else.
        EXPECT_EQ(edit->text(), QString()) << c.key;
    }
}

TEST_F(FakerRouteEditorTest, DigitsInputsDropOtherCharactersAndKeepTheText) {
    FakerRouteEditor* editor = open();
    QLineEdit* delay = input(editor, "faker_route_delay");
    delay->clear();
    // The whole text arrives in one change, so the letter has to be filtered out of the middle:
    // "12a3" becomes "123".
    delay->insert(QStringLiteral("12a3")); // what a paste does
    EXPECT_EQ(delay->text(), QStringLiteral("123"));
    EXPECT_EQ(route().delayMs, 123);
    retype(delay, QStringLiteral("4-5 x"));
    EXPECT_EQ(delay->text(), QStringLiteral("45"));
    // Leading zeros stay in the input although the route stores 7, so the text is not rewritten
    // from the stored number.
    retype(delay, QStringLiteral("007"));
    EXPECT_EQ(delay->text(), QStringLiteral("007"));
    EXPECT_EQ(route().delayMs, 7);
    // Twenty nines exceed even an unsigned 64-bit number, so the conversion fails and the delay
    // falls back to 0, as for an empty input.
    retype(delay, QStringLiteral("99999999999999999999"));
    EXPECT_EQ(route().delayMs, 0) << "beyond 64 bits is no number";
}

TEST_F(FakerRouteEditorTest, StatusCodesOutsideTheHttpRangeSayWhy) {
    FakerRouteEditor* editor = open();
    auto* code = editor->findChild<AppTextField*>(QStringLiteral("faker_response_code"));
    // Codes from 200 to 599 are accepted, with both edges tested from each side. 100 and 199 count
    // as outside, and an empty input is no error because the default code then applies.
    for (const auto& [text, outside] :
         {std::pair{"99999", true}, std::pair{"99", true}, std::pair{"100", true}, std::pair{"199", true},
          std::pair{"200", false}, std::pair{"404", false}, std::pair{"599", false}, std::pair{"600", true},
          std::pair{"", false}}) {
        retype(code->edit(), QString::fromLatin1(text));
        EXPECT_EQ(code->hasError(), outside) << text;
    }
    // The error is only a message: the code is stored all the same.
    retype(code->edit(), QStringLiteral("700"));
    EXPECT_EQ(route().responseCode, 700) << "stored as typed";
    EXPECT_TRUE(code->error().contains(QStringLiteral("500")));
}

TEST_F(FakerRouteEditorTest, PathParameterRowsFollowThePathAndEqualNamesShareOneRule) {
    FakerRouteEditor* editor = open();
    QLineEdit* path = input(editor, "faker_route_path");
    retype(path, QStringLiteral("/user/{id}/{id}"));
    const auto rows = [&] {
        int shown = 0;
        // Counts only the rows shown, since a row that is no longer needed may remain as a hidden
        // child. Each bool adds 0 or 1.
        for (auto* row : editor->findChildren<QWidget*>(QStringLiteral("fakerPathParamRow"))) {
            shown += row->isVisibleTo(editor);
        }
        return shown;
    };
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), 2);

    // Both answers carry the name "id", which the path contains twice. The first creates the rule,
    // the second must replace it, so the list stays at one entry.
    FakerFieldRule answer(QStringLiteral("id"), QStringLiteral("integer"));
    answer.min = QStringLiteral("1");
    window.host.testHook().answerNext(answer);
    editor->editPathParam(QStringLiteral("id"));
    ASSERT_TRUE(waitUntil([&] { return !route().pathParams.isEmpty(); }));
    window.host.testHook().answerNext(FakerFieldRule(QStringLiteral("id"), QStringLiteral("uuid")));
    editor->editPathParam(QStringLiteral("id"));
    // Waits for the type, as the list is already filled from the first edit and its size would say
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return route().pathParams.first().type == u"uuid"; }));
    EXPECT_EQ(route().pathParams.size(), 1);
    QCoreApplication::processEvents();
    // One rule serves both rows, so a single edit has to change two badges.
    int uuidBadges = 0;
    for (auto* badge : editor->findChildren<FakerTypeBadge*>()) {
        uuidBadges += badge->isVisibleTo(editor) && badge->type() == u"uuid";
    }
    EXPECT_EQ(uuidBadges, 2);

    // A parameter taken out of the path keeps its rule.
    retype(path, QStringLiteral("/user"));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(route().pathParams.size(), 1);
}

TEST_F(FakerRouteEditorTest, AnEditedHeaderMovesToTheEnd) {
    route().responseHeaders = {{QStringLiteral("A"), QStringLiteral("1")},
                               {QStringLiteral("B"), QStringLiteral("2")}};
    FakerRouteEditor* editor = open();
    auto* headers = editor->findChild<FakerHeadersEditor*>();
    window.host.testHook().answerNext(std::pair(QStringLiteral("A"), QStringLiteral("1")));
    // Even an unchanged answer moves the header: A, B becomes B, A, as the edited entry is taken
    // out and put at the end.
    headers->edit(QStringLiteral("A"));
    ASSERT_TRUE(waitUntil([&] { return route().responseHeaders.entries().first().first == u"B"; }));
    EXPECT_EQ(route().responseHeaders.entries().last(), std::pair(QStringLiteral("A"), QStringLiteral("1")));

    // Renamed to another header's name, that header takes the value in its place.
    window.host.testHook().answerNext(std::pair(QStringLiteral("A"), QStringLiteral("9")));
    headers->edit(QStringLiteral("B"));
    // From B=2, A=1 the edit removes B and gives A the value 9, which leaves one header instead of
    // two with the same name.
    ASSERT_TRUE(waitUntil([&] { return route().responseHeaders.size() == 1; }));
    EXPECT_EQ(route().responseHeaders.value(QStringLiteral("A")), QStringLiteral("9"));
}

TEST_F(FakerRouteEditorTest, ReadyBodyModeAndBack) {
    // Not empty, but only blanks: such a body must not switch the editor to the ready body mode.
    route().responseBody = QStringLiteral("   ");
    FakerRouteEditor* editor = open();
    EXPECT_FALSE(editor->isRawBodyMode()) << "a body of blanks opens the fields";
    editor->findChild<QPushButton*>(QStringLiteral("fakerRawBodyOn"))->click();
    EXPECT_TRUE(editor->isRawBodyMode());
    auto* body = editor->findChild<AppTextField*>(QStringLiteral("faker_response_body"));
    body->plainEdit()->setPlainText(QStringLiteral("{\"ok\": true}"));
    EXPECT_EQ(route().responseBody, QStringLiteral("{\"ok\": true}"));
    // Blanks are stored as no body at all, not as a text of spaces.
    body->plainEdit()->setPlainText(QStringLiteral("  "));
    EXPECT_EQ(route().responseBody, std::nullopt);
    // Puts a body back first, so that leaving the mode is what clears both the route and the text
    // field.
    body->plainEdit()->setPlainText(QStringLiteral("x"));
    editor->findChild<QPushButton*>(QStringLiteral("fakerRawBodyOff"))->click();
    EXPECT_FALSE(editor->isRawBodyMode());
    EXPECT_EQ(route().responseBody, std::nullopt);
    EXPECT_EQ(body->text(), QString());
}

TEST_F(FakerRouteEditorTest, AMethodOutsideTheChoicesShowsNoneAndStays) {
    // Values that the combo boxes do not offer. Opening the editor must leave them in the route
    // and not replace them with a first choice.
    route().method = QStringLiteral("PURGE");
    route().responseType = QStringLiteral("yaml");
    FakerRouteEditor* editor = open();
    auto* method = editor->findChild<QComboBox*>(QStringLiteral("faker_route_method"));
    auto* type = editor->findChild<QComboBox*>(QStringLiteral("faker_response_type"));
    EXPECT_EQ(method->currentIndex(), -1);
    EXPECT_EQ(type->currentIndex(), -1);
    EXPECT_EQ(route().method, QStringLiteral("PURGE"));
    method->setFocus();
    // A choice by the user does overwrite the unknown method. The check compares with the text
    // then shown, so it does not depend on the order of the items.
    QTest::keyClick(method, Qt::Key_Down);
    EXPECT_EQ(route().method, method->currentText());
}

} // namespace
