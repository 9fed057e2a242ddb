#pragma once
// The theme's switch: a white thumb on a track in the accent colour when on and the outline
// colour when off; disabled, the track is a pale accent whatever the state.

#include <QAbstractButton>

class QVariantAnimation;

namespace velmora {

class AppSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit AppSwitch(QWidget* parent = nullptr);

    // The track with room around it for the focus ring.
    QSize sizeHint() const override { return QSize(46, 30); }
    QColor trackColor() const;
    QColor thumbColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_position = 0; // 0 off, 1 on
    QVariantAnimation* m_slide = nullptr;
};

} // namespace velmora
