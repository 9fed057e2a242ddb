#pragma once
// Pieces shared by the cloud sync dialogs and the key setup: the selectable key text, a centred
// icon. Their questions are the kit's choice dialog.

#include "widgets/app_button_style.h"
#include "widgets/app_choice_dialog.h"
#include "widgets/app_icon.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;

namespace velmora {

class AppLabel;

// The key in its display form: selectable code text on the code background.
QWidget* keyTextBox(const QString& displayForm);

// A centred icon of the given size in a colour of the theme.
class IconView : public QWidget {
    Q_OBJECT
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

} // namespace velmora
