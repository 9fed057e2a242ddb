/*
 * Builds the documentation builder over a temporary data directory and walks it to a named scene.
 * buildBuilder connects the screen to the storage and writer of the shared world and gives it its
 * action objects. showBuilderScene waits for the controller to finish loading, then selects a
 * project, a collection and a request in that order, and returns at the level the scene asks for.
 * Opening the menu, scrolling and sending run from single-shot timers bound to the screen, so they
 * are dropped if it is destroyed first.
 */
#include "gallery_builder.h"

#include "gallery_runner.h"

#include "components/api_docs/api_docs_item_list.h"
#include "components/request_runner/request_payload_dialog.h"
#include "platform/async/async.h"
#include "platform/stores/memory_secure_store.h"
#include "platform/stores/preferences.h"
#include "screens/api_docs/api_docs_builder_screen.h"
#include "screens/api_docs/api_docs_entity_actions.h"
#include "screens/api_docs/api_docs_io_actions.h"
#include "screens/api_docs/api_docs_request_actions.h"
#include "screens/api_docs/api_docs_request_part_actions.h"
#include "services/api_docs/api_docs_projects_writer.h"
#include "services/core_services.h"
#include "widgets/app_action_menu.h"

#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace velmora::gallery {

namespace {

// Lives for the whole gallery run.
struct BuilderWorld {
    // The order of the members is the order of construction. core needs the directory's path and
    // the store's address, storage refers into core, and writer takes the address of storage, so
    // none of them can move above what it uses.
    QTemporaryDir dir;
    MemorySecureStore store;
    MemoryPreferences prefs;
    CoreServices core{{.dataDirectory = dir.path(), .secureStore = &store}};
    StorageService& storage = core.storage;
    ApiDocsProjectsWriter writer{{&storage}};
    BuilderWorld() {
        storage.initWith(&prefs);
        // The fixture is opened read-only and its content is written under the projects file's
        // name, so scenes that edit or delete work on the copy. If it cannot be opened, no
        // projects file is written.
        QFile fixture(QStringLiteral(VELMORA_FIXTURES_DIR "/api_docs/builder_every_entry.json"));
        if (fixture.open(QIODevice::ReadOnly)) {
            core.files.writeUtf8Now(QString::fromLatin1(ApiDocsProjectsFile::kFileName), fixture.readAll());
        }
    }
};

// Created on the first call and never deleted, so screens may keep pointers to its storage and
// writer for as long as they live.
BuilderWorld& world() {
    static auto* w = new BuilderWorld;
    return *w;
}

// The request's body as the scene names it: builder-body-json, -graphql, -graphql-filled, -file,
// -file-chosen.
ApiRequestDefinition withSceneBody(const ApiRequestDefinition& request, const QString& scene) {
    // "builder-body-graphql-filled" leaves "graphql-filled": the start of the rest picks the body
    // mode and its end decides about sample content. A rest that matches no branch gives an
    // unchanged copy.
    const QString body = scene.mid(QStringLiteral("builder-body-").size());
    return request.copyWith([&](auto& f) {
        if (body == QLatin1String("json")) {
            f.bodyMode = ApiBodyModes::Json;
        } else if (body.startsWith(QLatin1String("graphql"))) {
            f.bodyMode = ApiBodyModes::GraphQl;
            const bool filled = body.endsWith(QLatin1String("filled"));
            f.graphqlQuery = filled ? QStringLiteral("query User($id: ID!) {\n  user(id: $id) {\n    id\n    "
                                                     "name\n    email\n  }\n}")
                                    : QString();
            f.graphqlVariables = filled ? QStringLiteral("{\n  \"id\": 42\n}") : QString();
        } else if (body.startsWith(QLatin1String("file"))) {
            f.bodyMode = ApiBodyModes::File;
            f.filePath = body.endsWith(QLatin1String("chosen"))
                             ? QStringLiteral("/home/anna/Documents/exports/2026/december/quarterly-report-"
                                              "final-version-with-appendices-and-signed-scans.pdf")
                             : QString();
        }
    });
}

// Brings the body section to the top of the workspace.
void scrollToBody(ApiDocsBuilderScreen* screen) {
    // The delay gives the layout time to follow a change of body mode, since the picker's position
    // is only right after that.
    QTimer::singleShot(200, screen, [screen] {
        QWidget* picker =
            screen->workspace()->widget()->findChild<QComboBox*>(QStringLiteral("bodyModePicker"));
        if (picker) {
            // Measured against the scrolled content and not the viewport, so the result does not
            // depend on the current scroll position. A picker at 900 scrolls to 760, which keeps
            // 140 pixels of content above it; the scroll bar limits values outside its range.
            const int top = picker->mapTo(screen->workspace()->widget(), QPoint(0, 0)).y();
            screen->workspace()->verticalScrollBar()->setValue(top - 140);
        }
    });
}

// The send road: "Отправить", then in the payload dialog its send button for builder-send-runner.
void startSend(ApiDocsBuilderScreen* screen, bool run) {
    // The button is looked up below the screen but the dialog below the whole window, because the
    // dialog need not be a child of the screen. If either is not found, the remaining steps are
    // skipped.
    QTimer::singleShot(100, screen, [screen, run] {
        if (auto* send = screen->findChild<QPushButton*>(QStringLiteral("sendRequestButton"))) {
            send->click();
        }
        // The payload dialog is there as soon as the click returns.
        auto* payload = dynamic_cast<RequestPayloadDialog*>(
            screen->window()->findChild<QWidget*>(QStringLiteral("requestPayload")));
        if (run && payload) {
            payload->sendButton()->click();
        }
    });
}

} // namespace

// The screen comes first because the action objects take a pointer to it, and setActions hands
// them over once all five exist. The widget is returned without a parent, so the caller has to
// take ownership.
QWidget* buildBuilder() {
    ApiDocsBuilderScreen::Dependencies deps;
    deps.controller.repository = {&world().storage, &world().writer};
    auto* screen = new ApiDocsBuilderScreen(std::move(deps));
    ApiDocsBuilderActions actions;
    actions.entities = std::make_shared<ApiDocsEntityActions>(ApiDocsEntityActionContext{screen});
    actions.parts = std::make_shared<ApiDocsRequestPartActions>(ApiDocsEntityActionContext{screen});
    actions.body = std::make_shared<ApiDocsBodyActions>(screen);
    actions.sending = std::make_shared<ApiDocsSendActions>(screen, galleryRunner(), galleryFileDialogs());
    actions.exchange = std::make_shared<ApiDocsExchangeActions>(screen, galleryFileDialogs());
    screen->setActions(std::move(actions));
    screen->setCloudProjectIds({QStringLiteral("shop")});
    return screen;
}

// Does nothing when the host holds no builder screen.
void showBuilderScene(QWidget* host, const QString& scene) {
    auto* screen = host->findChild<ApiDocsBuilderScreen*>();
    if (!screen) {
        return;
    }
    ApiDocsBuilderController* c = screen->controller();
    // Tries again every 50 ms with the same arguments until loading ends, as there is no project
    // to select before that. The host is the timer's context, so its destruction ends the retries.
    if (c->isLoading()) {
        QTimer::singleShot(50, host, [host, scene] { showBuilderScene(host, scene); });
        return;
    }
    if (scene == QLatin1String("builder")) {
        return;
    }
    if (scene == QLatin1String("builder-drawer")) {
        screen->openDrawer();
    }
    // The scenes from here on work inside the first project, so the fixture must hold one. The
    // drawer scene also comes through here and stops only after the selection.
    c->selectProject(0);
    if (scene == QLatin1String("builder-exchange")) {
        QTimer::singleShot(100, screen, [screen] {
            if (auto* menu = screen->findChild<AppActionMenu*>(QStringLiteral("apiDocsExchangeMenu"))) {
                menu->open();
            }
        });
        return;
    }
    if (scene == QLatin1String("builder-project") || scene == QLatin1String("builder-drawer")) {
        return;
    }
    if (scene == QLatin1String("builder-long-collection")) {
        // A flat import's one collection of 150 requests: one list, the keyboard on its last row.
        Json requests = Json::array();
        for (int i = 1; i <= 150; ++i) {
            // Every third request is a POST: 1 and 2 are GET, 3 is POST, which makes 50 of the
            // 150.
            requests.push_back({{"id", "flat-" + std::to_string(i)},
                                {"name", "Запрос " + std::to_string(i)},
                                {"method", i % 3 ? "GET" : "POST"},
                                {"path", "/items/" + std::to_string(i)}});
        }
        async::detach(c->createProject(ApiDocumentationProject::fromJson(
            Json{{"id", "flat"}, {"name", "Импорт без папок"}, {"requests", requests}})));
        // Reads the groups right after the detached call, so it counts on the new project being
        // selected before that task first suspends. value(0) gives a default string for an empty
        // list, where first() would not be allowed.
        c->selectGroup(c->availableGroupsForSelectedProject().value(0));
        QTimer::singleShot(200, screen, [screen] {
            if (ApiDocsItemList* list = screen->requestList()) {
                // The Tab reason makes this count as focus from the keyboard and not from a click.
                // Focus, current row and scroll position are set together after the delay, when
                // the list for the new group can be there.
                list->setFocus(Qt::TabFocusReason);
                list->setCurrentIndex(list->listModel()->index(list->listModel()->rowCount() - 1));
                list->scrollToBottom();
            }
        });
        return;
    }
    // Names its collection itself, so it is handled before any group is selected.
    if (scene == QLatin1String("builder-delete-collection")) {
        screen->actions().entities->deleteCollection(QStringLiteral("Orders"));
        return;
    }
    c->selectGroup(scene == QLatin1String("builder-collection") ? QStringLiteral("Orders")
                                                                : QStringLiteral("Auth"));
    if (scene == QLatin1String("builder-collection")) {
        return;
    }
    // first() must not be called on an empty list, so the Auth collection of the fixture needs at
    // least one request.
    c->openRequest(c->requestsInSelectedGroup().first());
    // The trailing hyphen keeps plain "builder-body" out of this branch; that scene changes no
    // body and is handled at the end of the chain.
    if (scene.startsWith(QLatin1String("builder-body-"))) {
        async::detach(c->updateSelectedRequest(withSceneBody(*c->selectedRequest(), scene)));
        scrollToBody(screen);
    } else if (scene.startsWith(QLatin1String("builder-send"))) {
        // The peer is started before the project is changed, because the base URL is made from the
        // port of the running server. The prefix test lets both send scenes in, and only the
        // runner one presses send in the payload dialog.
        QTcpServer* peer = startGalleryPeer(screen);
        async::detach(c->updateSelectedProject(c->selectedProject()->copyWith(
            [&](auto& f) { f.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(peer->serverPort()); })));
        startSend(screen, scene == QLatin1String("builder-send-runner"));
    } else if (scene == QLatin1String("builder-delete-request")) {
        screen->actions().entities->deleteRequest(c->selectedRequest()->id());
    } else if (scene == QLatin1String("builder-edit-request")) {
        screen->actions().entities->editRequest();
    } else if (scene == QLatin1String("builder-add-path-param")) {
        screen->actions().parts->add(ApiDocsRequestPart::pathParams);
    } else if (scene == QLatin1String("builder-body")) {
        QTimer::singleShot(200, screen, [screen] {
            QScrollBar* bar = screen->workspace()->verticalScrollBar();
            // Half of the range, read after the delay because the maximum depends on the finished
            // layout.
            bar->setValue(bar->maximum() / 2);
        });
    }
}

} // namespace velmora::gallery
