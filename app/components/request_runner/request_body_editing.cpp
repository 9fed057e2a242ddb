/*
 * Runs a dialog, waits for its answer and returns a changed copy of the request that was passed
 * in. Both GraphQL editors go through showMultilineDialog and differ in the field they write and
 * in the JSON check; the file picker follows the same path with a file dialog. An empty optional
 * means cancelled throughout, while an empty string is an ordinary answer that clears the field.
 */
#include "components/request_runner/request_body_editing.h"

#include "models/api_docs/request_body_actions.h"
#include "theme/theme_fonts.h"
#include "widgets/app_file_dialogs.h"
#include "widgets/app_form_dialog.h"
#include "widgets/toast_center.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace velmora {

QCoro::Task<std::optional<QString>> showMultilineDialog(QWidget* context, QString hint, QString initialText,
                                                        QString title, bool validateJson) {
    QCoro::Task<std::optional<QString>> showing = showFormDialog<QString>(
        context, {.title = title, .submitLabel = QStringLiteral("Сохранить"), .maxWidth = 900},
        [hint, initialText, validateJson](AppFormDialog& form) {
            form.setMinimumWidth(720);
            AppTextField* field = form.addField({.kind = AppTextFieldKind::multiLine,
                                                 .placeholder = hint,
                                                 .monospace = true,
                                                 .maxLines = 18,
                                                 .minLines = 12,
                                                 .accessibleName = form.accessibleName()});
            field->plainEdit()->setFont(AppFonts::code(13));
            field->setText(initialText);
            // A guarded pointer turns null if the form is destroyed, unlike the plain pointer to
            // its field.
            QPointer<AppFormDialog> dialog(&form);
            // Runs on submit. An empty optional refuses the submit, and a string becomes the
            // dialog's result.
            return [field, dialog, validateJson]() -> std::optional<QString> {
                const QString text = field->text().trimmed();
                // Empty text passes the check, so variables can be removed altogether. Since the
                // text is trimmed first, a field holding only spaces counts as empty too.
                if (validateJson && !text.isEmpty() && !isValidJson(text)) {
                    ToastWidget::show(dialog, QStringLiteral("Корректный JSON переменных обязательно"),
                                      ToastType::warning);
                    return std::nullopt;
                }
                return text;
            };
        });
    co_return co_await std::move(showing);
}

// The request is taken by value because the coroutine still needs it after the wait, when a
// caller's reference might no longer be valid.
QCoro::Task<std::optional<ApiRequestDefinition>> editGraphqlQuery(QWidget* context,
                                                                  ApiRequestDefinition request) {
    QCoro::Task<std::optional<QString>> editing = showMultilineDialog(
        context, kGraphqlQueryHint, request.graphqlQuery(), QStringLiteral("GraphQL запрос"));
    const std::optional<QString> text = co_await std::move(editing);
    // Tests for an answer, not for content: submitting an emptied field still goes on and stores
    // an empty query.
    if (!text) {
        co_return std::nullopt;
    }
    co_return request.copyWith([&](auto& f) { f.graphqlQuery = *text; });
}

QCoro::Task<std::optional<ApiRequestDefinition>> editGraphqlVariables(QWidget* context,
                                                                      ApiRequestDefinition request) {
    QCoro::Task<std::optional<QString>> editing =
        showMultilineDialog(context, kGraphqlVariablesHint, request.graphqlVariables(),
                            QStringLiteral("Переменные GraphQL"), true);
    const std::optional<QString> text = co_await std::move(editing);
    if (!text) {
        co_return std::nullopt;
    }
    // Only this field is assigned on the copy, and the text has already passed the JSON check or
    // is empty.
    co_return request.copyWith([&](auto& f) { f.graphqlVariables = *text; });
}

QCoro::Task<std::optional<ApiRequestDefinition>> pickBodyFile(QWidget* context, plugins::FileDialogs& dialogs,
                                                              ApiRequestDefinition request) {
    QCoro::Task<std::optional<QString>> choosing = chooseFileToOpen(context, dialogs, QString());
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path) {
        co_return std::nullopt;
    }
    // Stores the path as chosen, without opening the file.
    co_return request.copyWith([&](auto& f) { f.filePath = *path; });
}

} // namespace velmora
