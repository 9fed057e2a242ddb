#pragma once
// A turning ring: the busy indicator of a submit button while its request runs, and of the
// progress dialog. Given a share of work done it stops turning and fills that part of a faint
// full ring instead.

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace velmora {

class AppProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit AppProgressRing(QWidget* parent = nullptr, int size = 20);
    void setColor(const QColor& color);
    // 0 to 1; none turns again.
    void setProgress(std::optional<qreal> share);
    std::optional<qreal> progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation m_turn;
    QColor m_color;
    std::optional<qreal> m_progress;
};

} // namespace velmora
