#include "gallery_builder.h"

#include "platform/stores/memory_secure_store.h"
#include "platform/stores/preferences.h"
#include "screens/api_docs/api_docs_builder_screen.h"
#include "screens/api_docs/api_docs_entity_actions.h"
#include "services/api_docs_projects_writer.h"
#include "services/json_file_store.h"
#include "services/secure_storage_service.h"
#include "services/storage_service.h"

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
    addApiDocsEntityActions(actions, screen);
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
    if (scene == QLatin1String("builder-project") || scene == QLatin1String("builder-drawer")) {
        return;
    }
    if (scene == QLatin1String("builder-delete-collection")) {
        screen->actions().deleteCollection(QStringLiteral("Orders"));
        return;
    }
    c->selectGroup(scene == QLatin1String("builder-collection") ? QStringLiteral("Orders")
                                                                : QStringLiteral("Auth"));
    if (scene == QLatin1String("builder-collection")) {
        return;
    }
    c->openRequest(c->requestsInSelectedGroup().first());
    if (scene == QLatin1String("builder-edit-request")) {
        screen->actions().editRequest();
    } else if (scene == QLatin1String("builder-add-path-param")) {
        screen->actions().addPathParam();
    }
    if (scene == QLatin1String("builder-body")) {
        QTimer::singleShot(200, screen, [screen] {
            QScrollBar* bar = screen->workspace()->verticalScrollBar();
            bar->setValue(bar->maximum() / 2);
        });
    }
}

} // namespace velmora::gallery
