// The builder's body and sending actions driven through the request view: the body-mode switch
// and its question, the JSON template, the GraphQL texts, the file of a file body, and the road of
// a test call to a loopback peer (payload dialog, stored presets, runner dialog).

#include "components/request_runner/request_body_editing.h"
#include "components/request_runner/request_payload_dialog.h"
#include "components/request_runner/request_runner_dialog.h"
#include "platform/http/scripted_http_peer.h"
#include "screens/api_docs/api_docs_builder_screen.h"
#include "screens/api_docs/api_docs_request_actions.h"
#include "services/api_docs/api_docs_projects_writer.h"
#include "services/request_runner/request_runner_service.h"
#include "support/storage_fixture.h"
#include "support/ui/fake_file_dialogs.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_icon_action.h"
#include "widgets/modal_layer.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>

using namespace velmora;
using namespace velmora::test;

namespace {

// Opens the only request of one stored project in a real builder screen, presses its body and send
// controls, and compares what the controller holds with what the view shows. A test usually puts
// its own request in place with store(), acts through click() or chooseBodyMode(), and reads the
// result through stored(). Dialogs are either answered ahead through the host's test hook or found
// in the host and operated by hand. The view redraws after the stored request changes, so settle()
// or a wait has to come between an action and a look at its widgets. Sent requests go to a
// scripted peer that counts connections.
ApiBodyFieldDefinition field(const char* name) {
    return ApiBodyFieldDefinition({.id = QString::fromUtf8(name), .name = QString::fromUtf8(name)});
}

// Every request made here has the id "r", the same as the one SetUp() opens, so store() changes
// the content of the open request and not its identity. Fields not named keep their defaults.
ApiRequestDefinition bodyRequest(const QString& mode, QList<ApiBodyFieldDefinition> fields = {},
                                 const QString& jsonTemplate = {}) {
    return ApiRequestDefinition({.id = QStringLiteral("r"),
                                 .group = QStringLiteral("G"),
                                 .name = QStringLiteral("Создать"),
                                 .method = QStringLiteral("POST"),
                                 .path = QStringLiteral("/items"),
                                 .bodyMode = mode,
                                 .bodyFields = std::move(fields),
                                 .requestBody = jsonTemplate});
}

class RequestActionsTest : public StorageTest {
protected:
    // The peer is ready before SetUp() asks for its address. It answers with a complete response
    // whose Content-Length of 2 matches the body "ok", so the client knows where the response
    // ends.
    RequestActionsTest()
        : peer(PeerScript::answer(
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok")) {}

    void SetUp() override {
        StorageTest::SetUp();
        writer = std::make_unique<ApiDocsProjectsWriter>(
            ApiDocsProjectsWriter::Dependencies{storage, std::chrono::milliseconds(0)});
        // The base URL is the peer's own address, so a request sent by a test ends up there and
        // shows in its connection count.
        const ApiDocumentationProject project({.id = QStringLiteral("p"),
                                               .name = QStringLiteral("Shop"),
                                               .baseUrl = peer.base(),
                                               .collections = {QStringLiteral("G")},
                                               .requests = {bodyRequest(ApiBodyModes::FormData)}});
        runTask(storage->saveApiDocumentationProjects({project}));
        window = std::make_unique<OverlayWindow>(QSize(1400, 900));
        ApiDocsBuilderScreen::Dependencies deps;
        deps.controller.repository = {storage, writer.get()};
        screen = new ApiDocsBuilderScreen(std::move(deps));
        ApiDocsBuilderActions actions;
        // Both action objects take the screen's pointer, so they are made after the screen and
        // installed before it becomes the page.
        actions.body = std::make_shared<ApiDocsBodyActions>(screen);
        actions.sending = std::make_shared<ApiDocsSendActions>(screen, runner, files);
        screen->setActions(std::move(actions));
        window->host.setPage(screen);
        ASSERT_TRUE(waitUntil([&] { return !controller()->isLoading(); }));
        // The order matters: the group is looked up in the selected project and the request in the
        // selected group. With an empty group value(0) would yield a default request, which the
        // assertion after it is there to catch.
        controller()->selectProject(0);
        controller()->selectGroup(QStringLiteral("G"));
        controller()->openRequest(controller()->requestsInSelectedGroup().value(0));
        ASSERT_TRUE(controller()->selectedRequest());
        settle();
    }
    void TearDown() override {
        // A dialog left open would keep its flow waiting past the window.
        while (auto* close = window->host.findChild<QAbstractButton*>(QStringLiteral("dialogClose"))) {
            close->click();
            settle();
        }
        // The screen's controller was given the writer as a raw pointer, so the window goes first,
        // then the writer is flushed, and only then destroyed.
        window.reset();
        // The last change is still being written.
        runTask(writer->flush());
        writer.reset();
        StorageTest::TearDown();
    }

    ApiDocsBuilderController* controller() const { return screen->controller(); }
    // A copy of what the controller holds, not of what is on disk. It dereferences the selection,
    // so a request has to be selected.
    ApiRequestDefinition stored() const { return *controller()->selectedRequest(); }
    // Changes the open request through the controller and lets the view redraw, so the widgets a
    // test looks up next belong to the new content.
    void store(const ApiRequestDefinition& request) {
        runTask(controller()->updateSelectedRequest(request));
        settle();
    }
    static void settle() { processPendingEvents(); }
    // Gives the first visible match in the current workspace, or null. Hidden widgets are passed
    // over, since a control may exist for a mode that isn't shown. Without a name a null string is
    // searched for, which matches any object name.
    template <typename T> T* shown(const char* name = nullptr) const {
        QWidget* workspace = screen->workspace()->widget();
        for (T* w : workspace->findChildren<T*>(name ? QString::fromLatin1(name) : QString())) {
            if (w->isVisibleTo(workspace)) {
                return w;
            }
        }
        return nullptr;
    }
    // Takes the first visible button with exactly this text; where two share a caption, as in the
    // GraphQL test, the caller has to collect them itself.
    QPushButton* button(const QString& text) const {
        QWidget* workspace = screen->workspace()->widget();
        for (QPushButton* b : workspace->findChildren<QPushButton*>()) {
            if (b->isVisibleTo(workspace) && b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
    // Accepts the result of a lookup directly, as null is reported here. The enabled check matters
    // because click() on a disabled button does nothing and says nothing. A failure ends only this
    // helper, not the test.
    void click(QAbstractButton* b) {
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isEnabled());
        b->click();
        settle();
    }
    // As the user picks an entry of the drop-down.
    void chooseBodyMode(const QString& mode) {
        QComboBox* picker = shown<QComboBox>("bodyModePicker");
        ASSERT_TRUE(picker);
        const int index = picker->findData(mode);
        ASSERT_GE(index, 0);
        picker->setCurrentIndex(index);
        // Qt emits activated only when the user picks an entry, not for setCurrentIndex(), so the
        // signal is sent by hand.
        emit picker->activated(index);
        settle();
    }
    QString pickerMode() const { return shown<QComboBox>("bodyModePicker")->currentData().toString(); }
    // Waits for the dialog to appear, as it may open some turns after the click. The search goes
    // by object name and the cast comes after it, so a widget of another type under that name
    // counts as not found and the result is null.
    template <typename T> T* dialog(const char* name) const {
        T* found = nullptr;
        waitUntil([&] {
            found = dynamic_cast<T*>(window->host.findChild<QWidget*>(QString::fromLatin1(name)));
            return found != nullptr;
        });
        return found;
    }
    // Waits until the widget has left the host's tree; a dialog that is merely hidden still counts
    // as open.
    bool closed(const char* name) const {
        return waitUntil([&] { return !window->host.findChild<QWidget*>(QString::fromLatin1(name)); });
    }
    QStringList toasts() const {
        QStringList out;
        for (const auto& t : window->host.toasts().toasts()) {
            out << t.message;
        }
        return out;
    }

    ScriptedHttpPeer peer;
    RequestRunnerService runner;
    // Hides the files member inherited from StorageTest, so in this fixture the name means the
    // fake dialogs and not the storage's file access.
    FakeFileDialogs files;
    std::unique_ptr<ApiDocsProjectsWriter> writer;
    std::unique_ptr<OverlayWindow> window;
    // Owned through the host once it is the page; it must not be used after a test sets another
    // page.
    ApiDocsBuilderScreen* screen = nullptr;
};

// A question is asked only when the switch would lose something: filled fields or a non-blank
// template. Form-data to url-encoded keeps its two fields, form-data to JSON asks and drops them
// from 2 to 0, and a template of two spaces counts as empty and passes unasked.
TEST_F(RequestActionsTest, BodyModeSwitchKeepsOrClearsAfterTheQuestion) {
    enum class Answer { none, proceed, cancel };
    const QList<ApiBodyFieldDefinition> two{field("a"), field("b")};
    const struct {
        const char* name;
        ApiRequestDefinition from;
        QString to;
        Answer answer;
        QString message; // the question's text, when one is asked
        QString mode;    // stored after it
        int fields;
        QString jsonTemplate;
    } cases[] = {
        {"form fields go along to url-encoded",
         bodyRequest(ApiBodyModes::FormData, two),
         ApiBodyModes::UrlEncoded,
         Answer::none,
         {},
         ApiBodyModes::UrlEncoded,
         2,
         {}},
        {"form fields cleared for json",
         bodyRequest(ApiBodyModes::FormData, two),
         ApiBodyModes::Json,
         Answer::proceed,
         QStringLiteral("Текущие поля form-data будут очищены. JSON-описание нужно будет задать заново."),
         ApiBodyModes::Json,
         0,
         {}},
        {"cancel keeps the form fields",
         bodyRequest(ApiBodyModes::FormData, two),
         ApiBodyModes::Json,
         Answer::cancel,
         QStringLiteral("Текущие поля form-data будут очищены. JSON-описание нужно будет задать заново."),
         ApiBodyModes::FormData,
         2,
         {}},
        {"cancel keeps a json template", bodyRequest(ApiBodyModes::Json, {}, QStringLiteral("{\"a\": 1}")),
         ApiBodyModes::GraphQl, Answer::cancel,
         QStringLiteral(
             "Текущий JSON body будет очищен. Поля для режима \"GraphQL\" нужно будет заполнить заново."),
         ApiBodyModes::Json, 0, QStringLiteral("{\"a\": 1}")},
        {"a blank json template asks nothing",
         bodyRequest(ApiBodyModes::Json, {}, QStringLiteral("  ")),
         ApiBodyModes::File,
         Answer::none,
         {},
         ApiBodyModes::File,
         0,
         QStringLiteral("  ")},
        {"fields kept while the body is off",
         bodyRequest(ApiBodyModes::FormData, two),
         ApiBodyModes::None,
         Answer::none,
         {},
         ApiBodyModes::None,
         2,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own request, so the outcome of the one before has no
        // influence.
        store(c.from);
        chooseBodyMode(c.to);
        if (c.answer != Answer::none) {
            QWidget* question = dialog<QWidget>("confirmDialog");
            ASSERT_TRUE(question);
            EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(), c.message);
            // Until it is answered the picker shows what is stored.
            EXPECT_EQ(pickerMode(), c.from.bodyMode());
            click(question->findChild<QAbstractButton*>(
                QString::fromLatin1(c.answer == Answer::proceed ? "confirmAccept" : "confirmCancel")));
            ASSERT_TRUE(closed("confirmDialog"));
            settle();
        } else {
            // chooseBodyMode() has already processed the pending events, so a question would be on
            // screen by now.
            EXPECT_FALSE(window->host.findChild<QWidget*>(QStringLiteral("confirmDialog")));
        }
        EXPECT_EQ(stored().bodyMode(), c.mode);
        EXPECT_EQ(stored().bodyFields().size(), c.fields);
        EXPECT_EQ(stored().requestBody(), c.jsonTemplate);
        // After a cancel the picker has to be back on the old mode, although the user had chosen
        // another entry.
        EXPECT_EQ(pickerMode(), c.mode);
    }
    // Back in a form mode the kept fields are listed again.
    chooseBodyMode(ApiBodyModes::FormData);
    EXPECT_EQ(stored().bodyFields().size(), 2);
    EXPECT_EQ(shown<QWidget>("apiDocsFieldTile") != nullptr, true);
}

TEST_F(RequestActionsTest, TheJsonTemplateReplacesHandMadeFields) {
    store(bodyRequest(ApiBodyModes::Json, {field("x"), field("y"), field("z")}));
    // The hook has to be set before the click, because the prompt takes its answer as it opens. A
    // dismissed prompt must leave the three fields as they were.
    window->host.testHook().dismissNext();
    click(button(QStringLiteral("Указать JSON")));
    EXPECT_EQ(stored().bodyFields().size(), 3);

    // Two top-level keys become two fields that replace x, y and z; the nested object becomes the
    // one child of user. The template itself is stored reformatted with an indent of two spaces.
    window->host.testHook().answerNext(QStringLiteral("{\"id\": 1, \"user\": {\"name\": \"Ann\"}}"));
    click(button(QStringLiteral("Указать JSON")));
    ASSERT_TRUE(waitUntil([&] { return stored().bodyFields().size() == 2; }));
    EXPECT_EQ(stored().bodyFields()[0].name(), QStringLiteral("id"));
    EXPECT_EQ(stored().bodyFields()[1].name(), QStringLiteral("user"));
    EXPECT_EQ(stored().bodyFields()[1].children().size(), 1);
    EXPECT_EQ(stored().requestBody(),
              QStringLiteral("{\n  \"id\": 1,\n  \"user\": {\n    \"name\": \"Ann\"\n  }\n}"));
    // The view redraws from the stored request on the next turn.
    EXPECT_TRUE(waitUntil([&] { return button(QStringLiteral("Обновить JSON")) != nullptr; }));
    // The dismissed prompt is listed as well, so the same title appears twice.
    EXPECT_EQ(window->host.testHook().answered(), QStringList({"JSON шаблон body", "JSON шаблон body"}));
}

TEST_F(RequestActionsTest, GraphqlTextsAreEditedInTheirDialog) {
    // The query is left empty and the variables are filled, so both states of the view show at
    // once: a placeholder with a button to fill in, and a text with a button to change it.
    store(bodyRequest(ApiBodyModes::GraphQl).copyWith([](auto& r) {
        r.graphqlVariables = QStringLiteral("{}");
    }));
    // The labels hold HTML, so the text is converted to plain before it is compared. Only visible
    // labels count, in the order query, variables.
    const auto values = [&] {
        QStringList out;
        for (QLabel* l :
             screen->workspace()->widget()->findChildren<QLabel*>(QStringLiteral("graphqlValue"))) {
            if (l->isVisibleTo(screen->workspace()->widget())) {
                out << QTextDocumentFragment::fromHtml(l->text()).toPlainText();
            }
        }
        return out;
    };
    EXPECT_EQ(values(), QStringList({QStringLiteral("query { ... }"), QStringLiteral("{}")}));
    ASSERT_TRUE(button(QStringLiteral("Заполнить")));
    ASSERT_TRUE(button(QStringLiteral("Изменить")));

    window->host.testHook().answerNext(QStringLiteral("query { me }"));
    click(button(QStringLiteral("Заполнить")));
    ASSERT_TRUE(waitUntil([&] { return stored().graphqlQuery() == QStringLiteral("query { me }"); }));
    settle();
    EXPECT_EQ(values().value(0), QStringLiteral("query { me }"));

    // Variables that are not JSON keep the dialog open; an empty text clears them.
    QList<QPushButton*> edits;
    // With the query filled both buttons carry the same caption and button() would find only the
    // first. The second belongs to the variables, which the "{}" in the opened editor confirms.
    for (QPushButton* b : screen->workspace()->widget()->findChildren<QPushButton*>()) {
        if (b->isVisibleTo(screen->workspace()->widget()) && b->text() == QStringLiteral("Изменить")) {
            edits << b;
        }
    }
    ASSERT_EQ(edits.size(), 2);
    click(edits[1]);
    // No answer was given to the hook this time, so the real form opens and its validation can be
    // tried.
    ASSERT_TRUE(waitUntil([&] { return window->host.findChild<AppFormDialog*>() != nullptr; }));
    AppFormDialog* form = window->host.findChild<AppFormDialog*>();
    QPlainTextEdit* edit = form->fields().front()->plainEdit();
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("{}"));
    // The closing brace is missing, so the text isn't JSON and the stored "{}" has to stay.
    edit->setPlainText(QStringLiteral("{\"id\": 1"));
    form->submitButton()->click();
    ASSERT_TRUE(waitUntil(
        [&] { return toasts().contains(QStringLiteral("Корректный JSON переменных обязательно")); }));
    settle();
    EXPECT_TRUE(window->host.findChild<AppFormDialog*>());
    EXPECT_EQ(stored().graphqlVariables(), QStringLiteral("{}"));
    // Blank text is accepted although it isn't JSON, and is stored as an empty string, which
    // brings the hint back into the view.
    edit->setPlainText(QStringLiteral("  "));
    form->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return stored().graphqlVariables().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !window->host.findChild<AppFormDialog*>(); }));
    settle();
    EXPECT_EQ(values().value(1), kGraphqlVariablesHint);
}

TEST_F(RequestActionsTest, TheFileIsPickedAndCleared) {
    store(bodyRequest(ApiBodyModes::File));
    EXPECT_TRUE(shown<QLabel>("fileBodyPath"));
    EXPECT_EQ(shown<QLabel>("fileBodyPath")->text(), QStringLiteral("Файл не выбран"));
    EXPECT_FALSE(shown<AppIconAction>("clearBodyFile"));

    // The first dialog is cancelled and the second returns a path.
    files.answers = {std::nullopt, QStringLiteral("/data/body.bin")};
    click(button(QStringLiteral("Выбрать файл")));
    // A cancelled dialog changes nothing that could be waited for, so the shrinking queue, from 2
    // answers to 1, shows that it has been and gone.
    ASSERT_TRUE(waitUntil([&] { return files.answers.size() == 1; }));
    settle();
    EXPECT_EQ(stored().filePath(), QString());
    click(button(QStringLiteral("Выбрать файл")));
    ASSERT_TRUE(waitUntil([&] { return !stored().filePath().isEmpty(); }));
    settle();
    EXPECT_EQ(stored().filePath(), QStringLiteral("/data/body.bin"));
    // A body may be a file of any type, so the dialog is opened without filters.
    EXPECT_TRUE(files.requests.back().filters.empty());
    EXPECT_EQ(shown<QLabel>("fileBodyPath")->text(), QStringLiteral("/data/body.bin"));
    EXPECT_TRUE(button(QStringLiteral("Заменить")));

    // The path survives a trip through another mode.
    chooseBodyMode(ApiBodyModes::None);
    chooseBodyMode(ApiBodyModes::File);
    EXPECT_EQ(stored().filePath(), QStringLiteral("/data/body.bin"));

    AppIconAction* clear = shown<AppIconAction>("clearBodyFile");
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->toolTip(), QStringLiteral("Очистить файл"));
    click(clear);
    EXPECT_EQ(stored().filePath(), QString());
    EXPECT_TRUE(button(QStringLiteral("Выбрать файл")));
}

TEST_F(RequestActionsTest, SendingStoresChangedPresetsBeforeTheRunnerOpens) {
    const ApiPayloadPreset preset(
        ApiPayloadPreset::Fields{QStringLiteral("1"), QStringLiteral("A"), {}, {}, {}});
    store(bodyRequest(ApiBodyModes::None).copyWith([&](auto& r) {
        r.method = QStringLiteral("GET");
        r.payloadPresets = {preset};
    }));
    // Created after store(), so the change made by the setup isn't counted.
    QSignalSpy changes(controller(), &ApiDocsBuilderController::changed);

    // The payload dialog closed by a click outside it: nothing is sent.
    click(shown<QPushButton>("sendRequestButton"));
    ASSERT_TRUE(dialog<RequestPayloadDialog>("requestPayload"));
    auto* layer = window->host.findChild<ModalLayer*>();
    ASSERT_TRUE(layer);
    // A point near the layer's corner lies outside the dialog's card, so this counts as a click
    // beside it.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(closed("requestPayload"));
    settle();
    EXPECT_FALSE(window->host.findChild<QWidget*>(QStringLiteral("requestRunner")));
    EXPECT_EQ(peer.connections, 0);

    // Sent unchanged: nothing stored, the runner runs.
    click(shown<QPushButton>("sendRequestButton"));
    RequestPayloadDialog* payload = dialog<RequestPayloadDialog>("requestPayload");
    ASSERT_TRUE(payload);
    click(payload->sendButton());
    RequestRunnerDialog* run = dialog<RequestRunnerDialog>("requestRunner");
    ASSERT_TRUE(run);
    // A real exchange over a socket runs here, so the wait is given 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return run->controller()->isFinished(); }, std::chrono::seconds(20)));
    EXPECT_EQ(peer.connections, 1);
    // Sending with untouched presets must not write the request again, so the controller reports
    // no change at all.
    EXPECT_EQ(changes.size(), 0);
    click(window->host.findChild<QAbstractButton*>(QStringLiteral("dialogClose")));
    ASSERT_TRUE(closed("requestRunner"));

    // A renamed preset is in the stored request when the runner opens.
    click(shown<QPushButton>("sendRequestButton"));
    payload = dialog<RequestPayloadDialog>("requestPayload");
    ASSERT_TRUE(payload);
    payload->selectPreset(preset.id());
    // The answer is for the name prompt that savePreset() opens.
    window->host.testHook().answerNext(QStringLiteral("B"));
    runTask(payload->savePreset());
    // The new name lives only in the dialog until sending; closing it now would leave "A" stored.
    EXPECT_EQ(stored().payloadPresets().front().name(), QStringLiteral("A"));
    click(payload->sendButton());
    // Once the runner is found the presets must already be stored, so they are checked without a
    // further wait. This runner stays open and is closed by TearDown().
    ASSERT_TRUE(dialog<RequestRunnerDialog>("requestRunner"));
    ASSERT_EQ(stored().payloadPresets().size(), 1);
    EXPECT_EQ(stored().payloadPresets().front().id(), preset.id());
    EXPECT_EQ(stored().payloadPresets().front().name(), QStringLiteral("B"));
    EXPECT_GE(changes.size(), 1);
    // Asked of the storage and not the controller, and without flushing the writer, so the save
    // must have been completed by now.
    const auto saved = runTask(storage->getApiDocumentationProjects());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.front().requests().front().payloadPresets().front().name(), QStringLiteral("B"));
}

TEST_F(RequestActionsTest, LeavingTheSectionStopsTheRoad) {
    click(shown<QPushButton>("sendRequestButton"));
    // Replacing the page may delete the dialog, so it is held by a pointer that turns null in that
    // case.
    QPointer<RequestPayloadDialog> payload = dialog<RequestPayloadDialog>("requestPayload");
    ASSERT_TRUE(payload);
    // From here on screen may be gone, so neither the rest of the test nor TearDown() uses it.
    window->host.setPage(new QWidget());
    settle();
    // Either outcome is accepted: the dialog went with its page, or it is still there and pressing
    // send must lead nowhere.
    if (payload) {
        click(payload->sendButton());
    }
    settle();
    EXPECT_FALSE(window->host.findChild<QWidget*>(QStringLiteral("requestRunner")));
    EXPECT_EQ(peer.connections, 0);
}

} // namespace
