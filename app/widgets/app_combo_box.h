#pragma once
// The kit's drop-down. The theme's style sheet gives drop-downs no arrow of their own, so this one
// draws the icon font's arrow at its right in the theme's muted text colour (dimmed while
// disabled), renewed with the theme.

#include <QComboBox>

namespace velmora {

class AppComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int arrowSize = 20;
    explicit AppComboBox(QWidget* parent = nullptr);

    // Where the arrow is drawn.
    QRect arrowRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmora
