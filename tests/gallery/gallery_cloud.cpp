/*
 * Puts the cloud sync, project list, key and entropy dialogs into fixed states. openCloudScene
 * matches the name and passes it to openSync, openProjects or openPrompt, or opens one of the key
 * questions directly. The first two make a dialog over the shared Backing and push an invented
 * view or listing into its controller, so no request is needed to reach the state. Scenes with a
 * prompt over the sync dialog open the dialog first, so that the prompt lies on top. The tasks are
 * detached and their answers dropped.
 */
#include "gallery_cloud.h"

#include "components/sync/cloud_projects_dialog.h"
#include "components/sync/cloud_sync_dialog.h"
#include "components/sync/cloud_sync_prompts.h"
#include "components/sync/entropy_pad.h"
#include "components/sync/sync_key_setup.h"
#include "platform/async/async.h"
#include "platform/stores/memory_secure_store.h"
#include "platform/stores/preferences.h"
#include "services/core_services.h"
#include "services/sync/cloud_sync_work.h"
#include "widgets/overlay_host.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QTimer>

#include <cmath>

namespace velmora::gallery {

namespace {

// The sync view, the key management prompt and the generated key prompt all take this text, so
// these scenes look the same on each run.
const QString kKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8");

// The services the dialogs are made with; nothing is ever sent.
struct Backing {
    // Later members are built from the addresses of earlier ones: api uses network, sync uses api
    // and both stores, and work uses sync, api and core's storage. Reordering them would hand out
    // members that are not constructed yet.
    QNetworkAccessManager network;
    SyncApi api{network, QStringLiteral("http://127.0.0.1:9"),
                []() -> QCoro::Task<SyncCredentials> { co_return SyncCredentials{}; }};
    MemoryPreferences prefs;
    MemorySecureStore secure;
    CoreServices core{{.dataDirectory = QDir::tempPath() + QStringLiteral("/velmora-gallery-cloud"),
                       .secureStore = &secure,
                       .logSecretFailure = [](const QString&, const QString&) {}}};
    SyncService sync{{&api, &prefs, &secure}};
    CloudSyncWork work{{&sync, &api, &core.storage}};
};

Backing& backing() {
    static Backing* b = new Backing; // lives as long as the gallery
    return *b;
}

ApiDocumentationProject shop() {
    return ApiDocumentationProject::createEmpty().copyWith(
        [](auto& f) { f.name = QStringLiteral("Магазин API"); });
}

// The state is set inside the factory, before the dialog is returned to the modal, so it is first
// shown in the state of the scene. The factory holds its own copy of the scene name and does not
// depend on the caller's string.
void openSync(OverlayHost* host, const QString& scene) {
    ModalOptions options;
    options.name = QStringLiteral("Синхронизация в облаке");
    async::detach(showModal<bool>(
        host->page(),
        [scene](ModalController<bool> modal) {
            auto* dialog = new CloudSyncDialog(backing().work, shop(), std::move(modal));
            // Returns before any view is pushed, which leaves the dialog in the state it has right
            // after construction.
            if (scene == QLatin1String("sync-loading")) {
                return dialog;
            }
            CloudSyncController::View view;
            // sync-nokey gets the default view. The other scenes get a key, a stored state at
            // revision 2 and a cloud reference with 3, so the two sides differ by one.
            if (scene != QLatin1String("sync-nokey")) {
                view.keyText = kKey;
                SyncState state;
                state.revision = 2;
                view.state = state;
                view.cloud = CloudProjectRef{shop().id(), 3};
            }
            dialog->controller()->showView(view);
            dialog->controller()->setBusy(scene == QLatin1String("sync-busy"));
            return dialog;
        },
        std::move(options)));
}

// A missing name or count is different from an empty one: p4 has a known count of 0, while p3 has
// neither value.
RemoteProjectSummary summary(const QString& id, std::int64_t revision, std::optional<QString> name,
                             std::optional<int> count, bool manifestMissing = false) {
    return {{id, revision}, std::move(name), count, manifestMissing};
}

void openProjects(OverlayHost* host, const QString& scene) {
    ModalOptions options;
    options.name = QStringLiteral("Проекты в облаке");
    async::detach(showModal<bool>(
        host->page(),
        [scene](ModalController<bool> modal) {
            auto* dialog = new CloudProjectsDialog(backing().work, std::move(modal));
            if (scene == QLatin1String("cloud-loading")) {
                return dialog;
            }
            CloudProjectsController::Listing listing;
            // cloud-empty has no branch of its own: a listing with a key, no error and no items is
            // that scene. Another "cloud-" name without a branch ends up the same way, since
            // openCloudScene sends the whole prefix here.
            listing.hasKey = scene != QLatin1String("cloud-nokey");
            if (scene == QLatin1String("cloud-error")) {
                listing.error = QStringLiteral("Сессия истекла");
            } else if (scene == QLatin1String("cloud-list")) {
                // One row for each case: an ordinary project, a long name, a project without name
                // and count, an empty one, and one whose manifest is missing. p1 and p4 are also
                // listed as local below.
                listing.items = {summary(QStringLiteral("p1"), 4, QStringLiteral("Магазин API"), 12),
                                 summary(QStringLiteral("p2"), 1,
                                         QStringLiteral("Платёжный шлюз — внутренний "
                                                        "API с длинным названием"),
                                         3),
                                 summary(QStringLiteral("p3"), 2, std::nullopt, std::nullopt),
                                 summary(QStringLiteral("p4"), 7, QStringLiteral("Склад"), 0),
                                 summary(QStringLiteral("p5"), 5, std::nullopt, std::nullopt, true)};
                listing.localIds = {QStringLiteral("p1"), QStringLiteral("p4")};
            }
            dialog->controller()->showListing(listing);
            if (scene == QLatin1String("cloud-list")) {
                // Follows showListing because it refers to p4 by id, and the listing is what
                // brings that row in.
                dialog->controller()->setDownloading(QStringLiteral("p4"), true);
            }
            return dialog;
        },
        std::move(options)));
}

void openPrompt(OverlayHost* host, ChoiceDialogSpec spec) {
    async::detach(openChoiceDialog(host->page(), std::move(spec)));
}

// Strokes over the pad after it is shown: a share of the samples, pressed or not at the end.
void strokePad(OverlayHost* host, int samples, bool keepPressed) {
    // Waits for the dialog that the caller has just started, then looks the pad up by object name.
    // Without a pad nothing is sent.
    QTimer::singleShot(100, host, [host, samples, keepPressed] {
        auto* pad = host->findChild<EntropyPad*>(QStringLiteral("entropyPad"));
        if (!pad) {
            return;
        }
        const auto send = [pad](QEvent::Type type, QPointF pos) {
            // The last button argument is the state after the event: none on release, left held
            // for press and move. sendEvent delivers at once, so the event can live on the stack.
            QMouseEvent e(type, pos, pad->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pad, &e);
        };
        send(QEvent::MouseButtonPress, QPointF(230, 150));
        // The press is the first sample, so 203 samples are one press and 202 moves. The points
        // stay within 180 by 110 pixels of (230, 150): i = 1 gives about (250, 260). The different
        // divisors 9 and 13 keep the curve from soon running over itself.
        for (int i = 1; i < samples; ++i) {
            send(QEvent::MouseMove, QPointF(230 + 180 * std::sin(i / 9.0), 150 + 110 * std::cos(i / 13.0)));
        }
        if (!keepPressed) {
            send(QEvent::MouseButtonRelease, QPointF(230, 150));
        }
    });
}

} // namespace

// Kept by hand beside the branches of openCloudScene, so a scene added there has to be added here
// to show up in the help text.
QString cloudSceneNames() {
    return QStringLiteral("sync-nokey, sync-key, sync-loading, sync-busy, sync-conflict, sync-decrypt, "
                          "sync-keymgmt, sync-forget, sync-foreign, cloud-list, cloud-nokey, cloud-error, "
                          "cloud-empty, cloud-loading, key-chooser, key-paste, key-generated, entropy, "
                          "entropy-pressed, entropy-done");
}

bool openCloudScene(OverlayHost* host, const QString& scene) {
    // Only these four are states of the sync dialog itself. The other "sync-" names go on to the
    // branches below, and an unknown one falls through to false.
    if (scene.startsWith(QLatin1String("sync-")) &&
        QStringList{QStringLiteral("sync-nokey"), QStringLiteral("sync-key"), QStringLiteral("sync-loading"),
                    QStringLiteral("sync-busy")}
            .contains(scene)) {
        openSync(host, scene);
    } else if (scene == QLatin1String("sync-conflict")) {
        openSync(host, QStringLiteral("sync-key"));
        openPrompt(host, conflictPrompt(4));
    } else if (scene == QLatin1String("sync-decrypt")) {
        openSync(host, QStringLiteral("sync-key"));
        openPrompt(host, decryptFailedPrompt());
    } else if (scene == QLatin1String("sync-keymgmt")) {
        openSync(host, QStringLiteral("sync-key"));
        openPrompt(host, keyManagementPrompt(kKey));
    } else if (scene == QLatin1String("sync-forget")) {
        // Uses the dialog without a key as the background, since this prompt belongs to the moment
        // after the key was forgotten.
        openSync(host, QStringLiteral("sync-nokey"));
        openPrompt(host, deleteAfterForgetPrompt(3));
    } else if (scene == QLatin1String("sync-foreign")) {
        openSync(host, QStringLiteral("sync-key"));
        openPrompt(host, dataOfAnotherKeyPrompt(2));
    } else if (scene.startsWith(QLatin1String("cloud-"))) {
        openProjects(host, scene);
    } else if (scene == QLatin1String("key-chooser")) {
        openPrompt(host, keyChooserPrompt());
    } else if (scene == QLatin1String("key-paste")) {
        async::detach(askForKey(host->page()));
    } else if (scene == QLatin1String("key-generated")) {
        openPrompt(host, generatedKeyPrompt(kKey));
    } else if (scene.startsWith(QLatin1String("entropy"))) {
        async::detach(askForEntropy(host->page()));
        // Plain "entropy" leaves the pad untouched. The pressed scene stops after 203 samples with
        // the button still held, and the done scene sends 600 and releases it.
        if (scene == QLatin1String("entropy-pressed")) {
            strokePad(host, 203, true);
        } else if (scene == QLatin1String("entropy-done")) {
            strokePad(host, 600, false);
        }
    } else {
        return false;
    }
    return true;
}

} // namespace velmora::gallery
