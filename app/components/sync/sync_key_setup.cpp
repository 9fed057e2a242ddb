#include "components/sync/sync_key_setup.h"

#include "components/sync/cloud_dialog_parts.h"
#include "components/sync/cloud_sync_prompts.h"
#include "components/sync/entropy_pad.h"
#include "platform/errors/user_text_error.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_service.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "utils/file_logger.h"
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

const QString kPasteKeyName = QStringLiteral("Вставка ключа синхронизации");

const QString kKeyForThisRunNotice = QStringLiteral(
    "Защищённое хранилище недоступно: ключ синхронизации сохранён только до закрытия программы");

// A key the keyring did not keep still serves this run; the user hears that it will not outlive it.
void noticeIfHeldForThisRun(const QWidget* context, const SyncService& sync) {
    if (sync.keyHeldForThisRun()) {
        ToastWidget::show(context, kKeyForThisRunNotice, ToastType::warning);
    }
}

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
    dialog->setFocusProxy(field->input());
    return dialog;
}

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
    dialog->setFocusProxy(pad);
    return dialog;
}

QCoro::Task<std::optional<QString>> importKey(QPointer<QWidget> context, SyncService& sync,
                                              FileLogger* logger) {
    const std::optional<QString> pasted = co_await askForKey(context);
    if (!pasted || !context) {
        co_return std::nullopt;
    }
    try {
        const QString stored = co_await sync.importKey(*pasted);
        ToastWidget::show(context, QStringLiteral("Ключ принят, можно синхронизировать"), ToastType::success);
        noticeIfHeldForThisRun(context, sync);
        co_return stored;
    } catch (...) {
        ToastWidget::show(
            context,
            userTextLogged(logger, QStringLiteral("Не удалось принять ключ"), std::current_exception()),
            ToastType::error);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> createKey(QPointer<QWidget> context, SyncService& sync,
                                              FileLogger* logger) {
    const std::optional<std::vector<int>> entropy = co_await askForEntropy(context);
    if (!entropy || !context) {
        co_return std::nullopt;
    }
    QString key;
    try {
        key = co_await sync.createKey(*entropy);
    } catch (...) {
        ToastWidget::show(
            context,
            userTextLogged(logger, QStringLiteral("Не удалось создать ключ"), std::current_exception()),
            ToastType::error);
        co_return std::nullopt;
    }
    if (context) {
        noticeIfHeldForThisRun(context, sync);
        co_await openChoiceDialog(context, generatedKeyPrompt(key));
    }
    co_return key;
}

} // namespace

QCoro::Task<std::optional<std::vector<int>>> askForEntropy(QWidget* context) {
    ModalOptions options;
    options.name = QStringLiteral("Создание ключа");
    options.barrierDismissible = false;
    co_return co_await showModal<std::vector<int>>(context, buildEntropy, std::move(options));
}

QCoro::Task<std::optional<QString>> askForKey(QWidget* context) {
    ModalOptions options;
    options.name = kPasteKeyName;
    co_return co_await showModal<QString>(context, buildPaste, std::move(options));
}

QCoro::Task<std::optional<QString>> ensureSyncKey(QWidget* context, SyncService& sync, FileLogger* logger) {
    QPointer<QWidget> guard(context);
    if (std::optional<QString> stored = co_await sync.getKeyString()) {
        co_return stored;
    }
    if (!guard) {
        co_return std::nullopt;
    }
    co_return co_await setUpSyncKey(guard, sync, logger);
}

QCoro::Task<std::optional<QString>> setUpSyncKey(QWidget* context, SyncService& sync, FileLogger* logger) {
    QPointer<QWidget> guard(context);
    const std::optional<int> choice = co_await openChoiceDialog(context, keyChooserPrompt());
    if (!guard || !choice) {
        co_return std::nullopt;
    }
    if (*choice == KeyChooserChoice::paste) {
        co_return co_await importKey(guard, sync, logger);
    }
    if (*choice == KeyChooserChoice::create) {
        co_return co_await createKey(guard, sync, logger);
    }
    co_return std::nullopt;
}

} // namespace velmora
