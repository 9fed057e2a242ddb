// The runner dialog against loopback peers: what it shows while the run goes and after it,
// closing and repeating, copying and saving, and the views of each kind of body.

#include "components/request_runner/code_text_view.h"
#include "components/request_runner/json_tree_box.h"
#include "components/request_runner/request_runner_dialog.h"
#include "components/request_runner/response_body_view.h"
#include "components/request_runner/runner_chips.h"
#include "components/request_runner/runner_parts.h"
#include "platform/http/scripted_http_peer.h"
#include "platform/time/manual_clock.h"
#include "services/request_runner/request_runner_fixture.h"
#include "support/ui/fake_file_dialogs.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"
#include "widgets/app_progress_ring.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>

using namespace velmora;
using namespace velmora::test;

namespace {

ApiRequestDefinition getRequest(const QString& path = QStringLiteral("/items")) {
    return ApiRequestDefinition({.id = QStringLiteral("r"), .name = QStringLiteral("Список"), .path = path});
}

// Builds a complete response. Content-Length tells the client where the body ends without the
// connection being closed. An empty type leaves the Content-Type header out, and extra header
// lines must bring their own CR LF.
QByteArray answer(const QByteArray& status, const QByteArray& type, const QByteArray& body,
                  const QByteArray& extra = {}) {
    return "HTTP/1.1 " + status + "\r\n" +
           (type.isEmpty() ? QByteArray() : "Content-Type: " + type + "\r\n") + extra +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Joins a window, a runner on a manual clock and fake file dialogs. The clock is declared before
// the runner, which keeps a pointer to it, so it is also destroyed after it.
struct RunnerFixture {
    explicit RunnerFixture(RequestRunnerService::Dependencies deps = {}) : runner(withClock(deps, clock)) {}
    ~RunnerFixture() {
        // A dialog left open would keep its flow waiting past the window.
        if (auto* close = window.host.findChild<QAbstractButton*>(QStringLiteral("dialogClose"))) {
            close->click();
            waitUntil([this] { return *closed; });
        }
    }

    RequestRunnerDialog* open(const QString& base, ApiRequestDefinition request = getRequest()) {
        // The dialog's task and the flag are passed as arguments and not captured: arguments live
        // in the coroutine's frame, while captures would die with the temporary lambda at the
        // first suspension. The flag is shared, so the coroutine may set it even after the fixture
        // is gone.
        async::detach(
            [](QCoro::Task<> dialog,
               std::shared_ptr<bool> ended) -> QCoro::Task<> {
                co_await std::move(dialog);
                *ended = true;
            }(openRequestRunner(&window.host, {runner, files, &clock},
                                            {std::move(request), projectWith(base), QString(), {}, {}}),
                                            closed));
        // The dialog opens asynchronously, so its widget is awaited by name. After a timeout null
        // is returned, which callers catch with an assertion or through the guarded pointer.
        EXPECT_TRUE(waitUntil([this] {
            return dynamic_cast<RequestRunnerDialog*>(
                       window.host.findChild<QWidget*>(QStringLiteral("requestRunner"))) != nullptr;
        }));
        return dynamic_cast<RequestRunnerDialog*>(
            window.host.findChild<QWidget*>(QStringLiteral("requestRunner")));
    }
    // The guarded pointer turns null if the dialog is deleted during the wait. That gives false at
    // the end of the 20 seconds instead of a read through a dangling pointer.
    static bool finished(QPointer<RequestRunnerDialog> dialog) {
        return waitUntil([dialog] { return dialog && dialog->controller()->isFinished(); },
                         std::chrono::seconds(20));
    }
    QStringList toasts() {
        QStringList out;
        for (const auto& t : window.host.toasts().toasts()) {
            out << t.message;
        }
        return out;
    }

    // Static because the constructor calls it while the runner is still to be built. It replaces
    // whatever clock the test's dependencies name, so the runner measures with the same clock that
    // the dialog is given.
    static RequestRunnerService::Dependencies withClock(RequestRunnerService::Dependencies deps,
                                                        const Clock& clock) {
        deps.clock = &clock;
        return deps;
    }

    // The time the dialog shows moves only when a test moves it.
    ManualClock clock;
    OverlayWindow window;
    RequestRunnerService runner;
    FakeFileDialogs files;
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);
};

// Joins each stage's label and its detail with a blank, in the order the stages were first seen.
// An empty detail leaves the blank at the end, which is why the expected "Ожидаем ответ " has one.
QStringList labels(const RunnerStages& stages) {
    QStringList out;
    for (RequestStage s : stages.seen) {
        out << requestStageLabel(s) + QLatin1Char(' ') + stages.details.at(s);
    }
    return out;
}

} // namespace

TEST(RequestRunnerDialog, RunsAtOnceAndShowsTheAnswer) {
    // The head goes out at once and the ten bytes of the body are held until the test lets them
    // go. That gives a steady point at which the run is still going and can be looked at.
    ScriptedHttpPeer peer(PeerScript{{{"HTTP/1.1 201 Created\r\nX-Trace: 7\r\nContent-Type: "
                                       "application/json\r\nContent-Length: 10\r\n\r\n",
                                       0},
                                      {"{\"a\": [1]}", PeerScript::kHeld}}});
    RunnerFixture f;
    QPointer<RequestRunnerDialog> dialog = f.open(peer.base(), getRequest(QStringLiteral("/items?x=1#frag")));
    ASSERT_TRUE(dialog);
    // The query stays and the fragment is dropped, since a fragment isn't part of what HTTP sends
    // to the server.
    EXPECT_EQ(dialog->controller()->url(), peer.base() + QStringLiteral("/items?x=1"));
    EXPECT_EQ(f.window.host.findChild<QLabel*>(QStringLiteral("runnerUrl"))->text(),
              dialog->controller()->url());
    // While it runs: the progress view, "Выполняется…" and no repeat.
    ASSERT_TRUE(waitUntil([&] { return dialog->controller()->stages().current == RequestStage::waiting; }));
    EXPECT_EQ(dialog->footerText(), QStringLiteral("Выполняется…"));
    EXPECT_FALSE(dialog->repeatButton()->isEnabled());
    EXPECT_TRUE(dialog->findChild<AppProgressRing*>(QStringLiteral("stageSpinner")));
    EXPECT_FALSE(dialog->copyButton()->isVisibleTo(dialog->footer()));

    // The body comes 300 ms after the head.
    ASSERT_TRUE(waitUntil([&] { return peer.holds(); }));
    // The clock moves while the body is held, after the peer has confirmed the hold and before the
    // release. In another order the run could end with the clock unmoved, and the chip would not
    // show 300 ms.
    f.clock.advance(std::chrono::milliseconds(300));
    peer.release();
    ASSERT_TRUE(RunnerFixture::finished(dialog));
    // A finished run keeps the stages it went through with their details: the host name, the
    // address with the port, and the note that no body was sent.
    EXPECT_EQ(labels(dialog->controller()->stages()),
              QStringList({QStringLiteral("Разрешаем адрес сервера 127.0.0.1"),
                           QStringLiteral("Устанавливаем соединение 127.0.0.1:%1").arg(peer.port()),
                           QStringLiteral("Отправляем данные без тела"), QStringLiteral("Ожидаем ответ ")}));
    EXPECT_EQ(dialog->controller()->stages().times.size(), 4u);
    EXPECT_EQ(dialog->footer()->findChild<InfoChip*>(QStringLiteral("timeChip"))->text(),
              QStringLiteral("300 мс"));
    EXPECT_EQ(dialog->footer()->findChild<InfoChip*>(QStringLiteral("statusChip"))->text(),
              QStringLiteral("201 Created"));
    EXPECT_EQ(dialog->footer()->findChild<InfoChip*>(QStringLiteral("sizeChip"))->text(),
              QStringLiteral("10 Б"));
    EXPECT_TRUE(dialog->footer()
                    ->findChild<InfoChip*>(QStringLiteral("timeChip"))
                    ->text()
                    .endsWith(QStringLiteral(" мс")));
    // The count covers the three headers in the script: the trace, the type and the length.
    auto* headersTab = dialog->findChild<QAbstractButton*>(QStringLiteral("headersTab"));
    EXPECT_EQ(headersTab->text(), QStringLiteral("Заголовки (3)"));
    ASSERT_TRUE(dialog->bodyView());
    EXPECT_EQ(dialog->bodyView()->kind(), ResponseBodyView::Kind::json);
    ASSERT_TRUE(dialog->bodyView()->jsonTree());
    // The body is small, complete JSON, so it is shown as a foldable tree and not as plain code.
    EXPECT_TRUE(dialog->bodyView()->jsonTree()->tree().isTree());
    EXPECT_TRUE(dialog->repeatButton()->isEnabled());
    EXPECT_TRUE(dialog->copyButton()->isVisibleTo(dialog->footer()));

    headersTab->click();
    EXPECT_EQ(dialog->tab(), 1);
    QStringList names;
    for (auto* name : dialog->findChildren<AppLabel*>(QStringLiteral("headerName"))) {
        names << name->text();
    }
    // The names are shown in lower case and sorted, whatever their spelling and order in the
    // response.
    EXPECT_EQ(names, QStringList({"content-length", "content-type", "x-trace"}));

    runTask(dialog->copyBody());
    // The copy holds the body just as it was sent, not the layout the tree gives it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("{\"a\": [1]}"));
    EXPECT_TRUE(f.toasts().contains(QStringLiteral("Ответ скопирован")));
}

TEST(RequestRunnerDialog, AFailedRunShowsItsErrorAndRepeatsFromEmptyStages) {
    ScriptedHttpPeer peer(PeerScript::answer(answer("200 OK", "text/plain", "hello")));
    // The port is read while the peer still listens. Once it has stopped, nothing accepts there,
    // and a connection is refused quickly instead of running into a timeout.
    const quint16 port = peer.port();
    peer.stopListening();
    RunnerFixture f;
    QPointer<RequestRunnerDialog> dialog = f.open(QStringLiteral("http://127.0.0.1:%1").arg(port));
    ASSERT_TRUE(RunnerFixture::finished(dialog));
    ASSERT_TRUE(dialog->controller()->errorText());
    auto* text = dialog->findChild<AppLabel*>(QStringLiteral("errorText"));
    ASSERT_TRUE(text);
    // The panel must repeat the controller's text, and that text must be the plain explanation and
    // not a raw socket error.
    EXPECT_EQ(text->text(), *dialog->controller()->errorText());
    EXPECT_EQ(text->text(), QStringLiteral("Сервер не принимает соединения"));
    EXPECT_EQ(dialog->footerText(), QStringLiteral("Запрос завершился ошибкой"));
    EXPECT_EQ(dialog->controller()->stages().seen.back(), RequestStage::failed);
    EXPECT_TRUE(dialog->repeatButton()->isEnabled());
    // A failed run has no body, so there is nothing to save and the button is hidden, while
    // repeating stays possible.
    EXPECT_FALSE(dialog->saveButton()->isVisibleTo(dialog->footer()));

    // Repeat against a peer that listens again: empty stages, the answer tab, then the answer.
    ScriptedHttpPeer again(PeerScript::answer(answer("200 OK", "text/plain", "hello")));
    dialog->repeatButton()->click();
    // Nothing has run the event loop since the click, so these checks see what the click itself
    // did: the old error and stages must be cleared at once, before the new run makes progress.
    EXPECT_FALSE(dialog->controller()->isFinished());
    EXPECT_FALSE(dialog->controller()->errorText());
    EXPECT_TRUE(dialog->controller()->stages().seen.isEmpty());
    const auto* panel = dialog->findChild<QWidget*>(QStringLiteral("errorPanel"));
    // The panel of the old error may be deleted or merely hidden; either is accepted, as long as
    // it can't be seen.
    EXPECT_TRUE(!panel || panel->isHidden());
    EXPECT_EQ(dialog->tab(), 0);
    ASSERT_TRUE(RunnerFixture::finished(dialog));
}

TEST(RequestRunnerDialog, AServerThatNeverAnswersEndsAtTheDeadline) {
    // This peer accepts the connection but has no response to send, so the run can end only
    // through its deadline.
    ScriptedHttpPeer silent(PeerScript{{}, false, 0});
    RequestRunnerService::Dependencies deps;
    // The shortened limit keeps the test quick, and the same figure has to come back in the error
    // text.
    deps.exchangeTimeout = std::chrono::milliseconds(400);
    RunnerFixture f(deps);
    QPointer<RequestRunnerDialog> dialog = f.open(silent.base());
    // The deadline runs on real time, so on a busy machine it may pass in any stage before the
    // answer: only its end is looked at.
    ASSERT_TRUE(RunnerFixture::finished(dialog));
    EXPECT_EQ(dialog->controller()->errorText(), QStringLiteral("Сервер не ответил за 400 мс"));
    EXPECT_EQ(dialog->controller()->stages().seen.back(), RequestStage::failed);
    EXPECT_EQ(dialog->findChild<AppLabel*>(QStringLiteral("errorText"))->text(),
              QStringLiteral("Сервер не ответил за 400 мс"));
    EXPECT_EQ(dialog->footerText(), QStringLiteral("Запрос завершился ошибкой"));
    EXPECT_TRUE(dialog->repeatButton()->isEnabled());
}

TEST(RequestRunnerDialog, ClosingAbortsTheRun) {
    // The head gives no Content-Length, so by the rules of HTTP the body lasts until the
    // connection closes. The run can't complete by itself before the dialog is closed.
    ScriptedHttpPeer peer(PeerScript{{{"HTTP/1.1 200 OK\r\n\r\n", 0}}, false, -1});
    RunnerFixture f;
    QPointer<RequestRunnerDialog> dialog = f.open(peer.base());
    // Waiting until part of the body has been streamed makes sure the close falls in the middle of
    // an answer, not before the connection is made.
    ASSERT_TRUE(waitUntil([&] { return peer.streamed > 0; }));
    EXPECT_TRUE(dialog->controller()->isRunning());
    f.window.host.findChild<AppIconAction*>(QStringLiteral("dialogClose"))->click();
    ASSERT_TRUE(waitUntil([&] { return *f.closed; }));
    // The peer must see the connection close. A dialog that only vanished would leave the download
    // going behind it.
    EXPECT_TRUE(waitUntil([&] { return peer.closedByClient == 1; }));
    // The guarded pointer is null by now, which shows that closing deletes the dialog and doesn't
    // just hide it.
    EXPECT_FALSE(dialog);
}

TEST(RequestRunnerDialog, SavesTheBodyToTheChosenFile) {
    // The picture is encoded here, so the body is a real PNG that the view can decode and the
    // bytes are at hand to compare with the saved file.
    const QByteArray png = [] {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    ScriptedHttpPeer peer(PeerScript::answer(answer("200 OK", "image/png", png)));
    RunnerFixture f;
    QPointer<RequestRunnerDialog> dialog = f.open(peer.base());
    ASSERT_TRUE(RunnerFixture::finished(dialog));
    EXPECT_EQ(dialog->bodyView()->kind(), ResponseBodyView::Kind::image);
    // The pixmap may be set some time after the run has finished, so it is awaited and not read at
    // once.
    EXPECT_TRUE(waitUntil([&] { return !dialog->bodyView()->image()->pixmap().isNull(); }));
    EXPECT_FALSE(dialog->copyButton()->isVisibleTo(dialog->footer()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.png"));
    f.files.answers = {std::nullopt, path};
    dialog->saveButton()->click(); // cancelled: nothing written
    // The first, cancelled request must be recorded before the second click, so that each click
    // takes its own answer from the list.
    ASSERT_TRUE(waitUntil([&] { return f.files.requests.size() == 1; }));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.toasts().contains(QStringLiteral("Сохранено: ") + path); }));
    // The request has to be for saving and not opening, and the suggested name takes its extension
    // from the response's content type.
    EXPECT_TRUE(f.files.requests[0].save);
    EXPECT_EQ(f.files.requests[0].suggestedName, QStringLiteral("response.png"));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file is compared byte for byte: what is saved is the received body, not a picture
    // encoded again.
    EXPECT_EQ(saved.readAll(), png);
}

TEST(RequestRunnerDialog, EachKindOfBodyInItsView) {
    // The page names an image on the same peer, so a preview that loaded resources would raise the
    // counter below, which must still be zero at the end.
    const QByteArray page = "<html><body><p>Привет</p><img src=\"/pixel.png\"></body></html>";
    // The filler alone reaches the preview limit and the two tags add 13 bytes, so the page is
    // just over it.
    const QByteArray bigPage = "<html>" + QByteArray(ResponseBodyView::kHtmlPreviewLimit, 'x') + "</html>";
    int pixelLoads = 0;
    // One peer serves all the cases and picks its answer by path. Paths not named here, "/bin"
    // among them, get the binary answer.
    ScriptedHttpPeer peer([&](const HttpRequest& request, int) {
        const QByteArray target = request.target;
        if (target == "/pixel.png") {
            ++pixelLoads;
        }
        if (target == "/page") {
            return PeerScript::answer(answer("200 OK", "text/html; charset=utf-8", page));
        }
        if (target == "/big") {
            return PeerScript::answer(answer("200 OK", "text/html", bigPage));
        }
        // A declared HTML type wins over a body that looks like JSON. For text/plain the content
        // decides: the next path is shown as JSON in spite of its leading blank, though its file
        // name still follows the type.
        if (target == "/brace") {
            return PeerScript::answer(answer("200 OK", "text/html", "{\"a\": 1}"));
        }
        if (target == "/plainjson") {
            return PeerScript::answer(answer("200 OK", "text/plain", " [1, 2]"));
        }
        if (target == "/text") {
            return PeerScript::answer(answer("404 Not Found", "", "no such thing"));
        }
        // The length is given explicitly because the data starts with a zero byte, at which a
        // plain C string would end.
        return PeerScript::answer(
            answer("200 OK", "application/octet-stream", QByteArray("\x00\x01\x02", 3)));
    });
    const struct {
        const char* path;
        ResponseBodyView::Kind kind;
        const char* file;
    } cases[] = {
        {"/page", ResponseBodyView::Kind::html, "response.html"},
        {"/big", ResponseBodyView::Kind::html, "response.html"},
        {"/brace", ResponseBodyView::Kind::html, "response.html"},
        {"/plainjson", ResponseBodyView::Kind::json, "response.txt"},
        {"/text", ResponseBodyView::Kind::text, "response.txt"},
        {"/bin", ResponseBodyView::Kind::binary, "response.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh fixture per case closes the dialog before the next one opens, so a search by
        // name can't find the previous one.
        RunnerFixture f;
        QPointer<RequestRunnerDialog> dialog = f.open(peer.base(), getRequest(QString::fromLatin1(c.path)));
        ASSERT_TRUE(RunnerFixture::finished(dialog));
        ResponseBodyView* view = dialog->bodyView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->kind(), c.kind);
        EXPECT_EQ(RequestRunnerDialog::suggestedFileName(*dialog->controller()->result()),
                  QString::fromLatin1(c.file));
        if (c.kind == ResponseBodyView::Kind::html) {
            ASSERT_TRUE(view->codeView());
            // The source text is prepared in the background, so it has to be awaited before its
            // size means anything.
            EXPECT_TRUE(waitUntil([&] { return !view->codeView()->isLoading(); }));
            EXPECT_EQ(view->codeView()->toPlainText().size() > 0, true);
            view->setPreviewShown(true);
            const bool big = QByteArray(c.path) == "/big";
            // Exactly one of the two is there: the notice for the page over the limit, the preview
            // for the others. The big page is refused before a preview is built.
            EXPECT_EQ(view->previewNotice() != nullptr, big);
            EXPECT_EQ(view->preview() != nullptr, !big);
            if (big) {
                EXPECT_EQ(
                    view->previewNotice()->text(),
                    QStringLiteral("HTML больше 300 КБ — предпросмотр отключён. Сохраните ответ файлом или "
                                   "откройте исходный код."));
            } else if (QByteArray(c.path) == "/page") {
                EXPECT_TRUE(view->preview()->toPlainText().contains(QStringLiteral("Привет")));
            }
            view->setPreviewShown(false);
            EXPECT_FALSE(view->previewShown());
        }
        if (c.kind == ResponseBodyView::Kind::text) {
            EXPECT_TRUE(waitUntil(
                [&] { return view->codeView()->toPlainText() == QStringLiteral("no such thing"); }));
            // Text can be copied, even that of a 404, since an error status still has a body to
            // show. The binary case below hides the button.
            EXPECT_TRUE(dialog->copyButton()->isVisibleTo(dialog->footer()));
        }
        if (c.kind == ResponseBodyView::Kind::binary) {
            EXPECT_EQ(view->findChild<AppLabel*>(QStringLiteral("binaryMeta"))->text(),
                      QStringLiteral("application/octet-stream · 3 Б"));
            EXPECT_FALSE(dialog->copyButton()->isVisibleTo(dialog->footer()));
        }
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(pixelLoads, 0); // the preview fetched nothing
}

TEST(RequestRunnerDialog, LongAnswersAreCutAndJsonPastTheTreeLimitIsCode) {
    QByteArray json = "[";
    // The loop goes at least ten bytes past the tree limit, so the body is still over it after the
    // cut below.
    while (json.size() < ResponseBodyView::kJsonTreeLimit + 10) {
        json += "{\"id\": 12345, \"name\": \"item\"},\n";
    }
    json += "{}]";
    ScriptedHttpPeer peer(PeerScript::answer(answer("200 OK", "application/json", json)));
    RequestRunnerService::Dependencies deps;
    // A cap one byte short of the body cuts off just the closing bracket. That is enough to mark
    // the answer as truncated and to leave the JSON incomplete.
    deps.bodyCap = json.size() - 1;
    RunnerFixture f(deps);
    QPointer<RequestRunnerDialog> dialog = f.open(peer.base());
    ASSERT_TRUE(RunnerFixture::finished(dialog));
    EXPECT_TRUE(dialog->controller()->result()->truncated);
    auto* note = dialog->findChild<AppLabel*>(QStringLiteral("truncatedNote"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QStringLiteral("показаны первые 25 МБ"));
    ResponseBodyView* view = dialog->bodyView();
    // The kind stays JSON although the cut text no longer parses; only the way it is shown
    // changes, from a tree to code.
    EXPECT_EQ(view->kind(), ResponseBodyView::Kind::json);
    EXPECT_FALSE(view->jsonTree());
    ASSERT_TRUE(view->codeView());
    ASSERT_TRUE(waitUntil([&] { return !view->codeView()->isLoading(); }));
    // The shown text is everything but the last byte. The lines are short, so no breaks are
    // inserted and it can be compared directly.
    EXPECT_EQ(view->codeView()->toPlainText(), QString::fromUtf8(json.left(json.size() - 1)));
}

TEST(RequestRunnerDialog, ARedirectToAnotherHostKeepsTheFirstPlacesAndTimes) {
    ScriptedHttpPeer target(PeerScript::answer(answer("200 OK", "text/plain", "moved here")));
    ScriptedHttpPeer first(PeerScript::answer(
        answer("302 Found", "", "",
               "Location: " + target.base(QStringLiteral("localhost")).toLatin1() + "/to\r\n")));
    RunnerFixture f;
    QPointer<RequestRunnerDialog> dialog = f.open(first.base());
    ASSERT_TRUE(RunnerFixture::finished(dialog));
    ASSERT_TRUE(dialog->controller()->result());
    // The second lookup and connection add no stages. The list keeps its four in their places,
    // while the details now name the host and port that gave the answer.
    EXPECT_EQ(labels(dialog->controller()->stages()),
              QStringList({QStringLiteral("Разрешаем адрес сервера localhost"),
                           QStringLiteral("Устанавливаем соединение 127.0.0.1:%1").arg(target.port()),
                           QStringLiteral("Отправляем данные без тела"), QStringLiteral("Ожидаем ответ ")}));
    // The dialog's address remains the one that was asked for, not the redirect's target.
    EXPECT_EQ(dialog->controller()->url(), first.base() + QStringLiteral("/items"));
}
