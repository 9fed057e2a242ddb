// The payload dialog: what it shows for each body mode, the files a send will read, the presets
// (save, update, choose, delete) and what it hands back; and the send road through it.

#include "components/request_runner/request_payload_dialog.h"
#include "components/request_runner/request_send_flow.h"
#include "models/api_docs/api_docs_clock.h"
#include "platform/time/manual_clock.h"
#include "services/request_runner/request_runner_fixture.h"
#include "support/ui/fake_file_dialogs.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Callers give path parameters before query parameters, while the fields below follow the order in
// which designated initializers must name them.
ApiRequestDefinition requestWith(const QString& mode, QList<ApiParameterDefinition> path = {},
                                 QList<ApiParameterDefinition> query = {}) {
    return ApiRequestDefinition({.id = QStringLiteral("r"),
                                 .name = QStringLiteral("Создать"),
                                 .method = QStringLiteral("POST"),
                                 .path = QStringLiteral("/users/{id}"),
                                 .bodyMode = mode,
                                 .queryParams = std::move(query),
                                 .pathParams = std::move(path)});
}

// Holds one payload dialog with its window and the flow that receives its result. Tests needing
// several dialogs create several fixtures, so every dialog has its own host to be searched.
struct PayloadFixture {
    // A test that stops early leaves its dialog open. It is closed here and its flow awaited while
    // the window still exists, because members are destroyed only after this body. A flow already
    // done is left alone.
    ~PayloadFixture() {
        if (auto* close = window.host.findChild<QAbstractButton*>(QStringLiteral("dialogClose"));
            close && !flow->done) {
            close->click();
            waitUntil([this] { return flow->done; });
        }
    }
    RequestPayloadDialog* open(ApiRequestDefinition request, QString body = {}) {
        // The file list is taken from the request before the request is moved into the dialog
        // call; afterwards it could no longer be read.
        QList<RequestLocalFile> files = RequestRunnerService::localFilesToRead(request);
        start(flow,
              showRequestPayloadDialog(&window.host, std::move(request), std::move(body), std::move(files)));
        // The dialog is found by object name and then cast, and the wait covers the time until it
        // is built. On a timeout the function still returns, with null, so callers should check
        // before using it.
        EXPECT_TRUE(waitUntil([this] {
            return dynamic_cast<RequestPayloadDialog*>(
                       window.host.findChild<QWidget*>(QStringLiteral("requestPayload"))) != nullptr;
        }));
        return dynamic_cast<RequestPayloadDialog*>(
            window.host.findChild<QWidget*>(QStringLiteral("requestPayload")));
    }
    OverlayWindow window;
    std::shared_ptr<Flow<PayloadDialogResult>> flow = std::make_shared<Flow<PayloadDialogResult>>();
};

// Puts each path next to the description at the same index, which relies on both label lists
// having the same length and order. Only the file name is kept, since the temporary folder differs
// from run to run.
QStringList fileRows(RequestPayloadDialog* dialog) {
    QStringList out;
    const auto paths = dialog->findChildren<AppLabel*>(QStringLiteral("payloadFilePath"));
    const auto metas = dialog->findChildren<AppLabel*>(QStringLiteral("payloadFileMeta"));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        out << QFileInfo(paths[i]->text()).fileName() + QStringLiteral(" | ") + metas[i]->text();
    }
    return out;
}

} // namespace

TEST(RequestPayloadDialog, ListsEveryLocalFileTheSendReads) {
    QTemporaryDir dir;
    // 2048 bytes are exactly two kilobytes, which gives the "2.0 КБ" expected below.
    const QString photo = writeFile(dir, QStringLiteral("photo.png"), QByteArray(2048, 'p'));
    const QString missing = dir.filePath(QStringLiteral("gone.txt"));
    PayloadFixture f;
    // Three file fields cover a file that exists, one that doesn't and one never chosen. The
    // missing file is listed with a warning, while the field with an empty path gets no row.
    ApiRequestDefinition form = requestWith(ApiBodyModes::FormData).copyWith([&](auto& r) {
        r.bodyFields = {fileField("avatar", photo), fileField("notes", missing),
                        fileField("empty", QString())};
    });
    RequestPayloadDialog* dialog = f.open(form, QStringLiteral("name=Ann"));
    ASSERT_TRUE(dialog && dialog->filesSection());
    EXPECT_EQ(fileRows(dialog),
              QStringList({QStringLiteral("photo.png | поле avatar · 2.0 КБ"),
                           QStringLiteral("gone.txt | поле notes · не найден, не будет отправлен")}));
    EXPECT_TRUE(dialog->bodyEditable());
    EXPECT_TRUE(dialog->findChild<AppLabel*>()->parentWidget());
    // Cancelling ends the flow without a value, which is how the caller tells it from sending an
    // empty body.
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.flow->done; }));
    EXPECT_FALSE(f.flow->value);

    PayloadFixture g;
    // With a file as the body there is no text to edit, so the editor is off, but the file is
    // listed like those of a form.
    dialog = g.open(
        requestWith(ApiBodyModes::File, {param("id", "7")}).copyWith([&](auto& r) { r.filePath = photo; }));
    EXPECT_EQ(fileRows(dialog), QStringList({QStringLiteral("photo.png | тело запроса · 2.0 КБ")}));
    EXPECT_FALSE(dialog->bodyEdit()->isEnabled());
    EXPECT_TRUE(dialog->saveButton()->isEnabled()); // a path parameter is there to keep
    EXPECT_EQ(dialog->findChild<AppLabel*>(QStringLiteral("payloadFormat"))->text(),
              QStringLiteral("Формат: Файл"));

    PayloadFixture h;
    dialog = h.open(requestWith(ApiBodyModes::Json));
    // JSON mode reads no local file, so the section is absent altogether instead of being shown
    // empty.
    EXPECT_FALSE(dialog->filesSection());
}

TEST(RequestPayloadDialog, NothingToEditStillSends) {
    PayloadFixture f;
    // With neither a body nor parameters a preset would have nothing to hold, so saving is off.
    // Deleting is hidden because no preset is chosen.
    RequestPayloadDialog* dialog = f.open(requestWith(ApiBodyModes::None));
    EXPECT_FALSE(dialog->bodyEdit()->isEnabled());
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    EXPECT_FALSE(dialog->deleteButton()->isVisibleTo(dialog));
    dialog->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.flow->done; }));
    ASSERT_TRUE(f.flow->value);
    // The result is present and its body is empty: sending without content is still a send, not a
    // cancel.
    EXPECT_EQ(f.flow->value->body, QString());
}

TEST(RequestPayloadDialog, EnterIsALineOfTheBodyAndCtrlEnterSends) {
    struct Case {
        const char* from;
        Qt::Key key;
    };
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so the shortcut
    // has to answer to both. The third case starts from a parameter field, where the focus is
    // outside the body editor.
    for (const Case c :
         {Case{"body", Qt::Key_Return}, Case{"body", Qt::Key_Enter}, Case{"param", Qt::Key_Return}}) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.key));
        PayloadFixture f;
        f.window.host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window.host)); // shortcuts go to the active window
        RequestPayloadDialog* dialog =
            f.open(requestWith(ApiBodyModes::Json, {param("id", "7")}), QStringLiteral("{}"));
        ASSERT_TRUE(dialog);
        // The cast gives both branches a common type, as the body editor and the parameter field
        // are different widget classes.
        QWidget* target = QByteArray(c.from) == "body" ? static_cast<QWidget*>(dialog->bodyEdit())
                                                       : dialog->pathInput(QStringLiteral("id"));
        target->setFocus();
        if (target == dialog->bodyEdit()) {
            // Setting the text leaves the cursor at the start. It is moved to the end so that the
            // new line comes after "{}" and not before it.
            dialog->bodyEdit()->moveCursor(QTextCursor::End);
            QTest::keyClick(target, Qt::Key_Return);
            QCoreApplication::processEvents();
            EXPECT_FALSE(f.flow->done) << "Enter alone is a new line";
            EXPECT_EQ(dialog->bodyEdit()->toPlainText(), QStringLiteral("{}\n"));
        }
        QTest::keyClick(target, c.key, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return f.flow->done; }));
        ASSERT_TRUE(f.flow->value);
        // The path value comes back with the result, so the shortcut goes through the same
        // collecting of fields as the send button.
        EXPECT_EQ(f.flow->value->pathValues.value(QStringLiteral("id")), QStringLiteral("7"));
    }
}

TEST(RequestPayloadDialog, PresetsAreSavedUpdatedChosenAndDeleted) {
    // The preset's id is taken from this clock, so a fixed time makes it predictable: the same
    // digits are expected as the saved id below.
    const ManualClock clock{1700000000000001};
    const ScopedApiDocsClock useClock(clock);
    PayloadFixture f;
    // "id" is given twice with different examples. The two entries share one input, and which
    // example it shows depends on the moment: 2 on opening, 1 after a reset.
    ApiRequestDefinition request =
        requestWith(ApiBodyModes::Json, {param("id", "1"), param("id", "2")}, {param("page", "")});
    RequestPayloadDialog* dialog = f.open(request, QStringLiteral("{}"));
    ASSERT_TRUE(dialog);
    // A name shown twice has one input with the later example.
    EXPECT_EQ(dialog->pathInput(QStringLiteral("id"))->text(), QStringLiteral("2"));
    // A parameter without an example gets a neutral placeholder, one with an example gets
    // "например:" and the first example, even though the field itself holds the second.
    EXPECT_EQ(dialog->queryInput(QStringLiteral("page"))->placeholderText(), QStringLiteral("значение"));
    EXPECT_EQ(dialog->pathInput(QStringLiteral("id"))->placeholderText(), QStringLiteral("например: 1"));
    EXPECT_EQ(dialog->saveButton()->text(), QStringLiteral("Сохранить"));

    DialogTestHook& hook = f.window.host.testHook();
    dialog->pathInput(QStringLiteral("id"))->setText(QStringLiteral("42"));
    dialog->bodyEdit()->setPlainText(QStringLiteral("{\"a\": 1}"));
    // Answers must be queued before the task runs, because savePreset asks for the name and waits
    // for it.
    hook.answerNext(QStringLiteral("  "));
    runTask(dialog->savePreset()); // a blank name saves nothing
    EXPECT_TRUE(dialog->presets().isEmpty());
    // The name is trimmed at both ends before it is stored, and the same trimming is what makes
    // the blank name above count as none.
    hook.answerNext(QStringLiteral(" Тест с id=42 "));
    runTask(dialog->savePreset());
    ASSERT_EQ(dialog->presets().size(), 1);
    // A copy, not a reference: the list is changed by the update and the delete below, while this
    // value is still compared with it.
    const ApiPayloadPreset saved = dialog->presets().front();
    EXPECT_EQ(saved.id(), QStringLiteral("1700000000000001"));
    EXPECT_EQ(saved.name(), QStringLiteral("Тест с id=42"));
    EXPECT_EQ(saved.body(), QStringLiteral("{\"a\": 1}"));
    EXPECT_EQ(saved.pathValues(), OrderedStringMap({{"id", "42"}}));
    // A query value left empty is stored too, so choosing the preset can restore the field as
    // empty.
    EXPECT_EQ(saved.queryValues(), OrderedStringMap({{"page", ""}}));
    // The new preset becomes the chosen one at once. That turns the button from saving to
    // updating, so the next savePreset changes this entry and adds none.
    EXPECT_EQ(dialog->selectedPresetId(), saved.id());
    EXPECT_EQ(dialog->saveButton()->text(), QStringLiteral("Обновить"));
    EXPECT_TRUE(dialog->deleteButton()->isVisibleTo(dialog));

    // Updating keeps the id and the place.
    dialog->queryInput(QStringLiteral("page"))->setText(QStringLiteral("3"));
    hook.answerNext(QStringLiteral("Страница 3"));
    runTask(dialog->savePreset());
    ASSERT_EQ(dialog->presets().size(), 1);
    EXPECT_EQ(dialog->presets().front().id(), saved.id());
    EXPECT_EQ(dialog->presets().front().queryValues(), OrderedStringMap({{"page", "3"}}));
    EXPECT_EQ(dialog->presetBox()->currentText(), QStringLiteral("Страница 3"));

    // "Из документации" discards the edits; the reset takes the first parameter's example.
    dialog->selectPreset(std::nullopt);
    EXPECT_EQ(dialog->bodyEdit()->toPlainText(), QStringLiteral("{}"));
    EXPECT_EQ(dialog->pathInput(QStringLiteral("id"))->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->saveButton()->text(), QStringLiteral("Сохранить"));
    // Choosing the preset again brings back the stored values, including the page number that came
    // with the update.
    dialog->selectPreset(saved.id());
    EXPECT_EQ(dialog->pathInput(QStringLiteral("id"))->text(), QStringLiteral("42"));
    EXPECT_EQ(dialog->queryInput(QStringLiteral("page"))->text(), QStringLiteral("3"));

    // Deleting asks first; "Отмена" keeps the preset.
    hook.answerNext(false);
    runTask(dialog->deletePreset());
    EXPECT_EQ(dialog->presets().size(), 1);
    // This edit belongs to no preset. It is made so that the checks after the deletion can show
    // the fields going back to the documentation's values along with the preset.
    dialog->bodyEdit()->setPlainText(QStringLiteral("edited"));
    hook.answerNext(true);
    runTask(dialog->deletePreset());
    EXPECT_TRUE(dialog->presets().isEmpty());
    EXPECT_FALSE(dialog->selectedPresetId());
    EXPECT_EQ(dialog->bodyEdit()->toPlainText(), QStringLiteral("{}"));
    // The titles record each question in order: the blank name, the first save and the update,
    // then the refused and the confirmed deletion.
    EXPECT_EQ(hook.answered(), QStringList({"Название пресета", "Название пресета", "Название пресета",
                                            "Удалить пресет?", "Удалить пресет?"}));

    dialog->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.flow->done; }));
    ASSERT_TRUE(f.flow->value);
    // The values sent are those of the reset fields. The page parameter is empty, and the path
    // values hold the single "id" in spite of its two entries.
    EXPECT_EQ(f.flow->value->pathValues, OrderedStringMap({{"id", "1"}}));
}

TEST(RequestSendFlow, ChangedPresetsAreStoredBeforeTheRunnerOpens) {
    OverlayWindow window;
    FakeFileDialogs files;
    RequestRunnerService runner;
    QList<ApiRequestDefinition> stored;
    const ApiRequestDefinition request = requestWith(ApiBodyModes::Json);
    const ApiPayloadPreset preset(
        ApiPayloadPreset::Fields{QStringLiteral("1"), QStringLiteral("A"), {}, {}, {}});
    DialogTestHook& hook = window.host.testHook();
    // Runs the whole road from the payload dialog to the runner. The dependency that would store
    // the request only records it, so the list shows whether and with what it was called. The
    // request itself stays unchanged between calls, and each comparison starts from no presets.
    const auto send = [&] {
        SendRequestDependencies deps{runner, files, [&](ApiRequestDefinition r) -> QCoro::Task<> {
                                         stored << r;
                                         co_return;
                                     }};
        runTask(sendRequest(&window.host, deps, projectWith(QStringLiteral("http://127.0.0.1:1")), request));
    };
    hook.dismissNext(); // the payload dialog closed: nothing sent
    send();
    EXPECT_EQ(hook.answered(), QStringList({RequestPayloadDialog::kTitle}));

    // Two dialogs follow each other on this road, so two outcomes are queued: a result for the
    // payload dialog, then a dismissal for the runner.
    hook.answerNext(PayloadDialogResult{QStringLiteral("{}"), {}, {}, {}});
    hook.dismissNext(); // the runner
    send();
    EXPECT_TRUE(stored.isEmpty()); // the same presets: nothing stored
    // The hook's list keeps growing across the calls: one dialog from the dismissed send and two
    // from this one make three, and the last send brings it to five.
    EXPECT_EQ(hook.answered().size(), 3);
    EXPECT_EQ(hook.answered().back(), request.name());

    // The result now holds a preset the request lacks, and that difference is what causes the one
    // call to store.
    hook.answerNext(PayloadDialogResult{QStringLiteral("{}"), {preset}, {}, {}});
    hook.dismissNext();
    send();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.front().payloadPresets().size(), 1);
    EXPECT_EQ(hook.answered().size(), 5);
}

TEST(RequestSendFlow, BodyModeSwitchAsksOnlyWhenContentIsCleared) {
    OverlayWindow window;
    DialogTestHook& hook = window.host.testHook();
    // The request has one form field, the content that a switch of mode can either carry over or
    // lose.
    const ApiRequestDefinition withFields = requestWith(ApiBodyModes::FormData).copyWith([](auto& r) {
        r.bodyFields = {ApiBodyFieldDefinition({.name = QStringLiteral("a")})};
    });
    // Choosing the current mode changes nothing and gives no request. No answer is queued here or
    // for the next call, as neither may ask.
    EXPECT_EQ(runTask(chooseBodyMode(&window.host, withFields, ApiBodyModes::FormData)), std::nullopt);
    // Both form modes share the same field list, so the field survives the switch without a
    // question.
    EXPECT_EQ(
        runTask(chooseBodyMode(&window.host, withFields, ApiBodyModes::UrlEncoded))->bodyFields().size(), 1);
    // JSON can't hold form fields, so this switch would clear them and has to ask. Refusing gives
    // the same empty result as choosing the current mode.
    hook.answerNext(false);
    EXPECT_EQ(runTask(chooseBodyMode(&window.host, withFields, ApiBodyModes::Json)), std::nullopt);
    hook.answerNext(true);
    const auto switched = runTask(chooseBodyMode(&window.host, withFields, ApiBodyModes::Json));
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->bodyMode(), ApiBodyModes::Json);
    EXPECT_TRUE(switched->bodyFields().isEmpty());
    // Exactly two questions, both from the switches to JSON, confirm that the first two calls
    // asked nothing.
    EXPECT_EQ(hook.answered(), QStringList({"Сменить формат тела?", "Сменить формат тела?"}));
}
