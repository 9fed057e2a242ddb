/*
 * Builds the main screen over a sample API, storage and live stream, so it runs without a network.
 * The scene name is reduced to two flags, whether the stream connects and whether it sends
 * messages, and the stream factory carries them into each stream it creates. Choosing the
 * collaboration is a separate step, to be called once the screen has loaded its sources.
 */
#include "gallery_main_screen.h"
#include "gallery_samples.h"

#include "screens/main_screen.h"
#include "services/console/api_service.h"
#include "utils/app_config.h"

#include <QDateTime>
#include <QTimer>

namespace velmora::gallery {

namespace {

class SampleStream : public LiveStream {
public:
    SampleStream(bool connects, bool messages) : m_connects(connects), m_messages(messages) {}
    QCoro::Task<> connect() override {
        // The coroutine finishes at once and the signals follow 50 ms later, so the code awaiting
        // connect can continue before the connection state arrives. Using this as context cancels
        // the timer if the stream is destroyed.
        QTimer::singleShot(50, this, [this] {
            if (!m_connects) {
                emit connectionChanged(false);
                return;
            }
            emit connectionChanged(true);
            if (!m_messages) {
                return;
            }
            const char* samples[][2] = {
                {"auth", R"({"event":"login","user":"alice","ok":true,"ms":42})"},
                {"billing", "Счёт №1042 оплачен"},
                {"orders", R"({"level":"warn","path":"/orders","status":429})"},
                {"auth", "Токен обновлён"},
            };
            qint64 timestamp = QDateTime::currentMSecsSinceEpoch();
            for (const auto& s : samples) {
                Message::Fields f;
                // The increment is evaluated before the assignment, so the four messages lie 1500,
                // 3000, 4500 and 6000 ms after the current time and have distinct, rising
                // timestamps.
                f.timestamp = timestamp += 1500;
                f.module = QString::fromUtf8(s[0]);
                f.msg = Json(std::string(s[1]));
                emit messageReceived(Message::create(std::move(f)));
            }
        });
        co_return;
    }
    void disconnect() override {}
    void reconnect() override {}

private:
    bool m_connects;
    bool m_messages;
};

// Answers of a signed-in session: a session that stays valid and one collaboration.
class SampleApi : public ApiService {
public:
    explicit SampleApi(StorageService& storage) : ApiService({&storage, &m_config}) {}
    QCoro::Task<bool> checkAuth() override { co_return true; }
    QCoro::Task<AuthStatusInfo> getAuthStatusInfo() override { co_return AuthStatusInfo{}; }
    QCoro::Task<QList<Collaboration>> getCollaborations() override {
        // The id 7 is the one showMainScene selects; change both together.
        co_return QList<Collaboration>{Collaboration{7, QStringLiteral("Команда оплаты"),
                                                     QStringLiteral("ck_team"), false, 3, std::nullopt}};
    }

private:
    AppConfig m_config;
};

} // namespace

QWidget* buildMainScreen(const QString& scene) {
    // The screen receives plain pointers to these two objects and is used after this function
    // returns, so they are static. Storage is declared first because the API takes its address.
    static SampleStorage storage;
    static SampleApi api(storage);
    MainScreen::Dependencies deps;
    deps.controller.api = &api;
    deps.controller.storage = &storage;
    const bool connects = scene != QLatin1String("main-offline");
    // A stream that never connects must not send messages either, so the offline scene clears both
    // flags.
    const bool messages = scene != QLatin1String("main-empty") && connects;
    deps.controller.createStream = [connects, messages] {
        return std::make_unique<SampleStream>(connects, messages);
    };
    deps.api = &api;
    // The other sections have scenes of their own; here a tab leads to an empty page.
    deps.sectionPage = [](MainSection) -> QWidget* { return new QWidget; };
    return new MainScreen(std::move(deps));
}

void showMainScene(QWidget* page, const QString& scene) {
    // A page of another type casts to null and is left alone.
    auto* screen = qobject_cast<MainScreen*>(page);
    if (screen && scene == QLatin1String("main-empty-collab")) {
        screen->controller()->selectSource(7);
    }
}

} // namespace velmora::gallery
