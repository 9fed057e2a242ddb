/*
 * Shows text in a colour that a callback supplies, either cut to one line and painted here, or
 * wrapped and left to QLabel. The colour reaches both ways of painting through the widget's
 * palette, which is written at construction, on a theme change and whenever a palette change has
 * replaced it. The elided flag selects the size policy, the size hints and the painting together,
 * so a change to one of them has to fit the others.
 */
#include "widgets/app_label.h"

#include "theme/theme_context.h"

#include <QPainter>

namespace velmora {

AppLabel::AppLabel(const QString& text, const QFont& font, ColorSource color, QWidget* parent)
    : QLabel(text, parent), m_color(std::move(color)) {
    setFont(font);
    // Markup in the text is shown as typed, which also matches the elided path, where the raw
    // string is measured and drawn.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    recolor();
    AppThemeContext::onThemeChanged(this, [this] { recolor(); });
}

void AppLabel::setElided(bool elided) {
    m_elided = elided;
    setWordWrap(!elided);
    QSizePolicy policy(QSizePolicy::Preferred, elided ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    // A wrapped label gets taller as it gets narrower, so the layout must ask for its height by
    // width; a single line keeps one height.
    policy.setHeightForWidth(!elided);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void AppLabel::setColorSource(ColorSource color) {
    m_color = std::move(color);
    recolor();
}

void AppLabel::recolor() {
    // Without a source the label keeps the palette it inherits.
    if (!m_color) {
        return;
    }
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_color());
    pal.setColor(QPalette::Text, m_color());
    setPalette(pal);
    update();
}

void AppLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Polishing again (a style sheet set on a parent, a new parent, the theme's sheet) brings back
    // the palette the label had when it was first polished, in the theme of that time: near-black
    // text on the dark page. The label's own colour goes on again.
    if (event->type() == QEvent::PaletteChange && m_color) {
        const QColor color = m_color();
        // The comparison ends the recursion: setPalette() in recolor() raises PaletteChange again,
        // and that time the colours match.
        if (palette().color(QPalette::WindowText) != color || palette().color(QPalette::Text) != color) {
            recolor();
        }
    }
}

QString AppLabel::shownText() const {
    if (!m_elided) {
        return text();
    }
    const QRect r = contentsRect();
    return fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
}

QSize AppLabel::minimumSizeHint() const {
    if (!m_elided) {
        return QLabel::minimumSizeHint();
    }
    const QMargins m = contentsMargins();
    // Wide enough for the ellipsis alone, so a layout may squeeze the label far below its text.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right(),
                 fontMetrics().height() + m.top() + m.bottom());
}

QSize AppLabel::sizeHint() const {
    if (!m_elided) {
        return QLabel::sizeHint();
    }
    const QMargins m = contentsMargins();
    // One pixel is added to the measured text: an advance of 80 without margins asks for 81, so
    // the text is not cut at its preferred width.
    return QSize(fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 1,
                 fontMetrics().height() + m.top() + m.bottom());
}

void AppLabel::paintEvent(QPaintEvent* event) {
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), static_cast<int>(alignment() | Qt::TextSingleLine), shownText());
}

} // namespace velmora
