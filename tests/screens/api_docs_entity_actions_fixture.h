/*
 * Drives a real builder screen against real storage: the projects are saved first, the screen
 * loads them, and tests then act on rows and buttons found by title or accessible name. Results
 * are read back from the controller, while menus, forms and confirmations are found as the top
 * layer of the window's host. Helpers that click also run the pending events, but an edit reaches
 * the projects later, so tests wait for its effect before they check it. The writer is shared by
 * screen and teardown, and has to outlive the screen.
 */
#pragma once
// The builder screen with its entity actions over a temporary projects file, and a user's ways
// of pressing its controls and answering its dialogs.

#include "components/api_docs/api_docs_views.h"
#include "components/api_docs_dialogs/dialog_driver.h"
#include "screens/api_docs/api_docs_builder_screen.h"
#include "screens/api_docs/api_docs_entity_actions.h"
#include "screens/api_docs/api_docs_request_part_actions.h"
#include "services/api_docs/api_docs_projects_writer.h"
#include "support/storage_fixture.h"
#include "support/ui/builder_rows.h"
#include "widgets/app_item_tile.h"
#include "widgets/app_label.h"
#include "widgets/modal_layer.h"
#include "widgets/toast_center.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>

namespace velmora::test {

// Users API: two collections, four requests (one without a collection); Other: empty.
inline constexpr const char* kProjects = R"([
 {"schemaVersion": 1, "id": "users", "name": "Users API", "description": "", "baseUrl": "https://users.test",
  "authConfig": {"type": "none"}, "collections": ["Posts", "Users"],
  "requests": [
   {"id": "list", "group": "Users", "name": "List users", "method": "GET", "path": "/users"},
   {"id": "posts", "group": "Users", "name": "User posts", "method": "GET", "path": "/users/{id}/posts",
    "bodyMode": "form-data",
    "headers": [{"key": "Accept", "value": "application/json", "enabled": true},
                {"key": "X-Trace", "value": "1", "enabled": false}],
    "pathParams": [{"id": "pp1", "name": "id", "type": "integer", "required": true}],
    "queryParams": [{"id": "q1", "name": "page", "type": "integer"}],
    "bodyFields": [{"id": "b1", "name": "title", "type": "string"}],
    "responses": [{"id": "r1", "statusCode": 200, "description": "Посты", "bodyExample": "[]"}]},
   {"id": "create", "group": "Posts", "name": "Create post", "method": "POST", "path": "/posts"},
   {"id": "health", "group": "", "name": "Health", "method": "GET", "path": "/{id}",
    "pathParams": [{"id": "pp2", "name": "id", "type": "string", "required": true}]}]},
 {"schemaVersion": 1, "id": "other", "name": "Other", "description": "", "baseUrl": "",
  "authConfig": {"type": "none"}, "collections": [], "requests": []}
])";

class EntityActionsTest : public StorageTest {
public:
    void SetUp() override {
        StorageTest::SetUp();
        // Made before the screen, whose dependencies carry only a plain pointer to it.
        writer = std::make_unique<ApiDocsProjectsWriter>(
            ApiDocsProjectsWriter::Dependencies{storage, std::chrono::milliseconds(0)});
        // Stored before the screen exists, so that its first load finds them. Tests rely on the
        // order: index 0 is Users API, index 1 is Other.
        runTask(storage->saveApiDocumentationProjects(
            decodeApiDocumentationProjects(std::string_view(kProjects))));
        window = std::make_unique<OverlayWindow>(QSize(1400, 900));
        ApiDocsBuilderScreen::Dependencies deps;
        deps.controller.repository = {storage, writer.get()};
        screen = new ApiDocsBuilderScreen(std::move(deps));
        ApiDocsBuilderActions actions;
        // A fixture that needs more than entity and request part actions calls setActions again
        // with its own set, these two included.
        actions.entities = std::make_shared<ApiDocsEntityActions>(ApiDocsEntityActionContext{screen});
        actions.parts = std::make_shared<ApiDocsRequestPartActions>(ApiDocsEntityActionContext{screen});
        screen->setActions(std::move(actions));
        window->host.setPage(screen);
        // Until loading ends there are no project rows to press.
        ASSERT_TRUE(waitUntil([&] { return !controller()->isLoading(); }));
        settle();
    }
    // Nothing here goes through the screen pointer, so a test may replace the window's page before
    // it ends.
    void TearDown() override {
        window->host.closeAllLayers();
        settle();
        // The last edit's write ends while its screen still awaits it, so no flow is left
        // suspended when the screen goes.
        runTask(writer->flush());
        settle();
        window.reset();
        // The last edit's write lands before the storage goes.
        runTask(writer->flush());
        settle();
        // The writer was given the storage, so it goes before the base class tears the storage
        // down.
        writer.reset();
        StorageTest::TearDown();
    }
    // Runs what is already queued. A result that comes later, such as a saved edit, needs
    // waitUntil.
    static void settle() { processPendingEvents(); }
    ApiDocsBuilderController* controller() const { return screen->controller(); }
    // A copy of the moment: a condition passed to waitUntil has to call this again to see a
    // change. The index is not checked.
    ApiDocumentationProject project(int index = 0) const { return controller()->projects()[index]; }
    // Looks in the first project only. An unknown id gives a default request with an empty id,
    // which is how the deletion test sees that a request is gone.
    ApiRequestDefinition request(const QString& id) const {
        const ApiDocumentationProject p = project();
        for (const ApiRequestDefinition& r : p.requests()) {
            if (r.id() == id) {
                return r;
            }
        }
        return {};
    }
    // Every project encoded, one after another, so that one comparison shows whether any stored
    // field changed. The selection is not part of it.
    QString snapshot() const {
        QStringList out;
        for (const ApiDocumentationProject& p : controller()->projects()) {
            out << encodeApiDocumentationProject(p);
        }
        return out.join(u'\n');
    }

    // The visible control of the screen with that accessible name.
    QAbstractButton* control(const QString& name, QWidget* under = nullptr) const {
        QWidget* root = under ? under : screen;
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
            // The search can be narrowed to one part, but visibility is still judged from the
            // screen, so a button in a hidden part is passed over.
            if (b->accessibleName() == name && b->isVisibleTo(screen)) {
                return b;
            }
        }
        return nullptr;
    }
    QWidget* workspace() const { return screen->workspace()->widget(); }
    // A row of the project list ("apiDocsProjectList"), of the request list ("apiDocsRequests") or
    // a collection tile ("apiDocsCollectionTile").
    BuilderRow tile(const char* kind, const QString& title) const { return builderRow(screen, kind, title); }
    void tap(const BuilderRow& t) {
        // A failed assertion leaves only this helper; the calling test goes on unless it checks
        // for it.
        ASSERT_TRUE(t);
        clickRow(t);
        settle();
    }
    // Opens the row's menu and clicks the entry, as a user would.
    void choose(const BuilderRow& t, const QString& entry) {
        ASSERT_TRUE(t);
        clickRowMenu(t);
        // The menu itself is counted as the one open layer, so no other dialog may be open when
        // this is called.
        ASSERT_TRUE(waitUntil([&] { return openDialogs(*window) == 1; }));
        QAbstractButton* row = nullptr;
        for (QAbstractButton* b : window->host.topLayer()->findChildren<QAbstractButton*>()) {
            if (b->accessibleName() == entry) {
                row = b;
            }
        }
        ASSERT_TRUE(row) << entry.toStdString();
        ASSERT_TRUE(row->isEnabled()) << entry.toStdString();
        row->click();
        settle();
    }
    void press(QAbstractButton* b) {
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isEnabled()) << b->accessibleName().toStdString();
        b->click();
        settle();
    }
    // The form dialog opened by the last press.
    AppFormDialog* form() {
        // A timeout is not reported here: the result is then null, and the caller asserts on it.
        waitUntil([&] { return topForm(*window) != nullptr; });
        return topForm(*window);
    }
    // The confirmation on top, if any.
    QWidget* confirmation() const {
        ModalLayer* layer = window->host.topLayer();
        return layer ? layer->findChild<QWidget*>(QStringLiteral("confirmDialog")) : nullptr;
    }
    QString confirmationText() const {
        QWidget* c = confirmation();
        auto* label = c ? c->findChild<AppLabel*>(QStringLiteral("confirmMessage")) : nullptr;
        return label ? label->text() : QString();
    }
    void answerConfirmation(bool yes) {
        ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
        auto* b = confirmation()->findChild<QAbstractButton*>(yes ? QStringLiteral("confirmAccept")
                                                                  : QStringLiteral("confirmCancel"));
        ASSERT_TRUE(b);
        b->click();
        settle();
    }
    bool noDialog() const {
        // Waits for the layers to go, since closing may take a while, and gives false if one
        // stays. Open menus count too.
        return waitUntil([&] { return window->host.openLayers().isEmpty(); });
    }
    QString lastToast() const {
        // The first toast of the list, or an empty string when none is shown. A test that expects
        // the same message twice dismisses the first one in between.
        const auto& toasts = window->host.toasts().toasts();
        return toasts.isEmpty() ? QString() : toasts.first().message;
    }
    // Goes down project, collection, request, in that order, as each list shows only what was
    // chosen above it. Works for the Users API project.
    void openRequest(const QString& collection, const QString& name) {
        tap(tile("apiDocsProjectList", QStringLiteral("Users API")));
        tap(tile("apiDocsCollectionTile", collection));
        tap(tile("apiDocsRequests", name));
        ASSERT_TRUE(workspace()->findChild<QWidget*>(QStringLiteral("apiDocsRequestView")));
    }
    bool workspaceShows(const QString& text) const {
        for (const QLabel* label : workspace()->findChildren<QLabel*>()) {
            if (label->isVisibleTo(workspace()) && label->text().contains(text)) {
                return true;
            }
        }
        return false;
    }

    // Declared before the window, so that plain member destruction also removes the screen first.
    std::unique_ptr<ApiDocsProjectsWriter> writer;
    std::unique_ptr<OverlayWindow> window;
    // Handed to the window's host as its page and not deleted here.
    ApiDocsBuilderScreen* screen = nullptr;
};

} // namespace velmora::test
