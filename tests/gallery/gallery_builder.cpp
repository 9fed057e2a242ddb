#include "gallery_builder.h"

#include "platform/stores/memory_secure_store.h"
#include "platform/stores/preferences.h"
#include "screens/api_docs/api_docs_builder_screen.h"
#include "screens/api_docs/api_docs_io_actions.h"
#include "services/api_docs_projects_writer.h"
#include "services/json_file_store.h"
#include "services/secure_storage_service.h"
#include "services/storage_service.h"
#include "widgets/app_action_menu.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace velmora::gallery {

namespace {

// Lives for the whole gallery run.
struct BuilderWorld {
    QTemporaryDir dir;
    JsonFileStore files{dir.path()};
    MemorySecureStore store;
    SecureStorageService secrets{{&store, {}}};
    MemoryPreferences prefs;
    StorageService storage{{&files, &secrets}};
    ApiDocsProjectsWriter writer{{&storage}};
    BuilderWorld() {
        storage.initWith(&prefs);
        QFile fixture(QStringLiteral(VELMORA_FIXTURES_DIR "/api_docs/builder_every_entry.json"));
        if (fixture.open(QIODevice::ReadOnly)) {
            files.writeUtf8Now(QString::fromLatin1(ApiDocsProjectsFile::kFileName), fixture.readAll());
        }
    }
};

// The file entries are shown enabled; nothing is chosen.
class NoFileDialogs : public plugins::FileDialogs {
public:
    QCoro::Task<std::optional<QString>> openFile(QString, std::vector<plugins::FileTypeFilter>) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString,
                                                 std::vector<plugins::FileTypeFilter>) override {
        co_return std::nullopt;
    }
};

BuilderWorld& world() {
    static auto* w = new BuilderWorld;
    return *w;
}

} // namespace

QWidget* buildBuilder() {
    ApiDocsBuilderScreen::Dependencies deps;
    deps.controller.repository = {&world().storage, &world().writer};
    auto* screen = new ApiDocsBuilderScreen(std::move(deps));
    ApiDocsBuilderActions actions = screen->actions();
    static NoFileDialogs noFiles;
    addApiDocsIoActions(actions, screen, {&noFiles, nullptr, nullptr});
    screen->setActions(std::move(actions));
    screen->setCloudProjectIds({QStringLiteral("shop")});
    return screen;
}

void showBuilderScene(QWidget* host, const QString& scene) {
    auto* screen = host->findChild<ApiDocsBuilderScreen*>();
    if (!screen) {
        return;
    }
    ApiDocsBuilderController* c = screen->controller();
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
    c->selectGroup(scene == QLatin1String("builder-collection") ? QStringLiteral("Orders")
                                                                : QStringLiteral("Auth"));
    if (scene == QLatin1String("builder-collection")) {
        return;
    }
    c->openRequest(c->requestsInSelectedGroup().first());
    if (scene == QLatin1String("builder-body")) {
        QTimer::singleShot(200, screen, [screen] {
            QScrollBar* bar = screen->workspace()->verticalScrollBar();
            bar->setValue(bar->maximum() / 2);
        });
    }
}

} // namespace velmora::gallery
