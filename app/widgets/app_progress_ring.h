#pragma once
// A turning ring: the busy indicator of a submit button while its request runs, and of the
// progress dialog.

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace velmora {

class AppProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit AppProgressRing(QWidget* parent = nullptr, int size = 20);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation m_turn;
    QColor m_color;
};

} // namespace velmora
