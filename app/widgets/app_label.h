#pragma once
// A label in a theme colour that follows theme changes, optionally cut with an ellipsis on one
// line and struck through.

#include <QLabel>

#include <functional>

namespace velmora {

class AppLabel : public QLabel {
    Q_OBJECT
public:
    using ColorSource = std::function<QColor()>;

    AppLabel(const QString& text, const QFont& font, ColorSource color, QWidget* parent = nullptr);

    // One line cut with an ellipsis (the default), or wrapping over as many lines as needed.
    void setElided(bool elided);
    bool isElided() const { return m_elided; }
    void setColorSource(ColorSource color);
    QColor currentColor() const { return m_color ? m_color() : QColor(); }
    // Reads the colour source again, for a colour that follows some state besides the theme.
    void recolor();
    // The text as drawn (with the ellipsis when cut).
    QString shownText() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ColorSource m_color;
    bool m_elided = true;
};

} // namespace velmora
