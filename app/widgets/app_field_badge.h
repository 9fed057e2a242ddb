#pragma once
// A field's badge (its type, "required", "dict", "path"): the short label in bold in the badge's
// colour on a rounded tile of the same colour at 18 % opacity, bordered by it at 34 %. The one
// badge of the documentation's detail views and of its editing dialogs.

#include <QColor>
#include <QLabel>

namespace velmora {

class AppFieldBadge : public QLabel {
    Q_OBJECT
public:
    static constexpr qreal kFillOpacity = 0.18;
    static constexpr qreal kBorderOpacity = 0.34;
    static constexpr qreal kRadius = 8;

    AppFieldBadge(const QString& label, QColor color, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace velmora
