#pragma once
// A dialog of a text and a row of choices: the question before a step that cannot be undone, or
// a choice between ways on. It completes with the value of the button pressed, or nothing when
// dismissed; a button may instead do something and leave the dialog open.

#include "widgets/app_button_style.h"
#include "widgets/app_dialog.h"
#include "widgets/app_icon.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;

namespace velmora {

struct ChoiceButton {
    QString label;
    AppButtonStyle::Kind kind = AppButtonStyle::Kind::ghost;
    int value = 0;
    QString objectName{};
    // When set, the button runs this and the dialog stays open.
    std::function<void(QPushButton*)> stay{};
    bool dangerText = false; // a ghost button whose text is in the danger colour
};

struct ChoiceDialogSpec {
    QString title;
    QString text{};
    std::vector<ChoiceButton> buttons{};
    // Made only when the dialog is really shown (a test hook answer builds nothing).
    std::function<QWidget*()> extra{};
    bool dismissible = true; // a click outside and Escape end it without a choice
    AppIcon icon{};
    int maxWidth = 460;
    QString objectName{};
    // The dialog's name for assistive technology where the title alone repeats another's.
    QString accessibleName{};
};

class AppChoiceDialog : public AppDialog {
    Q_OBJECT
public:
    AppChoiceDialog(const ChoiceDialogSpec& spec, ModalController<int> modal, QWidget* parent = nullptr);

    const std::vector<QPushButton*>& buttons() const { return m_buttons; }

private:
    struct Parts;
    AppChoiceDialog(const ChoiceDialogSpec& spec, ModalController<int> modal, QWidget* parent, Parts parts);
    static Parts makeParts(const ChoiceDialogSpec& spec);

    ModalController<int> m_modal;
    std::vector<QPushButton*> m_buttons;
};

// Opens the dialog over the context's window. The dialog's name for the test hook is its title.
QCoro::Task<std::optional<int>> openChoiceDialog(QWidget* context, ChoiceDialogSpec spec);

// A ghost button's text in the danger colour, renewed with the theme.
void useDangerText(QPushButton* button);

} // namespace velmora
