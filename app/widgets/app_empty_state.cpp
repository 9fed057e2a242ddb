/*
 * Builds the view once, in the constructor: a scroll area holds an unfilled page, and stretches on
 * all four sides centre one column in it with the icon, the texts and any actions. Compact mode
 * changes sizes and gaps but not the structure. The icon is painted by a small widget of its own
 * that follows the theme. When the column outgrows the viewport, the stretches shrink to nothing
 * and the page scrolls vertically.
 */
#include "widgets/app_empty_state.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_label.h"
#include "widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {

class EmptyIcon : public QWidget {
public:
    EmptyIcon(AppIcon icon, int size, QWidget* parent) : QWidget(parent), m_icon(icon) {
        setFixedSize(size, size);
        // The colour is read at paint time, so a repaint is enough to follow the theme.
        AppThemeContext::onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_icon.paint(p, QRectF(rect()), AppThemeContext::appTextMuted());
    }

private:
    AppIcon m_icon;
};

} // namespace

AppEmptyState::AppEmptyState(const QString& title, const QString& message, AppIcon icon,
                             QList<QWidget*> actions, bool compact, QWidget* parent)
    : QScrollArea(parent) {
    // It takes the focus (to scroll a long message): read by its title.
    setAccessibleName(title);
    setFrameShape(QFrame::NoFrame);
    // Lets the page follow the viewport's width, which matters because the horizontal scroll bar
    // is off.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto* page = new QWidget(this);
    page->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addStretch(1);
    m_content = new QWidget(page);
    m_content->setMaximumWidth(maxContentWidth);
    // Expanding, so the centred column takes the full 520 pixels where the page has them.
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(compact ? 6 : 10);
    column->addWidget(new EmptyIcon(icon, compact ? 32 : 44, m_content), 0, Qt::AlignHCenter);
    column->addSpacing(compact ? 2 : 4);
    auto* titleLabel = new AppLabel(title, compact ? AppFonts::mediumTitle() : AppFonts::largeTitle(),
                                    &AppThemeContext::appTextPrimary, m_content);
    titleLabel->setElided(false);
    titleLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(titleLabel);
    auto* messageLabel = new AppLabel(message, compact ? AppFonts::text(13) : AppFonts::body(),
                                      &AppThemeContext::appTextMuted, m_content);
    messageLabel->setElided(false);
    messageLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(messageLabel);
    // With no actions, neither the gap nor an empty row is left under the message.
    if (!actions.isEmpty()) {
        column->addSpacing(compact ? 4 : 8);
        auto* box = new QWidget(m_content);
        auto* flow = new FlowLayout(box, 8, Qt::AlignHCenter);
        for (QWidget* action : actions) {
            flow->addWidget(action);
        }
        column->addWidget(box);
    }
    auto* centre = new QHBoxLayout();
    centre->addStretch(1);
    // The weight 100 against 1 and 1 gives the column nearly all the width until its maximum stops
    // it. On a page 800 wide, the margins leave 768; the column stops at 520 and the stretches
    // share the other 248, 124 a side.
    centre->addWidget(m_content, 100);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(1);
    setWidget(page);
    // setWidget turns the fill on; the page shows what lies behind it.
    page->setAutoFillBackground(false);
}

} // namespace velmora
