/*
 * Builds the cloud sync dialog of one project and turns the controller's questions into dialogs
 * and toasts over it. The widgets are made first, because the base class needs the finished body;
 * the constructor then stores their pointers, creates the controller and wires the buttons. A
 * click starts a controller coroutine, which asks back through the callbacks from prompts(), and
 * the changed signal leads to render(), which redraws from the controller's state.
 * openCloudSyncDialog() shows the result as a modal and starts the first refresh once the dialog
 * is fully built.
 */
#include "components/sync/cloud_sync_dialog.h"

#include "components/sync/cloud_dialog_parts.h"
#include "components/sync/cloud_sync_prompts.h"
#include "components/sync/sync_key_setup.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_loading_view.h"
#include "widgets/app_painted.h"
#include "widgets/app_progress_ring.h"
#include "widgets/toast_center.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The layout is a QVBoxLayout by contract: makeParts() gets it back through layout() with a
// static_cast, so another layout type here would make those casts undefined behaviour.
QWidget* column(QWidget* parent, int spacing) {
    auto* w = new QWidget(parent);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return w;
}

QPushButton* button(const QString& text, AppButtonStyle::Kind kind, const QString& name, QWidget* parent) {
    QPushButton* b = AppButtonStyle::make(text, kind, parent);
    b->setObjectName(name);
    return b;
}

using Self = QPointer<QWidget>;
using Answer = CloudSyncController::ConflictAnswer;
using KeyAnswer = CloudSyncController::KeyAnswer;

// The controller's questions, each a dialog over the sync dialog. Coroutines of their own with
// their inputs by value: the controller may go while one is open.
QCoro::Task<Answer> askConflict(Self self, std::int64_t revision) {
    // An empty optional equals no int, so a question that ends without an answer fails both
    // comparisons and falls through to cancel, just as the cancel button does.
    const std::optional<int> choice = co_await openChoiceDialog(self, conflictPrompt(revision));
    if (choice == static_cast<int>(ConflictChoice::download)) {
        co_return Answer::download;
    }
    if (choice == static_cast<int>(ConflictChoice::overwrite)) {
        co_return Answer::overwrite;
    }
    co_return Answer::cancel;
}

// Serves the two-button prompts whose confirming button carries the number 1. Both 0 and an empty
// result compare unequal to 1 and count as no, so nothing is deleted without an explicit click.
QCoro::Task<bool> askYes(Self self, ChoiceDialogSpec spec) {
    const std::optional<int> yes = co_await openChoiceDialog(self, std::move(spec));
    co_return yes == 1;
}

// The text is taken by value because it must stay valid in the coroutine frame while the dialog is
// open. Any result other than replace or forget, an empty one included, becomes none.
QCoro::Task<KeyAnswer> askKeyManagement(Self self, QString keyText) {
    const std::optional<int> choice = co_await openChoiceDialog(self, keyManagementPrompt(keyText));
    if (choice == KeyManagementChoice::replaceKey) {
        co_return KeyAnswer::replace;
    }
    if (choice == KeyManagementChoice::forget) {
        co_return KeyAnswer::forget;
    }
    co_return KeyAnswer::none;
}

QCoro::Task<bool> askForget(Self self) {
    co_return co_await showConfirmDialog(self, QStringLiteral("Удалить ключ?"),
                                         QStringLiteral("Проекты в облаке останутся, но расшифровать их без "
                                                        "ключа будет нельзя."),
                                         QStringLiteral("Удалить"));
}

// The frame holds only the pointers to the service and the logger, not the objects, so both must
// stay alive for as long as the key dialogs are open.
QCoro::Task<std::optional<QString>> askKeySetup(Self self, SyncService* sync, FileLogger* logger,
                                                bool replace) {
    // Replacing asks for the new key even though one is stored.
    if (replace) {
        co_return co_await setUpSyncKey(self, *sync, logger);
    }
    co_return co_await ensureSyncKey(self, *sync, logger);
}

} // namespace

// Carries the widget pointers from makeParts() to the private constructor. It owns nothing: the
// widgets belong to the Qt tree under body, so the struct may be copied and dropped once the
// members have taken the pointers.
struct CloudSyncDialog::Parts {
    QWidget* body;
    QWidget* loadingView;
    QWidget* noKeyView;
    QWidget* keyView;
    QPushButton* createKey;
    QPushButton* pasteKey;
    AppLabel* cloudLine;
    AppLabel* stateLine;
    QPushButton* upload;
    QPushButton* download;
    QPushButton* keyButton;
    QProgressBar* progress;
};

// The three views of the body (loading, without a key, with one); render() shows one of them.
CloudSyncDialog::Parts CloudSyncDialog::makeParts(const QString& projectName) {
    Parts parts{};
    // Has no parent yet, since this static function runs before the dialog object exists. The body
    // goes to AppDialog through the private constructor.
    parts.body = new QWidget;
    auto* layout = new QVBoxLayout(parts.body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* loading = new AppLoadingView(28, parts.body);
    loading->setPadding(QMargins(0, 24, 0, 24));
    parts.loadingView = loading;
    // The three views share one column without spacing. A hidden widget takes no room in a Qt
    // layout, so the body is as high as the view that is showing.
    layout->addWidget(parts.loadingView);

    // Without a key.
    parts.noKeyView = column(parts.body, 10);
    auto* noKey = static_cast<QVBoxLayout*>(parts.noKeyView->layout());
    // The label is created without a parent here; adding it to the layout makes the view its
    // parent and so its owner.
    noKey->addWidget(
        wrappingLabel(QStringLiteral("Проекты шифруются на этом устройстве. Сервер хранит только "
                                     "зашифрованные данные и не знает ни содержимого, ни названий."),
                      AppFonts::body(), &AppThemeContext::appTextSecondary));
    noKey->addSpacing(4);
    parts.createKey = button(QStringLiteral("Создать ключ"), AppButtonStyle::Kind::primary,
                             QStringLiteral("syncCreateKey"), parts.noKeyView);
    parts.pasteKey = button(QStringLiteral("Вставить существующий ключ"), AppButtonStyle::Kind::secondary,
                            QStringLiteral("syncPasteKey"), parts.noKeyView);
    noKey->addWidget(parts.createKey);
    noKey->addWidget(parts.pasteKey);
    noKey->addWidget(wrappingLabel(QStringLiteral("Ключ можно перенести на другое устройство вручную."),
                                   AppFonts::smallBody(), &AppThemeContext::appTextMuted));
    layout->addWidget(parts.noKeyView);

    // With a key.
    parts.keyView = column(parts.body, 12);
    auto* withKey = static_cast<QVBoxLayout*>(parts.keyView->layout());
    auto* panel =
        new AppTintPanel(&AppThemeContext::appPanelAlt, &AppThemeContext::appBorder, 12, parts.keyView);
    panel->setObjectName(QStringLiteral("syncPanel"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(14, 12, 14, 12);
    panelColumn->setSpacing(4);
    // The name is written once and render() does not touch it, so it stays the name the project
    // had when the dialog opened.
    auto* name = new AppLabel(projectName, AppFonts::label(), &AppThemeContext::appTextPrimary, panel);
    name->setObjectName(QStringLiteral("syncProjectName"));
    panelColumn->addWidget(name);
    // Starts empty, as does the state line below; render() fills both from the controller.
    parts.cloudLine = new AppLabel(QString(), AppFonts::body(), &AppThemeContext::appTextSecondary, panel);
    parts.cloudLine->setObjectName(QStringLiteral("syncCloudLine"));
    panelColumn->addWidget(parts.cloudLine);
    parts.stateLine = new AppLabel(QString(), AppFonts::smallBody(), &AppThemeContext::appTextMuted, panel);
    parts.stateLine->setObjectName(QStringLiteral("syncStateLine"));
    panelColumn->addWidget(parts.stateLine);
    withKey->addWidget(panel);
    auto* pair = new QWidget(parts.keyView);
    auto* pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(10);
    parts.upload = button(QStringLiteral("Выгрузить"), AppButtonStyle::Kind::primary,
                          QStringLiteral("syncUpload"), pair);
    // The icon is drawn in a fixed colour, so it has to be made again when the theme changes. The
    // lambda copies the button pointer rather than referring to parts, a local that is gone by the
    // time a theme change calls it.
    const auto paintUploadIcon = [upload = parts.upload] {
        upload->setIcon(AppIcons::upload.icon(18, AppThemeContext::appOnAccent()));
    };
    paintUploadIcon();
    AppThemeContext::onThemeChanged(parts.upload, paintUploadIcon);
    parts.download = button(QStringLiteral("Скачать"), AppButtonStyle::Kind::secondary,
                            QStringLiteral("syncDownload"), pair);
    // Equal stretch factors share the row evenly: of 410 pixels, 10 go to the spacing and 200 to
    // each button, as long as both labels fit.
    pairRow->addWidget(parts.upload, 1);
    pairRow->addWidget(parts.download, 1);
    withKey->addWidget(pair);
    parts.keyButton = button(QStringLiteral("Ключ синхронизации"), AppButtonStyle::Kind::secondary,
                             QStringLiteral("syncKeyButton"), parts.keyView);
    parts.keyButton->setAccessibleName(QStringLiteral("Показать ключ синхронизации"));
    withKey->addWidget(parts.keyButton);
    parts.progress = new QProgressBar(parts.keyView);
    parts.progress->setObjectName(QStringLiteral("syncProgress"));
    parts.progress->setAccessibleName(QStringLiteral("Синхронизация"));
    // A range of 0 to 0 puts QProgressBar in its busy state, moving without a percentage. The
    // controller reports only whether it is busy, so there is no value to set.
    parts.progress->setRange(0, 0);
    parts.progress->setTextVisible(false);
    parts.progress->setFixedHeight(4);
    withKey->addWidget(parts.progress);
    layout->addWidget(parts.keyView);

    return parts;
}

// Delegates so that makeParts() can run before the AppDialog base, which needs the body. The
// project is copied, not moved, because the order in which arguments are evaluated is unspecified:
// a move could empty it before project.name() is read.
CloudSyncDialog::CloudSyncDialog(CloudSyncWork& work, ApiDocumentationProject project,
                                 ModalController<bool> modal, QWidget* parent)
    : CloudSyncDialog(work, project, modal, parent, makeParts(project.name())) {}

// The base is initialised before the members, so closeAction copies modal before it is moved into
// m_modal. Turning that capture into a move would leave m_modal with a moved-from controller.
CloudSyncDialog::CloudSyncDialog(CloudSyncWork& work, ApiDocumentationProject project,
                                 ModalController<bool> modal, QWidget* parent, Parts parts)
    : AppDialog({.title = QStringLiteral("Синхронизация в облаке"),
                 .body = parts.body,
                 .icon = AppIcons::cloud,
                 .maxWidth = kMaxWidth,
                 .closeAction = [modal] { modal.dismiss(); }},
                parent),
      m_modal(std::move(modal)), m_loadingView(parts.loadingView), m_noKeyView(parts.noKeyView),
      m_keyView(parts.keyView), m_createKey(parts.createKey), m_pasteKey(parts.pasteKey),
      m_cloudLine(parts.cloudLine), m_stateLine(parts.stateLine), m_upload(parts.upload),
      m_download(parts.download), m_keyButton(parts.keyButton), m_progress(parts.progress) {
    setObjectName(QStringLiteral("cloudSyncDialog"));
    // prompts() runs while m_controller is still null. Its callbacks therefore look the member up
    // when they are called; one that copied the pointer while being built would keep the null.
    m_controller = new CloudSyncController({&work}, std::move(project), prompts(), this);
    connect(m_controller, &CloudSyncController::changed, this, &CloudSyncDialog::render);
    // Both key buttons start the same flow, and which of them was clicked is not passed on.
    // Detaching means nobody awaits the coroutine here, so its effects reach the dialog through
    // the changed signal and the callbacks.
    const auto setUpKey = [this] { async::detach(m_controller->setUpKey()); };
    connect(m_createKey, &QPushButton::clicked, this, setUpKey);
    connect(m_pasteKey, &QPushButton::clicked, this, setUpKey);
    connect(m_upload, &QPushButton::clicked, this, [this] { async::detach(m_controller->upload()); });
    connect(m_download, &QPushButton::clicked, this, [this] { async::detach(m_controller->download()); });
    connect(m_keyButton, &QPushButton::clicked, this, [this] { async::detach(m_controller->manageKey()); });
    // Draws the state the controller starts with, as no changed signal has reached the dialog yet.
    render();
}

// The questions carry a QPointer, which turns null when the dialog is destroyed, while the
// remaining callbacks use the dialog directly and may run only while it exists. The lambdas are
// plain functions that return a task: a lambda that was itself a coroutine would read its captures
// from the closure, which may be gone after a wait.
CloudSyncController::Prompts CloudSyncDialog::prompts() {
    const Self self(this);
    CloudSyncController::Prompts p;
    p.conflict = [self](std::int64_t revision) { return askConflict(self, revision); };
    p.deleteUndecryptable = [self] { return askYes(self, decryptFailedPrompt()); };
    p.deleteDataOfAnotherKey = [self](qsizetype count) {
        return askYes(self, dataOfAnotherKeyPrompt(count));
    };
    p.manageKey = [self](QString keyText) { return askKeyManagement(self, std::move(keyText)); };
    p.confirmForget = [self] { return askForget(self); };
    p.deleteAfterForget = [self](qsizetype count) { return askYes(self, deleteAfterForgetPrompt(count)); };
    // The service and the logger are fetched from the controller when the question is asked,
    // before the coroutine can first wait, so askKeySetup() never goes back to the controller
    // afterwards.
    p.setUpKey = [this, self](bool replace) {
        return askKeySetup(self, &m_controller->sync(), m_controller->logger(), replace);
    };
    p.notify = [this](const QString& text, CloudSyncController::NoticeKind kind) {
        ToastWidget::show(this, text, toastTypeOf(kind));
    };
    // Ends the modal with true, which becomes the result of openCloudSyncDialog() and tells its
    // caller that the project was replaced.
    p.downloaded = [this] { m_modal.complete(true); };
    p.isShown = [this] { return m_modal.isOpen(); };
    return p;
}

// Works out every widget's state afresh from the controller and keeps nothing between calls, so it
// may run at any time and any number of times.
void CloudSyncDialog::render() {
    const CloudSyncController& c = *m_controller;
    const bool loading = c.isLoading();
    const bool busy = c.isBusy();
    // Loading wins: while it lasts both other views are hidden, whatever hasKey() says. After that
    // hasKey() alone picks between them, so exactly one view shows.
    m_loadingView->setVisible(loading);
    m_noKeyView->setVisible(!loading && !c.hasKey());
    m_keyView->setVisible(!loading && c.hasKey());
    m_createKey->setEnabled(!busy);
    m_pasteKey->setEnabled(!busy);
    // The cloud's revision is only the service's word; where it differs from what this device
    // synced, it reads as such.
    const bool sameAsState = c.cloud() && c.state() && c.cloud()->revision == c.state()->revision;
    // With the cloud at 7 and this device at 7 the plain line says revision 7; with the device at
    // 5 the line adds that this is the server's word. Without a local state there is nothing to
    // disagree with, so the plain line is used.
    if (!c.cloud()) {
        m_cloudLine->setText(QStringLiteral("В облаке ещё нет"));
    } else if (sameAsState || !c.state()) {
        m_cloudLine->setText(QStringLiteral("В облаке: ревизия %1").arg(c.cloud()->revision));
    } else {
        m_cloudLine->setText(
            QStringLiteral("В облаке, по словам сервера: ревизия %1").arg(c.cloud()->revision));
    }
    // Without a state the line is hidden and its old text simply stays, unseen, until a state sets
    // it again.
    m_stateLine->setVisible(c.state().has_value());
    if (c.state()) {
        m_stateLine->setText(QStringLiteral("Последняя синхронизация: ревизия %1").arg(c.state()->revision));
    }
    m_upload->setEnabled(!busy);
    // Download also needs a known cloud copy. Upload does not, because the first upload is what
    // creates one.
    m_download->setEnabled(!busy && c.cloud().has_value());
    m_keyButton->setEnabled(!busy);
    m_progress->setVisible(busy);
}

// The project is held by value in this frame for the whole life of the dialog. The work is only
// referenced and must outlive the dialog, since its operations may go on after closing.
QCoro::Task<std::optional<bool>> openCloudSyncDialog(QWidget* context, CloudSyncWork& work,
                                                     ApiDocumentationProject project) {
    ModalOptions options;
    options.name = QStringLiteral("Синхронизация в облаке");
    // The card is built before the first wait, while the project lives in this frame (captures
    // that are not trivially copied do not survive the copy into a coroutine frame intact).
    const ApiDocumentationProject* shown = &project;
    co_return co_await showModal<bool>(
        context,
        [&work, shown](ModalController<bool> modal) {
            auto* dialog = new CloudSyncDialog(work, *shown, std::move(modal));
            // Started after the constructor has returned, so the changed signal is already
            // connected and the callbacks find m_controller set.
            async::detach(dialog->controller()->refresh());
            return dialog;
        },
        std::move(options));
}

} // namespace velmora
