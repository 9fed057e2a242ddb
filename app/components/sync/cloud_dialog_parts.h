#pragma once
// Pieces shared by the cloud sync dialogs and the key setup: a dialog of a text and a row of
// choices, the selectable key text, a tinted panel, a centred icon and the user's text of a
// failure.

#include "widgets/app_button_style.h"
#include "widgets/app_icon.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;

namespace velmora {

class AppLabel;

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
};

// Completes with the value of the button pressed, or nothing when dismissed. The dialog's name
// for the test hook is its title.
QCoro::Task<std::optional<int>> showChoiceDialog(QWidget* context, ChoiceDialogSpec spec);

// The key in its display form: selectable code text on the code background.
QWidget* keyTextBox(const QString& displayForm);

// A rounded panel on the alternative panel colour.
class TintedPanel : public QWidget {
public:
    explicit TintedPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A centred icon of the given size in a colour of the theme.
class IconView : public QWidget {
public:
    IconView(AppIcon icon, int size, std::function<QColor()> color, QWidget* parent = nullptr);
    void setIcon(AppIcon icon, std::function<QColor()> color);
    AppIcon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    int m_size;
    std::function<QColor()> m_color;
};

// A label that wraps.
AppLabel* wrappingLabel(const QString& text, const QFont& font, std::function<QColor()> color,
                        const QString& objectName = {});

// A ghost button whose text is in the danger colour, renewed with the theme.
void useDangerText(QPushButton* button);

// The user's text of a failure.
QString failureText(const std::exception_ptr& error);

} // namespace velmora
