/*
 * Fills a mock server controller with a small project, brings it into the state a scene asks for
 * and returns a new screen over it. The controller is a static shared by the screen and the
 * delayed callback. The order is initialize, fill (skipped for onboarding), port and start for the
 * running and editor scenes, then the screen. Dialogs open later from a timer, because some of
 * them are reached through widgets that must already sit under the overlay host. A scene without a
 * branch in that timer just shows the screen.
 */
#include "gallery_faker.h"

#include "components/faker/faker_field_dialog.h"
#include "components/faker/faker_headers_editor.h"
#include "components/faker/faker_help_dialogs.h"
#include "components/faker/faker_route_editor.h"
#include "components/faker/faker_sidebar.h"
#include "controllers/faker_controller.h"
#include "platform/async/async.h"
#include "screens/faker_screen.h"
#include "services/faker/faker_types.h"
#include "widgets/overlay_host.h"

#include <QTabWidget>
#include <QTcpServer>
#include <QTimer>

namespace velmora::gallery {

namespace {

// Builds a rule from a name and a type, then lets the optional callback set the remaining
// properties in place. An empty std::function tests false, so plain rules can leave the callback
// out.
FakerFieldRule rule(const char* name, const char* type, std::function<void(FakerFieldRule&)> setup = {}) {
    FakerFieldRule r(QString::fromUtf8(name), QString::fromUtf8(type));
    if (setup) {
        setup(r);
    }
    return r;
}

void fill(FakerController& c) {
    const QString group = c.addGroup(QStringLiteral("Пользователи"));
    const QString id = c.addRoute(group);
    // The reference is used only until the next addRoute call. Adding a route may move the stored
    // ones, so later code looks routes up again by id.
    FakerRoute& r = *c.findRoute(id);
    r.name = QStringLiteral("Пользователь по id");
    r.path = QStringLiteral("/user/{id}");
    r.pathParams = {rule("id", "integer", [](FakerFieldRule& f) {
        f.required = true;
        f.min = QStringLiteral("1");
    })};
    r.queryArgs = {rule("page", "integer", [](FakerFieldRule& f) {
        f.min = QStringLiteral("1");
        f.max = QStringLiteral("100");
    })};
    r.requestHeaders = {rule("X-Api-Key", "string", [](FakerFieldRule& f) { f.required = true; })};
    r.responseHeaders = {{QStringLiteral("X-Total-Count"), QStringLiteral("137")}};
    // The first field takes its value from the request: req.params.id names the {id} parameter
    // declared in the path above, so the two names have to stay equal.
    r.responseFields = {
        rule("id", "integer", [](FakerFieldRule& f) { f.reference = QStringLiteral("req.params.id"); }),
        rule("name", "person.fullName"), rule("email", "internet.email"),
        rule("tags", "array", [](FakerFieldRule& f) { f.count = QStringLiteral("3"); }),
        rule("active", "boolean", [](FakerFieldRule& f) { f.nullable = true; })};
    c.addRoute(group);
    // The id returned by addRoute is not kept here, so the new route is found as the last one of
    // the first group.
    FakerRoute& post = *c.findRoute(c.project().groups.first().routes.last().id);
    post.method = QStringLiteral("POST");
    post.path = QStringLiteral("/login");
    post.name = QStringLiteral("Вход");
    // Passing nullopt instead of a group id adds a route outside the groups, which is also
    // disabled so that this state is visible in the list.
    const QString loose = c.addRoute(std::nullopt);
    c.findRoute(loose)->path = QStringLiteral("/health");
    c.findRoute(loose)->enabled = false;
    // Selection goes back to the first, fully filled route, since that is the one with something
    // to show in the editor.
    c.selectRoute(id);
    c.touch();
}

} // namespace

QWidget* buildFaker(OverlayHost* host, const QString& scene) {
    // The gallery's own controller, alive for the program's run.
    static FakerController controller{FakerController::Dependencies{}};
    async::detach(controller.initialize()); // no storage: done at once, the log is listened to
    if (scene != u"faker-onboarding") {
        fill(controller);
    }
    if (scene == u"faker-running") {
        // Listening on port 0 makes the system pick a free port, which is read back and given to
        // the controller. The probe has to close before the server starts, otherwise it would
        // still occupy that port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        controller.setPort(probe.serverPort());
        probe.close();
        controller.startServer();
        // Statuses and paths are parallel arrays of eight, read with the same index. For i = 5 the
        // entry is POST /login with status 201 and a duration of 3 + 5 * 17 = 88; the durations
        // run from 3 to 122.
        const int statuses[] = {200, 200, 404, 304, 400, 201, 500, 200};
        const char* paths[] = {
            "/user/42?page=2",
            "/user/7",
            "/users",
            "/user/42",
            "/user/0",
            "/login",
            "/boom",
            "/user/1/with/a/rather/long/path/that/does/not/fit/in/the/row?and=a&query=string"};
        for (int i = 0; i < 8; ++i) {
            emit controller.server().requestLogged({i == 5 ? QStringLiteral("POST") : QStringLiteral("GET"),
                                                    QString::fromLatin1(paths[i]), statuses[i], 3 + i * 17});
        }
    }
    if (scene == u"faker-running" || scene == u"faker-editor") {
        // The error strip of a failed start, shown once over the editor scene.
        if (scene == u"faker-editor") {
            // Binding port 80 usually needs elevated rights on Linux, which is what makes this
            // start fail. Where the process may bind it, the strip does not appear.
            controller.setPort(80);
            controller.startServer();
        }
    }
    auto* screen = new FakerScreen(&controller);
    // The delay gives the caller time to place the returned screen in the host. The host is the
    // timer's context object, so the callback is dropped if the host is destroyed first. Its scene
    // is a copy, as the caller's string may be gone by then.
    QTimer::singleShot(400, host, [host, scene] {
        QWidget* page = host->page();
        if (scene == u"faker-field" || scene == u"faker-field-object") {
            FakerFieldRule r = scene == u"faker-field"
                                   ? rule("id", "integer",
                                          [](FakerFieldRule& f) {
                                              f.required = true;
                                              f.min = QStringLiteral("1");
                                              f.max = QStringLiteral("1000");
                                          })
                                   : rule("user", "object", [](FakerFieldRule& f) {
                                         f.children = {rule("name", "person.fullName",
                                                            [](FakerFieldRule& c) { c.required = true; }),
                                                       rule("email", "internet.email")};
                                     });
            async::detach(showFakerFieldDialog(page, {r, fakerTypeCatalog()}));
            if (scene == u"faker-field-object") {
                // The dialog is searched for a little later, once it has been created under the
                // host, and then switched to its second tab. If it is not found, nothing happens.
                QTimer::singleShot(100, host, [host] {
                    if (auto* d = host->findChild<FakerFieldDialog*>()) {
                        d->tabs()->setCurrentIndex(1);
                    }
                });
            }
        } else if (scene == u"faker-header") {
            async::detach(showFakerHeaderDialog(page, QStringLiteral("X-Total-Count"),
                                                QStringLiteral("{req.query.page}")));
        } else if (scene == u"faker-group") {
            if (auto* sidebar = host->findChild<FakerSidebar*>()) {
                sidebar->addGroup();
            }
        } else if (scene == u"faker-delete") {
            if (auto* sidebar = host->findChild<FakerSidebar*>()) {
                // Taking the first group needs a project that is not empty; this holds because
                // only the onboarding scene skips fill.
                sidebar->deleteGroup(controller.project().groups.first().id);
            }
        } else if (scene == u"faker-help") {
            async::detach(showFakerHelpDialog(page));
        } else if (scene == u"faker-example") {
            async::detach(showFakerExampleDialog(page));
        }
    });
    return screen;
}

} // namespace velmora::gallery
