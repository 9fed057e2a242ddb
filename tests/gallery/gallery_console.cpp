/*
 * Builds the console's message list over a controller with a silent stream and feeds it sample
 * messages directly. After the first eight and a text message, the variant decides: console-flood
 * keeps feeding from a timer, while the others are adjusted in two timed steps, first the pin and
 * the search, then folds, selection or the fullscreen view. The controller and the services live
 * as long as the returned view.
 */
#include "gallery_console.h"

#include "components/console/fullscreen_view.h"
#include "components/console/message_list_view.h"
#include "controllers/main_screen_controller.h"
#include "services/console/api_service.h"
#include "services/core_services.h"
#include "utils/app_config.h"
#include "widgets/overlay_host.h"

#include <QTimer>

#include <cstring>

namespace velmora::gallery {

namespace {

// connect finishes at once and delivers nothing, so the messages in the list are those passed to
// handleNewMessage.
class NoStream : public LiveStream {
public:
    QCoro::Task<> connect() override { co_return; }
    void disconnect() override {}
    void reconnect() override {}
};

// api keeps to the end because it is given the addresses of core's storage and of config.
struct Services {
    CoreServices core{{}};
    AppConfig config;
    ApiService api{{&core.storage, &config}};
};

MessagePtr sample(int n) {
    // Content follows from n alone. Sample 3 is an error with order 1003 and amount 37.5, sent as
    // an object from payments; sample 4 is an info message sent as text from api-gateway.
    const bool error = n % 3 == 0;
    Json mess = {{"level", error ? "error" : "info"},
                 {"event", error ? "payment failed" : "order accepted"},
                 {"orderId", 1000 + n},
                 {"amount", 12.5 * n},
                 {"user", {{"id", n}, {"name", "Мария"}, {"roles", Json::array({"admin", "ops"})}}},
                 {"retry", n % 2 == 0},
                 {"trace", nullptr}};
    Message::Fields f;
    f.id = QStringLiteral("m%1").arg(n);
    // Applications send their JSON as an object or as a text.
    f.mess = n % 2 ? mess : Json(writeJson(mess, JsonStyle::Indented));
    f.module = n % 2 ? QStringLiteral("payments") : QStringLiteral("api-gateway");
    f.timestamp = 1765880000000LL + n * 1500;
    return Message::create(std::move(f));
}

MessagePtr textMessage() {
    Message::Fields f;
    f.msg = Json("Worker restarted after an error: queue drained, 42 jobs requeued");
    // 30 seconds after the base time, so it is later than sample 7 at 10.5 seconds.
    f.timestamp = 1765880000000LL + 20 * 1500;
    return Message::create(std::move(f));
}

} // namespace

QWidget* buildConsole(OverlayHost* host, const char* variant) {
    auto* services = new Services;
    MainScreenController::Dependencies d;
    d.api = &services->api;
    d.storage = &services->core.storage;
    d.createStream = [] { return std::make_unique<NoStream>(); };
    auto* controller = new MainScreenController(std::move(d));
    auto* view = new MessageListView(controller);
    controller->setParent(view);
    // Services is no QObject and cannot be given a parent, so its deletion is tied to the view's
    // end by hand.
    QObject::connect(view, &QObject::destroyed, [services] { delete services; });
    for (int i = 0; i < 8; ++i) {
        controller->handleNewMessage(sample(i));
    }
    controller->handleNewMessage(textMessage());
    const std::string which = variant;
    if (which == "console-flood") {
        // 5,000 messages a second, 80 on each 16 ms turn, into the full history.
        auto* feeder = new QTimer(view);
        feeder->setInterval(16);
        // Continues at 8, after the samples 0 to 7 above, so ids do not repeat. mutable lets n
        // keep its value from one tick to the next.
        QObject::connect(feeder, &QTimer::timeout, view, [controller, n = 8]() mutable {
            for (int i = 0; i < 80; ++i, ++n) {
                controller->handleNewMessage(sample(n));
            }
        });
        feeder->start();
        return view;
    }
    // Runs on the next turn of the event loop, after the caller has received the view. The second
    // step waits another 50 ms so that the pin and the search can take effect before rows are
    // addressed.
    QTimer::singleShot(0, view, [view, controller, host, which] {
        view->togglePin(view->listModel()->rowCount() - 1);
        if (which != "console" && which != "selection") {
            controller->openSearchPanel();
            controller->setFindQuery(QStringLiteral("error"));
        }
        QTimer::singleShot(50, view, [view, host, which] {
            if (which == "tree") {
                // Folds the user's object and the roles of the second card.
                view->toggleFold(3, 1);
                view->toggleFold(4, 2);
            } else if (which == "selection") {
                // Text selected by hand across three lines of a tree.
                const int row = 0;
                MessageCard* card = view->listModel()->card(row);
                const QRect rect = view->visualRect(view->listModel()->index(row));
                card->pressAt(rect, card->pointOf(rect, {2, 1}), false);
                card->dragTo(rect, card->pointOf(rect, {4, 9}));
                // The selection was changed on the card directly and not through the view, so the
                // viewport is asked to repaint.
                view->viewport()->update();
            } else if (which == "fullscreen") {
                FullscreenView::show(host, view->listModel()->card(3)->message());
            }
        });
    });
    return view;
}

} // namespace velmora::gallery
