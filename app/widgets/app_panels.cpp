/*
 * Builds a side panel, its header and a card by laying the caller's widgets out in columns, and
 * paints only the background and borders behind them. Absent parts are skipped, so an empty
 * subtitle or a null widget leaves no blank row. Labels follow the theme themselves; the panels
 * that paint ask for their colours at each paint and need only an update when the theme changes.
 */
#include "widgets/app_panels.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A one-pixel line across the column, filled with the border colour of the current theme at each
// paint.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        AppThemeContext::onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppThemeContext::appBorder()); }
};

} // namespace

AppSidebar::AppSidebar(QWidget* body, QWidget* header, int width, QWidget* parent) : QWidget(parent) {
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    // The right margin of 1 keeps children off the border line. Children paint over their parent,
    // so without it they could cover the line: at width 330 it is column 329, and content ends at
    // 328.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);
    if (header) {
        column->addWidget(header);
    }
    column->addWidget(new Divider(this));
    if (body) {
        column->addWidget(body, 1);
    } else {
        // With no body, the stretch takes the spare height and holds the header and divider at the
        // top.
        column->addStretch(1);
    }
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void AppSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppThemeContext::appPanel());
    // Drawn after the panel fill, which covers the whole rect including this column.
    p.fillRect(QRect(width() - 1, 0, 1, height()), AppThemeContext::appBorder());
}

AppSidebarHeader::AppSidebarHeader(const QString& title, const QString& subtitle, QWidget* bottom,
                                   QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(2);
    column->addWidget(new AppLabel(title, AppFonts::mediumTitle(), &AppThemeContext::appTextPrimary, this));
    if (!subtitle.isEmpty()) {
        column->addWidget(
            new AppLabel(subtitle, AppFonts::smallBody(), &AppThemeContext::appTextMuted, this));
    }
    if (bottom) {
        column->addSpacing(10);
        column->addWidget(bottom);
    }
}

AppPanelCard::AppPanelCard(const QString& title, const QString& subtitle, QWidget* body, QWidget* trailing,
                           QMargins margin, QWidget* parent)
    : QWidget(parent), m_margin(margin) {
    auto* column = new QVBoxLayout(this);
    // The margin lies outside the painted card and the fixed part is padding inside it. With a
    // left margin of 10 the card starts at 10 and its content at 26; paintEvent() removes the same
    // margin.
    column->setContentsMargins(margin.left() + 16, margin.top() + 14, margin.right() + 16,
                               margin.bottom() + 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(new AppLabel(title, AppFonts::mediumTitle(), &AppThemeContext::appTextPrimary, this));
    if (!subtitle.isEmpty()) {
        texts->addWidget(new AppLabel(subtitle, AppFonts::smallBody(), &AppThemeContext::appTextMuted, this));
    }
    // The texts take the spare width, which pushes the trailing view to the right edge.
    header->addLayout(texts, 1);
    if (trailing) {
        header->addWidget(trailing, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    if (body) {
        column->addWidget(body, 1);
    }
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void AppPanelCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBoxDecoration(p, QRectF(rect().marginsRemoved(m_margin)), AppThemeContext::panelDecoration(14));
}

} // namespace velmora
