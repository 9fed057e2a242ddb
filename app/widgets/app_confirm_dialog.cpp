#include "widgets/app_confirm_dialog.h"

#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_modal.h"

#include <QEvent>
#include <QPushButton>

namespace velmora {

namespace {

// The theme's sheet gives a filled button a least width of its own whenever it polishes it: a
// larger least size goes on again after each polish.
class LeastSize : public QObject {
public:
    LeastSize(QWidget* button, QSize least) : QObject(button), m_least(least) {
        button->installEventFilter(this);
        button->setMinimumSize(least);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::Show) {
            auto* button = static_cast<QWidget*>(watched);
            button->setMinimumSize(m_least.expandedTo(button->minimumSize()));
        }
        return false;
    }

private:
    QSize m_least;
};

QWidget* buildConfirm(const QString& title, const QString& message, const QString& confirmLabel, bool danger,
                      ConfirmButtonSizes sizes, const ModalController<bool>& controller) {
    auto* body = new AppLabel(message, AppFonts::body(), &AppThemeContext::appTextSecondary);
    body->setObjectName(QStringLiteral("confirmMessage"));
    body->setElided(false);
    auto* cancel = AppButtonStyle::make(QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    auto* confirm = AppButtonStyle::make(confirmLabel, danger ? AppButtonStyle::Kind::danger
                                                              : AppButtonStyle::Kind::primary);
    confirm->setObjectName(QStringLiteral("confirmAccept"));
    for (const auto& [button, least] : {std::pair{cancel, sizes.cancel}, std::pair{confirm, sizes.confirm}}) {
        if (!least.isEmpty()) {
            new LeastSize(button, least);
        }
    }
    QObject::connect(cancel, &QPushButton::clicked, cancel, [controller] { controller.complete(false); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [controller] { controller.complete(true); });
    auto* dialog = new AppDialog(
        {.title = title, .body = body, .actions = AppDialog::buttonRow({cancel, confirm}), .maxWidth = 440});
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    // The safe answer has the focus: Enter right away cancels.
    dialog->setFocusProxy(cancel);
    return dialog;
}

} // namespace

QCoro::Task<bool> showConfirmDialog(QWidget* context, QString title, QString message, QString confirmLabel,
                                    bool danger, ConfirmButtonSizes sizes) {
    ModalOptions options;
    options.name = title;
    try {
        // A named builder and a task made before it is awaited: GCC 12 mishandles the
        // temporaries of a co_await expression (a lambda made inside one is destroyed twice).
        auto build = [title, message, confirmLabel, danger, sizes](ModalController<bool> controller) {
            return buildConfirm(title, message, confirmLabel, danger, sizes, controller);
        };
        QCoro::Task<std::optional<bool>> showing =
            showModal<bool>(context, std::move(build), std::move(options));
        const std::optional<bool> answer = co_await std::move(showing);
        co_return answer.value_or(false);
    } catch (const DialogTestHookError&) {
        throw; // a mistake in a test, not a dialog that failed
    } catch (...) {
        // Callers rely on an answer: a dialog that could not open is a "no", and the failure
        // goes to the global handler.
        async::reportUnhandled(std::current_exception());
    }
    co_return false;
}

} // namespace velmora
