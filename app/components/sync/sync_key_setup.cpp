/*
 * Puts the questions of the key setup on screen and runs the controller that asks them. keyPrompts
 * wraps the dialogs and toasts into callbacks bound to one context widget, and the two entry
 * points at the end hand them to a SyncKeyController and await it. The paste and entropy dialogs
 * are built by functions given a ModalController: completing it delivers a value, dismissing it
 * delivers nothing. The context is held through a QPointer, because it may be destroyed while a
 * question is open.
 */
#include "components/sync/sync_key_setup.h"

#include "components/sync/cloud_dialog_parts.h"
#include "components/sync/cloud_sync_prompts.h"
#include "components/sync/entropy_pad.h"
#include "controllers/sync_key_controller.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_modal.h"
#include "widgets/app_text_field.h"
#include "widgets/toast_center.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Used for both the modal and the dialog's accessible name, so the two stay the same.
const QString kPasteKeyName = QStringLiteral("Вставка ключа синхронизации");

// The lambdas copy the controller, because the reference parameter is not theirs to keep: the
// clicks come long after this function has returned.
QWidget* buildPaste(const ModalController<QString>& controller) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(wrappingLabel(QStringLiteral("Вставьте ключ, созданный на другом устройстве."),
                                    AppFonts::body(), &AppThemeContext::appTextSecondary));
    auto* field = new AppTextField({.kind = AppTextFieldKind::multiLine,
                                    .placeholder = QStringLiteral("XXXX XXXX XXXX …"),
                                    .monospace = true,
                                    .maxLines = 2,
                                    .accessibleName = QStringLiteral("Ключ синхронизации: вставить")});
    field->setObjectName(QStringLiteral("pastedKey"));
    column->addWidget(field);
    auto* cancel = AppButtonStyle::make(QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost);
    cancel->setObjectName(QStringLiteral("pasteCancel"));
    auto* done = AppButtonStyle::make(QStringLiteral("Готово"), AppButtonStyle::Kind::primary);
    done->setObjectName(QStringLiteral("pasteDone"));
    QObject::connect(cancel, &QPushButton::clicked, cancel, [controller] { controller.dismiss(); });
    // Trimming touches the ends alone: " AB CD " arrives as "AB CD", with the inner space left to
    // the caller. An empty field still completes with an empty text, which differs from a
    // dismissal.
    QObject::connect(done, &QPushButton::clicked, done,
                     [controller, field] { controller.complete(field->text().trimmed()); });
    auto* dialog = new AppDialog({.title = kSyncKeyTitle,
                                  .body = body,
                                  .icon = AppIcons::key,
                                  .actions = AppDialog::buttonRow({cancel, done}),
                                  .maxWidth = 480,
                                  .closeAction = [controller] { controller.dismiss(); }});
    dialog->setObjectName(QStringLiteral("pasteKeyDialog"));
    dialog->setAccessibleName(kPasteKeyName);
    // Focus given to the dialog lands in the text input, so a key can be pasted without a click.
    dialog->setFocusProxy(field->input());
    return dialog;
}

// The create button starts disabled and is unlocked by the pad's completed signal. As the pad
// never drops samples, nothing here has to lock it again.
QWidget* buildEntropy(const ModalController<std::vector<int>>& controller) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(wrappingLabel(
        QStringLiteral(
            "Зажмите левую кнопку мыши и водите по области ниже. Нужно 512 движений — чем больше и "
            "разнообразнее движения, тем выше энтропия ключа."),
        AppFonts::body(), &AppThemeContext::appTextSecondary));
    column->addWidget(wrappingLabel(QStringLiteral("Кнопку можно отпускать — прогресс сохраняется."),
                                    AppFonts::smallBody(), &AppThemeContext::appTextMuted));
    column->addSpacing(6);
    auto* pad = new EntropyPad;
    pad->setFixedWidth(EntropyPad::kWidth);
    column->addWidget(pad);
    auto* cancel = AppButtonStyle::make(QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost);
    cancel->setObjectName(QStringLiteral("entropyCancel"));
    auto* create = AppButtonStyle::make(QStringLiteral("Создать ключ"), AppButtonStyle::Kind::primary);
    create->setObjectName(QStringLiteral("entropyCreate"));
    create->setEnabled(false);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [controller] { controller.dismiss(); });
    QObject::connect(pad, &EntropyPad::completed, create, [create] { create->setEnabled(true); });
    // Asks the pad once more on the click, so the modal cannot complete with a partial list,
    // whatever enabled the button.
    QObject::connect(create, &QPushButton::clicked, create, [controller, pad] {
        if (pad->isComplete()) {
            controller.complete(pad->values());
        }
    });
    // The frame's side margins and border around the 460-pixel content.
    auto* dialog = new AppDialog({.title = QStringLiteral("Создание ключа"),
                                  .body = body,
                                  .icon = AppIcons::key,
                                  .actions = AppDialog::buttonRow({cancel, create}),
                                  .maxWidth = EntropyPad::kWidth + 42});
    dialog->setObjectName(QStringLiteral("entropyDialog"));
    // The pad gets the focus, so the arrow keys produce samples as soon as the dialog has it.
    dialog->setFocusProxy(pad);
    return dialog;
}

using Way = SyncKeyController::Way;

// Coroutines of their own with their inputs by value: the setup may end while one is open.
QCoro::Task<Way> askWay(QPointer<QWidget> self) {
    // An empty optional equals neither choice, so a dialog closed without an answer and "Отмена"
    // (0) both end as Way::none.
    const std::optional<int> choice = co_await openChoiceDialog(self, keyChooserPrompt());
    if (choice == KeyChooserChoice::paste) {
        co_return Way::paste;
    }
    if (choice == KeyChooserChoice::create) {
        co_return Way::create;
    }
    co_return Way::none;
}

// The answer is dropped, but awaiting it holds the setup until the user has closed the dialog with
// the key.
QCoro::Task<> showNewKey(QPointer<QWidget> self, QString keyText) {
    co_await openChoiceDialog(self, generatedKeyPrompt(keyText));
}

// The setup's questions as dialogs over the context, its notices as toasts there.
SyncKeyController::Prompts keyPrompts(QWidget* context) {
    const QPointer<QWidget> self(context);
    SyncKeyController::Prompts p;
    // These lambdas start a coroutine and return its task without being coroutines themselves. A
    // suspended dialog therefore depends on its own copied parameters, not on the captures of a
    // lambda that may be gone.
    p.chooseWay = [self] { return askWay(self); };
    p.askForKey = [self] { return askForKey(self); };
    p.askForEntropy = [self] { return askForEntropy(self); };
    p.showNewKey = [self](const QString& keyText) { return showNewKey(self, keyText); };
    p.notify = [self](const QString& text, NoticeKind kind) {
        ToastWidget::show(self, text, toastTypeOf(kind));
    };
    // Shown means here that the context still exists; whether it is visible is not asked.
    p.isShown = [self] { return !self.isNull(); };
    return p;
}

} // namespace

QCoro::Task<std::optional<std::vector<int>>> askForEntropy(QWidget* context) {
    ModalOptions options;
    options.name = QStringLiteral("Создание ключа");
    // A stray click beside the dialog must not throw away the samples collected so far.
    options.barrierDismissible = false;
    co_return co_await showModal<std::vector<int>>(context, buildEntropy, std::move(options));
}

QCoro::Task<std::optional<QString>> askForKey(QWidget* context) {
    ModalOptions options;
    options.name = kPasteKeyName;
    co_return co_await showModal<QString>(context, buildPaste, std::move(options));
}

// The controller lives in this coroutine's frame, so the task has to be awaited here: returning it
// directly would destroy the controller while its flow still runs. sync and logger are not copied
// and must outlive the returned task.
QCoro::Task<std::optional<QString>> ensureSyncKey(QWidget* context, SyncService& sync, FileLogger* logger) {
    SyncKeyController keys({&sync, logger}, keyPrompts(context));
    co_return co_await keys.ensureKey();
}

// Has the same lifetime rules as ensureSyncKey, but enters the controller at setUpKey.
QCoro::Task<std::optional<QString>> setUpSyncKey(QWidget* context, SyncService& sync, FileLogger* logger) {
    SyncKeyController keys({&sync, logger}, keyPrompts(context));
    co_return co_await keys.setUpKey();
}

} // namespace velmora
