/*
 * Drives the response, JSON template, dictionary entry, header and auth dialogs as a user would,
 * by typing, picking, toggling, submitting and cancelling, and checks what each one hands back.
 * Each opening goes through start, which ties the dialog to a shared Flow; flow->done and
 * flow->value then tell whether the dialog has ended and what it gave. An accepted form ends the
 * flow with a value, a refused one leaves it open with a message or toast, and a cancelled one
 * ends it empty. The form is looked up with topForm after start, so the dialog has to be opened
 * before its fields can be found.
 */
#include "dialog_driver.h"

#include "components/api_docs_dialogs/api_docs_basic_dialogs.h"
#include "widgets/toast_center.h"

#include <QAction>

using namespace velmora;
using namespace velmora::test;

namespace {

// Gives the first entry of the toast list, or an empty string when there is none, so a missing
// toast shows up as a failed comparison and not as a read from an empty list.
QString lastToast(OverlayWindow& w) {
    return w.host.toasts().toasts().isEmpty() ? QString() : w.host.toasts().toasts().first().message;
}

// The status 201 differs from the fallback 200 on purpose of the checks: a case that expects 200
// can pass through the fallback but not by keeping the status the dialog was opened with.
ApiResponseDefinition sampleResponse() {
    return ApiResponseDefinition({.id = QStringLiteral("3_response"),
                                  .statusCode = 201,
                                  .description = QStringLiteral("Создан"),
                                  .bodyExample = QStringLiteral("{}")});
}

TEST(ResponseDialog, ReadsTheStatusAsAWholeNumberAndFillsDefaults) {
    struct Case {
        QString status;
        QString description;
        QString body;
        qint64 expectedStatus;
        QString expectedDescription;
        QString expectedBody;
    };
    // The status is trimmed and must be a whole number: " 42 " gives 42, although it is no real
    // HTTP status, while "abc", an empty text and "12.5" give 200; 12.5 is not cut to 12. A blank
    // description becomes the default text, but a blank body stays empty.
    const Case cases[] = {
        {QStringLiteral("404"), QStringLiteral(" Нет "), QStringLiteral(" not json "), 404,
         QStringLiteral("Нет"), QStringLiteral("not json")},
        {QStringLiteral(" 42 "), QStringLiteral("x"), QString(), 42, QStringLiteral("x"), QString()},
        {QStringLiteral("abc"), QStringLiteral("   "), QStringLiteral("{\n  \"a\": 1\n}\n"), 200,
         QStringLiteral("Описание ответа"), QStringLiteral("{\n  \"a\": 1\n}")},
        {QString(), QString(), QString(), 200, QStringLiteral("Описание ответа"), QString()},
        {QStringLiteral("12.5"), QString(), QString(), 200, QStringLiteral("Описание ответа"), QString()},
    };
    // Each case gets its own window and flow, because a successful submit ends the dialog and
    // leaves nothing to type into.
    for (const Case& c : cases) {
        OverlayWindow w;
        auto flow = std::make_shared<Flow<ApiResponseDefinition>>();
        start(flow, openApiDocsResponseDialog(w.host.page(), sampleResponse()));
        AppFormDialog* form = topForm(w);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->accessibleName(), QStringLiteral("Статус ответа"));
        EXPECT_EQ(textField(form, QStringLiteral("HTTP статус"))->text(), QStringLiteral("201"));
        type(textField(form, QStringLiteral("HTTP статус")), c.status);
        type(textField(form, QStringLiteral("Описание")), c.description);
        auto* body = form->findChild<ApiDocsJsonEditor*>();
        ASSERT_TRUE(body);
        EXPECT_EQ(body->accessibleName(), QStringLiteral("Пример тела ответа"));
        // The body is an example and need not be JSON: "not json" is accepted. Just the outer
        // whitespace goes, so the last newline of the third case is dropped while its inner line
        // breaks and indentation stay.
        body->setPlainText(c.body);
        submit(w);
        // These two are ASSERTs because the lines below dereference the value; without a result
        // the test has to stop here.
        ASSERT_TRUE(finished(flow));
        ASSERT_TRUE(flow->value);
        // The test types no id, so the one from the opened response must come through the edit
        // unchanged.
        EXPECT_EQ(flow->value->id(), QStringLiteral("3_response"));
        EXPECT_EQ(flow->value->statusCode(), c.expectedStatus) << c.status.toStdString();
        EXPECT_EQ(flow->value->description(), c.expectedDescription);
        EXPECT_EQ(flow->value->bodyExample(), c.expectedBody);
    }
}

// One dialog takes all the refused texts in turn and then an accepted one, which works because a
// refusal leaves the form open with its text.
TEST(JsonTemplateDialog, RefusesWhatIsNoObjectAndWritesTheObjectIndented) {
    OverlayWindow w;
    Messages messages;
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, openApiDocsJsonTemplateDialog(w.host.page(), QStringLiteral("  "), messages.function()));
    AppFormDialog* form = topForm(w);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->accessibleName(), QStringLiteral("JSON шаблон body"));
    auto* editor = form->findChild<ApiDocsJsonEditor*>();
    // The blank template passed in, two spaces, is replaced by an empty object, so the editor
    // starts from something that can be saved.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("{}"));
    struct Case {
        QString text;
        QString message; // through the required-field message
        QString toast;   // shown as it is
    };
    // A refusal is reported in one of two ways. Blank text counts as a missing required field and
    // passes the name "JSON" to the message function; text that is present but wrong raises a
    // toast. {a: 1} fails to parse because its key is unquoted, whereas the array, the string and
    // null are valid JSON but no object.
    const Case refused[] = {
        {QStringLiteral("   "), QStringLiteral("JSON"), QString()},
        {QStringLiteral("{a: 1}"), QString(), QStringLiteral("JSON содержит ошибку")},
        {QStringLiteral("[1, 2]"), QString(),
         QStringLiteral("JSON body должен быть объектом верхнего уровня")},
        {QStringLiteral("\"text\""), QString(),
         QStringLiteral("JSON body должен быть объектом верхнего уровня")},
        {QStringLiteral("null"), QString(), QStringLiteral("JSON body должен быть объектом верхнего уровня")},
    };
    for (const Case& c : refused) {
        // Both channels are emptied before each case. The last three cases expect the same toast,
        // so one left over from the case before would let the next pass without a new toast. The
        // id -1 is passed when there is nothing to dismiss.
        messages.texts->clear();
        w.host.toasts().dismiss(w.host.toasts().toasts().isEmpty() ? -1
                                                                   : w.host.toasts().toasts().first().id);
        editor->setPlainText(c.text);
        submit(w);
        EXPECT_FALSE(flow->done) << c.text.toStdString();
        EXPECT_EQ(messages.last(), c.message) << c.text.toStdString();
        if (!c.toast.isEmpty()) {
            EXPECT_EQ(lastToast(w), c.toast) << c.text.toStdString();
        }
        // A refused text must stay exactly as entered, so the user can correct it.
        EXPECT_EQ(editor->toPlainText(), c.text);
    }
    // The keys are neither in alphabetical order nor all ASCII, to pin down how the object is
    // written: zeta, имя, a must come out in that order and the Cyrillic unescaped. Going through
    // QJsonObject would break this, since it sorts its keys.
    editor->setPlainText(QStringLiteral(" {\"zeta\": 1, \"имя\": \"Пётр\", \"a\": [true, 2.5]} "));
    // Enter is a new line of the editor; Ctrl+Enter saves, as the editor's description says.
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(finished(flow));
    // The optional is compared with the string directly; an empty one is unequal to it, so no
    // separate check for a value is needed.
    EXPECT_EQ(
        flow->value,
        QStringLiteral("{\n  \"zeta\": 1,\n  \"имя\": \"Пётр\",\n  \"a\": [\n    true,\n    2.5\n  ]\n}"));
}

TEST(DictionaryEntryDialog, NeedsTheValueFirstThenItsMeaning) {
    struct Case {
        QString value;
        QString meaning;
        QString message;
    };
    // With both fields blank only the value is reported, which fixes the order of the checks.
    // Whitespace alone counts as missing, as the three spaces in the last case show.
    const Case cases[] = {
        {QStringLiteral("  "), QStringLiteral("  "), QStringLiteral("Значение")},
        {QString(), QStringLiteral("Активен"), QStringLiteral("Значение")},
        {QStringLiteral("active"), QStringLiteral("   "), QStringLiteral("Расшифровка")},
    };
    for (const Case& c : cases) {
        OverlayWindow w;
        Messages messages;
        auto flow = std::make_shared<Flow<ApiDictionaryEntry>>();
        start(flow, openApiDocsDictionaryEntryDialog(w.host.page(), std::nullopt, messages.function()));
        AppFormDialog* form = topForm(w);
        EXPECT_EQ(form->accessibleName(), QStringLiteral("Новое значение"));
        type(textField(form, QStringLiteral("Значение")), c.value);
        type(textField(form, QStringLiteral("Расшифровка")), c.meaning);
        submit(w);
        EXPECT_EQ(messages.last(), c.message);
        EXPECT_FALSE(flow->done);
        // The refused dialog is still open at this point. Closing it must give no entry, even
        // though a field may have been filled in.
        closeAll(w, flow);
        EXPECT_FALSE(flow->value);
    }
    OverlayWindow w;
    Messages messages;
    auto flow = std::make_shared<Flow<ApiDictionaryEntry>>();
    // Passing an entry instead of nullopt switches the title to editing and fills the fields from
    // that entry.
    start(flow, openApiDocsDictionaryEntryDialog(
                    w.host.page(),
                    ApiDictionaryEntry({.value = QStringLiteral("a"), .description = QStringLiteral("b")}),
                    messages.function()));
    AppFormDialog* form = topForm(w);
    EXPECT_EQ(form->accessibleName(), QStringLiteral("Редактировать значение"));
    EXPECT_EQ(textField(form, QStringLiteral("Значение"))->text(), QStringLiteral("a"));
    type(textField(form, QStringLiteral("Расшифровка")), QStringLiteral(" Архив "));
    submit(w);
    ASSERT_TRUE(finished(flow));
    // The meaning is trimmed before it is stored: " Архив " gives "Архив".
    EXPECT_EQ(flow->value->description(), QStringLiteral("Архив"));
}

TEST(HeaderDialog, NeedsAKeyAcceptsAnEmptyValueAndStartsEnabled) {
    OverlayWindow w;
    Messages messages;
    auto flow = std::make_shared<Flow<ApiKeyValueEntry>>();
    start(flow, openApiDocsHeaderDialog(w.host.page(), std::nullopt, messages.function()));
    AppFormDialog* form = topForm(w);
    EXPECT_EQ(form->accessibleName(), QStringLiteral("Header"));
    AppSwitch* enabled = toggle(form, QStringLiteral("Активен"));
    ASSERT_TRUE(enabled);
    EXPECT_TRUE(enabled->isChecked());
    // Where the value is typed, the user learns that it is kept as typed.
    const QString storedAsTyped = QStringLiteral(
        "Значение хранится в проекте как введено, без шифрования. Токены и пароли лучше задать в настройках "
        "auth.");
    // The label is found by its object name, so renaming that object in the dialog breaks this
    // lookup.
    auto* hint = form->findChild<QLabel*>(QStringLiteral("headerValueHint"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), storedAsTyped);
    EXPECT_TRUE(shown(hint, form));
    // The input carries the same sentence as its accessible description, so a screen reader user
    // gets the notice too; the two texts have to change together.
    EXPECT_EQ(textField(form, QStringLiteral("Значение"))->input()->accessibleDescription(), storedAsTyped);
    type(textField(form, QStringLiteral("Ключ")), QStringLiteral("   "));
    submit(w);
    EXPECT_EQ(messages.last(), QStringLiteral("Ключ"));
    type(textField(form, QStringLiteral("Ключ")), QStringLiteral(" X-Trace "));
    // The switch starts on, so a single Space turns it off, and the result below must be disabled.
    QTest::keyClick(enabled, Qt::Key_Space);
    submit(w);
    ASSERT_TRUE(finished(flow));
    ASSERT_TRUE(flow->value);
    EXPECT_EQ(flow->value->key(), QStringLiteral("X-Trace"));
    // The value field was never typed into. A null and an empty QString compare equal, so this
    // accepts either.
    EXPECT_EQ(flow->value->value(), QString());
    EXPECT_FALSE(flow->value->enabled());
}

// Walks through the types bearer, basic, apiKey, bearer and none in one dialog, changing fields on
// the way. Switching the type changes which fields are shown but must not clear the hidden ones,
// and the submit gathers the fields of every type.
TEST(AuthDialog, ShowsTheFieldsOfTheTypeKeepsTheOthersAndFillsDefaults) {
    OverlayWindow w;
    auto flow = std::make_shared<Flow<ApiAuthConfig>>();
    // copyWith takes the new type and a function that edits the remaining fields; what it leaves
    // alone keeps the value from defaults().
    const ApiAuthConfig bearer = ApiAuthConfig::defaults().copyWith(
        QStringLiteral("bearer"), [](ApiAuthConfig::Fields& f) { f.token = QStringLiteral("{{token}}"); });
    start(flow, openApiDocsAuthDialog(w.host.page(), bearer));
    AppFormDialog* form = topForm(w);
    EXPECT_EQ(form->accessibleName(), QStringLiteral("Настройки auth"));
    EXPECT_TRUE(shown(textField(form, QStringLiteral("Токен / placeholder")), form));
    EXPECT_FALSE(shown(textField(form, QStringLiteral("Username")), form));
    pick(choice(form, QStringLiteral("Тип auth")), QStringLiteral("basic"));
    EXPECT_FALSE(shown(textField(form, QStringLiteral("Токен / placeholder")), form));
    AppTextField* password = textField(form, QStringLiteral("Password"));
    ASSERT_TRUE(shown(password, form));
    EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Password);
    type(textField(form, QStringLiteral("Username")), QStringLiteral(" admin "));
    // The spaces around the password are there to show that it is trimmed like the user name: "
    // secret " comes back as "secret".
    type(password, QStringLiteral(" secret "));
    pick(choice(form, QStringLiteral("Тип auth")), QStringLiteral("apiKey"));
    EXPECT_TRUE(shown(choice(form, QStringLiteral("Расположение ключа")), form));
    type(textField(form, QStringLiteral("Имя ключа")), QStringLiteral("  "));
    pick(choice(form, QStringLiteral("Расположение ключа")), QStringLiteral("query"));
    pick(choice(form, QStringLiteral("Тип auth")), QStringLiteral("bearer"));
    // The token has been hidden while basic and apiKey were chosen, and is still there on return.
    EXPECT_EQ(textField(form, QStringLiteral("Токен / placeholder"))->text(), QStringLiteral("{{token}}"));
    type(textField(form, QStringLiteral("Имя header")), QString());
    type(textField(form, QStringLiteral("Схема")), QStringLiteral(" "));
    // Submitting with none means that no field edited above belongs to the chosen type. The blank
    // key name, header name and scheme must still turn into X-API-Key, Authorization and Bearer,
    // and the typed login must still be kept.
    pick(choice(form, QStringLiteral("Тип auth")), QStringLiteral("none"));
    submit(w);
    ASSERT_TRUE(finished(flow));
    ASSERT_TRUE(flow->value);
    const ApiAuthConfig& a = *flow->value;
    EXPECT_EQ(a.type(), QStringLiteral("none"));
    EXPECT_EQ(a.headerName(), QStringLiteral("Authorization"));
    EXPECT_EQ(a.scheme(), QStringLiteral("Bearer"));
    EXPECT_EQ(a.token(), QStringLiteral("{{token}}"));
    EXPECT_EQ(a.username(), QStringLiteral("admin"));
    EXPECT_EQ(a.password(), QStringLiteral("secret"));
    EXPECT_EQ(a.apiKeyName(), QStringLiteral("X-API-Key"));
    EXPECT_EQ(a.apiKeyLocation(), QStringLiteral("query"));
}

// A config may hold a type or key location that the form does not offer. Opening and saving it
// must not replace either one with a listed choice or an empty text.
TEST(AuthDialog, ATypeOutsideTheChoicesShowsNoneAndComesBackUnchanged) {
    OverlayWindow w;
    auto flow = std::make_shared<Flow<ApiAuthConfig>>();
    start(flow,
          openApiDocsAuthDialog(w.host.page(), ApiAuthConfig::defaults().copyWith(
                                                   QStringLiteral("oauth2"), [](ApiAuthConfig::Fields& f) {
                                                       f.apiKeyLocation = QStringLiteral("cookie");
                                                   })));
    AppFormDialog* form = topForm(w);
    // An index of -1 is how QComboBox says that nothing is selected.
    EXPECT_EQ(choice(form, QStringLiteral("Тип auth"))->comboBox()->currentIndex(), -1);
    submit(w);
    ASSERT_TRUE(finished(flow));
    EXPECT_EQ(flow->value->type(), QStringLiteral("oauth2"));
    EXPECT_EQ(flow->value->apiKeyLocation(), QStringLiteral("cookie"));
}

TEST(ContentDialogs, EveryWayToCancelGivesNothing) {
    // The four dialogs share one window and open one after another. The ASSERT after each cancel
    // makes sure the previous dialog has ended before the next one opens, since cancel is given
    // the window and not a particular dialog.
    for (Cancel how : {Cancel::button, Cancel::escape, Cancel::outside}) {
        OverlayWindow w;
        Messages messages;
        auto response = std::make_shared<Flow<ApiResponseDefinition>>();
        start(response, openApiDocsResponseDialog(w.host.page(), sampleResponse()));
        cancel(w, how);
        ASSERT_TRUE(finished(response));
        // Finished without a value is what marks a cancel; a dialog still open would have no value
        // either, hence both checks.
        EXPECT_FALSE(response->value);
        auto json = std::make_shared<Flow<QString>>();
        // The template is already valid and a submit would accept it, so an empty result here can
        // come only from the cancel.
        start(json, openApiDocsJsonTemplateDialog(w.host.page(), QStringLiteral("{}"), messages.function()));
        cancel(w, how);
        ASSERT_TRUE(finished(json));
        EXPECT_FALSE(json->value);
        auto header = std::make_shared<Flow<ApiKeyValueEntry>>();
        start(header, openApiDocsHeaderDialog(w.host.page(), std::nullopt, messages.function()));
        cancel(w, how);
        ASSERT_TRUE(finished(header));
        EXPECT_FALSE(header->value);
        auto auth = std::make_shared<Flow<ApiAuthConfig>>();
        start(auth, openApiDocsAuthDialog(w.host.page(), ApiAuthConfig::defaults()));
        cancel(w, how);
        ASSERT_TRUE(finished(auth));
        EXPECT_FALSE(auth->value);
    }
}

} // namespace
