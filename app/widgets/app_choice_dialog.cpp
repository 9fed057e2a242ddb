/*
 * Builds a modal dialog from a spec and turns a click into the task's result. openChoiceDialog
 * hands showModal a builder that constructs the dialog. The public constructor has makeParts
 * create the body and button row first, because the AppDialog base needs both, and the private one
 * then connects the buttons. A choice completes the modal with its value, unless it has a stay
 * callback, which runs instead.
 */
#include "widgets/app_choice_dialog.h"

#include "theme/app_palette.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_style_sheet.h"
#include "widgets/app_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

struct AppChoiceDialog::Parts {
    QWidget* body;
    QWidget* actions;
    std::vector<QPushButton*> buttons;
};

// Static because it runs before any part of the dialog exists. The body and the row start without
// a parent; the AppDialog constructor adds them to its layouts, which gives them one.
AppChoiceDialog::Parts AppChoiceDialog::makeParts(const ChoiceDialogSpec& spec) {
    Parts parts{};
    parts.body = new QWidget;
    auto* column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (!spec.text.isEmpty()) {
        auto* text = new AppLabel(spec.text, AppFonts::body(), &AppThemeContext::appTextSecondary);
        text->setElided(false);
        text->setObjectName(QStringLiteral("choiceText"));
        column->addWidget(text);
    }
    if (spec.extra) {
        column->addWidget(spec.extra());
    }
    parts.actions = new QWidget;
    auto* row = new QHBoxLayout(parts.actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (const ChoiceButton& choice : spec.buttons) {
        QPushButton* button = AppButtonStyle::make(choice.label, choice.kind);
        button->setObjectName(choice.objectName);
        if (choice.dangerText) {
            useDangerText(button);
        }
        row->addWidget(button);
        // Kept in spec order: the constructor pairs button i with spec.buttons[i], so skipping an
        // entry here would connect later buttons to the wrong choice.
        parts.buttons.push_back(button);
    }
    return parts;
}

AppChoiceDialog::AppChoiceDialog(const ChoiceDialogSpec& spec, ModalController<int> modal, QWidget* parent)
    : AppChoiceDialog(spec, modal, parent, makeParts(spec)) {}

// The base is initialised before the members, so closeAction copies modal before m_modal moves
// from it.
AppChoiceDialog::AppChoiceDialog(const ChoiceDialogSpec& spec, ModalController<int> modal, QWidget* parent,
                                 Parts parts)
    : AppDialog({.title = spec.title,
                 .body = parts.body,
                 .icon = spec.icon,
                 .actions = parts.actions,
                 .maxWidth = spec.maxWidth,
                 .closeAction = spec.dismissible ? std::function<void()>([modal] { modal.dismiss(); })
                                                 : std::function<void()>()},
                parent),
      m_modal(std::move(modal)), m_buttons(std::move(parts.buttons)) {
    setObjectName(spec.objectName.isEmpty() ? QStringLiteral("choiceDialog") : spec.objectName);
    if (!spec.accessibleName.isEmpty()) {
        setAccessibleName(spec.accessibleName);
    }
    // The connections copy the callback or the value, so they do not depend on the spec after
    // construction.
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        QPushButton* button = m_buttons[i];
        const ChoiceButton& choice = spec.buttons[i];
        if (choice.stay) {
            connect(button, &QPushButton::clicked, this, [button, stay = choice.stay] { stay(button); });
        } else {
            connect(button, &QPushButton::clicked, this,
                    [this, value = choice.value] { m_modal.complete(value); });
        }
    }
    // The first choice is the safe one ("Отмена", "Оставить"): Enter right away takes it.
    if (!m_buttons.empty()) {
        setFocusProxy(m_buttons.front());
    }
}

QCoro::Task<std::optional<int>> openChoiceDialog(QWidget* context, ChoiceDialogSpec spec) {
    ModalOptions options;
    options.name = spec.accessibleName.isEmpty() ? spec.title : spec.accessibleName;
    options.barrierDismissible = spec.dismissible;
    // The builder may capture spec by reference because the by-value parameter lives in this
    // coroutine's frame until the awaited modal ends.
    co_return co_await showModal<int>(
        context,
        [&spec](ModalController<int> modal) -> QWidget* {
            return new AppChoiceDialog(spec, std::move(modal));
        },
        std::move(options));
}

void useDangerText(QPushButton* button) {
    // The style sheet holds the colour as fixed text, so a theme change needs a new sheet, not
    // just a repaint.
    const auto apply = [button] {
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; }").arg(cssColor(AppThemeContext::appDanger())));
    };
    apply();
    AppThemeContext::onThemeChanged(button, apply);
}

} // namespace velmora
