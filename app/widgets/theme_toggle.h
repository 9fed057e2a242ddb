#pragma once
// The top bar's theme button: a moon while the dark theme shows, a sun while the light one does;
// a tap switches to the other theme and stores the choice.

#include <QAbstractButton>

class QVariantAnimation;

namespace velmora {

class ThemeToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit ThemeToggle(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(40, 40); }
    // True while the moon (dark theme) shows.
    bool showsMoon() const { return m_moon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync(bool animate);

    bool m_moon = false;
    qreal m_turn = 1.0; // 0 at the start of an icon change, 1 when done
    QVariantAnimation* m_animation = nullptr;
};

} // namespace velmora
