/*
 * Asks for an invitation or a name in a form dialog, sends it through the controller and reports
 * the outcome in a toast. Each flow checks context.shown() after every wait and ends quietly with
 * nullopt once it is false. The create flow makes one attempt, while the join flow loops,
 * reopening its dialog with the refused text and the error until the join succeeds or the dialog
 * is cancelled.
 */
#include "components/collaborations/collaboration_dialogs.h"

#include "controllers/main_screen_controller.h"
#include "platform/errors/user_text_error.h"
#include "utils/app_config.h"
#include "utils/file_logger.h"
#include "widgets/app_form_dialog.h"
#include "widgets/toast_center.h"

namespace velmora {

namespace {

// Both limits count UTF-16 units of the trimmed name. The error texts below spell the numbers out,
// so they have to change together.
constexpr int kNameMax = 60;
constexpr int kNameMin = 2;

void toast(const CollaborationFlowContext& context, const QString& text, ToastType type) {
    ToastWidget::show(context.view, text, type);
}

} // namespace

// text and error fill the field when the flow reopens the dialog after a refusal; on the first
// round both are empty.
QCoro::Task<std::optional<QString>> showJoinCollaborationDialog(QWidget* context, const QString& text,
                                                                const QString& error) {
    AppFormDialogOptions options;
    options.title = QStringLiteral("Присоединиться к коллаборации");
    options.message = QStringLiteral("Вставьте ссылку-приглашение, которую прислал владелец коллаборации.");
    options.submitLabel = QStringLiteral("Присоединиться");
    options.closeButton = false;
    return showFormDialog<QString>(context, std::move(options), [text, error](AppFormDialog& form) {
        // It grows to three lines as a long link wraps; a link has no line breaks, so Enter
        // joins. The hint is the built-in address, whatever the configuration names.
        AppTextField* field = form.addField(
            {.label = QStringLiteral("Ссылка или код приглашения"),
             .kind = AppTextFieldKind::multiLine,
             .placeholder = QString::fromLatin1(AppConfig::kDefaultApiBaseUrl) + QStringLiteral("/join/…"),
             .maxLines = 3,
             .lineBreaks = false});
        field->setObjectName(QStringLiteral("joinInvite"));
        field->setText(text);
        if (!error.isEmpty()) {
            field->setError(error);
        }
        return [field]() -> std::optional<QString> {
            // Only surrounding whitespace is removed and emptiness tested; whether the text is a
            // usable invitation is left to the join request.
            const QString pasted = field->text().trimmed();
            if (pasted.isEmpty()) {
                field->setError(QStringLiteral("Вставьте ссылку"));
                return std::nullopt;
            }
            return pasted;
        };
    });
}

QCoro::Task<std::optional<QString>> showCreateCollaborationDialog(QWidget* context) {
    AppFormDialogOptions options;
    options.title = QStringLiteral("Новая коллаборация");
    options.message = QStringLiteral("События, отправленные с ключом коллаборации, увидят все участники.");
    options.submitLabel = QStringLiteral("Создать");
    options.closeButton = false;
    return showFormDialog<QString>(context, std::move(options), [](AppFormDialog& form) {
        AppTextField* field = form.addField({.label = QStringLiteral("Название"),
                                             .placeholder = QStringLiteral("Например, QA Team"),
                                             .maxLength = kNameMax});
        field->setObjectName(QStringLiteral("createName"));
        return [field]() -> std::optional<QString> {
            // Trimmed before measuring, so " A " counts as one character and is refused.
            const QString name = field->text().trimmed();
            if (name.size() < kNameMin) {
                field->setError(QStringLiteral("Минимум 2 символа"));
                return std::nullopt;
            }
            if (name.size() > kNameMax) {
                field->setError(QStringLiteral("Максимум 60 символов"));
                return std::nullopt;
            }
            return name;
        };
    });
}

QCoro::Task<std::optional<Collaboration>> runCreateCollaborationFlow(CollaborationFlowContext context) {
    const std::optional<QString> name = co_await showCreateCollaborationDialog(context.view);
    if (!name || !context.shown()) {
        co_return std::nullopt;
    }
    // Fetched after the shown() check and before the request, so the handler need not go back to
    // the controller for it.
    FileLogger* const logger = context.controller->logger();
    try {
        Collaboration created = co_await context.controller->createCollaboration(*name);
        // The request has already succeeded here, so nullopt from this flow does not prove that
        // nothing was created.
        if (!context.shown()) {
            co_return std::nullopt;
        }
        toast(context, QStringLiteral("Коллаборация «") + created.name + QStringLiteral("» создана"),
              ToastType::success);
        co_return created;
    } catch (...) {
        // The error text is built, and so logged, only while the view is shown; the join flow logs
        // before it checks.
        if (context.shown()) {
            toast(context,
                  userTextLogged(logger, QStringLiteral("Не удалось создать коллаборацию"),
                                 std::current_exception()),
                  ToastType::error);
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> runJoinCollaborationFlow(CollaborationFlowContext context) {
    // A refused text comes back in the dialog, so a pasted link is never lost to a typo.
    QString text;
    QString error;
    for (;;) {
        const std::optional<QString> entered =
            co_await showJoinCollaborationDialog(context.view, text, error);
        if (!entered || !context.shown()) {
            co_return std::nullopt;
        }
        // The logger has to outlive the request, since the handler below uses it before testing
        // shown().
        FileLogger* const logger = context.controller->logger();
        try {
            Json answer = co_await context.controller->joinByInvite(*entered);
            if (!context.shown()) {
                co_return std::nullopt;
            }
            const auto already = answer.find("alreadyMember");
            // The type is tested before get<bool>(), which throws on a non-boolean and would send
            // a successful join to the handler. A missing or non-boolean flag counts as a new
            // membership.
            if (already != answer.end() && already->is_boolean() && already->get<bool>()) {
                toast(context, QStringLiteral("Вы уже участник этой коллаборации"), ToastType::info);
            } else {
                toast(context, QStringLiteral("Вы присоединились к коллаборации"), ToastType::success);
            }
            co_return answer;
        } catch (...) {
            error = userTextLogged(logger, QStringLiteral("Не удалось присоединиться к коллаборации"),
                                   std::current_exception());
        }
        // Retrying happens outside the handler because C++ forbids co_await inside a catch block;
        // the handler only records the error for the next round.
        if (!context.shown()) {
            co_return std::nullopt;
        }
        toast(context, error, ToastType::error);
        // Keeps the trimmed text the dialog returned, which the next round puts back into the
        // field.
        text = *entered;
    }
}

} // namespace velmora
