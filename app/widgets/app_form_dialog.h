#pragma once
// A dialog that collects input: fields, a cancel and a submit button. Submitting (the button, or
// Enter outside a multi-line field) clears the fields' errors and runs the caller's submit step,
// which either completes the dialog with a value or leaves it open, having put its messages on
// the fields (AppTextField::setError). A submit step may be asynchronous: while it runs the submit
// button is disabled and turns into a busy ring and the fields are read-only; when it fails (it
// throws) its text shows inline under the fields and the typed input stays. Cancel, the close
// button, Escape and a click outside complete the dialog with nothing, even while a submit runs
// (its outcome is then dropped).
//
//   auto name = co_await showFormDialog<QString>(this, {.title = ..., .submitLabel = ...},
//       [](AppFormDialog& form) {
//           AppTextField* field = form.addField({.label = ..., .maxLength = 60});
//           return [field]() -> std::optional<QString> {   // or -> QCoro::Task<std::optional<T>>
//               if (field->text().trimmed().isEmpty()) {
//                   field->setError(...);
//                   return std::nullopt;
//               }
//               return field->text().trimmed();
//           };
//       });
//
// An asynchronous submit step reads the fields before its first co_await: the dialog may be gone
// when it resumes.

#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"
#include "widgets/app_text_field.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QLabel;
class QPushButton;

namespace velmora {

class AppProgressRing;

struct AppFormDialogOptions {
    QString title{};
    QString subtitle{};
    AppIcon icon{};
    QString message{}; // an explanation above the fields
    QString submitLabel = QStringLiteral("Сохранить");
    QString cancelLabel = QStringLiteral("Отмена");
    int maxWidth = 520;
    int fieldSpacing = 14; // between the fields and the other controls under each other
    bool closeButton = true;
    bool barrierDismissible = true; // a click outside and Escape cancel
};

class AppFormDialog : public AppDialog {
    Q_OBJECT
public:
    // Completes with the dialog's value, or with nothing to keep the dialog open.
    using Submit = std::function<QCoro::Task<std::optional<std::any>>()>;

    AppFormDialog(const AppFormDialogOptions& options, ModalLayer* layer, QWidget* parent = nullptr);

    // A text field under the previous ones; the form owns it.
    AppTextField* addField(AppTextFieldOptions options);
    // Any other control under the previous ones (a choice, a switch, a list); the form owns it.
    void addWidget(QWidget* widget);
    void setSubmit(Submit submit) { m_submit = std::move(submit); }

    // What the submit button does.
    void submit();
    // What the cancel button does.
    void cancel();
    bool isBusy() const { return m_busy; }
    // False once the dialog has ended, however it ended: a flow that waited (on a dialog opened
    // over this one) checks it before it touches the form.
    bool isOpen() const;
    // The failure text of the last submit step, shown under the fields.
    QString failureText() const;

    QPushButton* submitButton() const { return m_submitButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    const QList<AppTextField*>& fields() const { return m_fields; }

    // Puts a refusal on the field labelled so in the open form dialog on top of the window of
    // `within`: the message a toast alone would show reaches the field and assistive technology.
    // False when no open form has such a field.
    static bool refuseField(QWidget* within, const QString& label, const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Parts;
    static Parts makeParts(const AppFormDialogOptions& options);
    AppFormDialog(const AppFormDialogOptions& options, ModalLayer* layer, QWidget* parent, Parts parts);
    static QCoro::Task<> run(QPointer<AppFormDialog> self, Submit step);
    void setBusy(bool busy);
    void showFailure(const QString& text);
    void placeRing();

    QPointer<ModalLayer> m_layer;
    QWidget* m_fieldsBox;
    QLabel* m_failure;
    QPushButton* m_cancelButton;
    QPushButton* m_submitButton;
    AppProgressRing* m_ring;
    QString m_submitLabel;
    QList<AppTextField*> m_fields;
    Submit m_submit;
    bool m_busy = false;
    int m_idleMinimumWidth = 0;
    int m_idleMaximumWidth = QWIDGETSIZE_MAX;
    QPointer<QWidget> m_focusBeforeBusy;
};

namespace detail {

template <typename T, typename F>
QCoro::Task<std::optional<std::any>> runFormSubmit(std::shared_ptr<F> submit) {
    // The frame holds the step (and what it captured) until the step has ended.
    std::optional<T> value;
    if constexpr (std::is_same_v<std::invoke_result_t<F&>, std::optional<T>>) {
        value = (*submit)();
    } else {
        value = co_await (*submit)();
    }
    if (!value) {
        co_return std::nullopt;
    }
    co_return std::optional<std::any>(std::any(std::move(*value)));
}

} // namespace detail

// build(AppFormDialog&) adds the fields and returns the submit step: a callable that returns
// std::optional<T> or QCoro::Task<std::optional<T>>.
template <typename T, typename Build>
QCoro::Task<std::optional<T>> showFormDialog(QWidget* context, AppFormDialogOptions options, Build build) {
    ModalOptions modal;
    modal.name = options.title;
    modal.barrierDismissible = options.barrierDismissible;
    return showModal<T>(
        context,
        [options = std::move(options), build = std::move(build)](ModalController<T> controller) -> QWidget* {
            auto form = std::make_unique<AppFormDialog>(options, controller.layer());
            using Step = std::invoke_result_t<const Build&, AppFormDialog&>;
            auto step = std::make_shared<Step>(build(*form));
            form->setSubmit([step] { return detail::runFormSubmit<T>(step); });
            return form.release();
        },
        std::move(modal));
}

} // namespace velmora
