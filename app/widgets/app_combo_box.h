#pragma once
// The kit's drop-down. The theme's style sheet gives drop-downs no arrow of their own, so this one
// draws the icon font's arrow at its right in the theme's muted text colour (dimmed while
// disabled), renewed with the theme. Its list draws its own rows: the item under the pointer or
// the keyboard on a tint of the accent, the chosen item in the accent with a check mark, so what
// Enter will pick and what is picked now both show.

#include <QComboBox>

namespace velmora {

class AppComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int arrowSize = 20;
    explicit AppComboBox(QWidget* parent = nullptr);

    // Where the arrow is drawn.
    QRect arrowRect() const;

    // The fill of the list's highlighted row, and where a row draws its check mark.
    static QColor highlightColor();
    static QRect checkRect(const QRect& row);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmora
