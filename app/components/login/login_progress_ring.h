#pragma once
// A small turning ring shown in place of the submit button's text while a request runs.

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace velmora {

class LoginProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit LoginProgressRing(QWidget* parent = nullptr);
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
