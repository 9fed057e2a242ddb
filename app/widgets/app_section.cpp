/*
 * Builds the header bar of a section and the smaller list label. The header makes a title block
 * and an actions box and hands both to HeaderLayout, where one function, arrange, both measures
 * and places them, so the height reported to the parent and the geometry applied come from the
 * same decision. The actions sit in a FlowLayout, whose single-line width and height for a given
 * width decide how the row is split. On a theme change the icon and the bottom line are simply
 * repainted with the current colours.
 */
#include "widgets/app_section.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_label.h"
#include "widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The accent colour is fetched at paint time, so a repaint is all that a theme change needs.
class IconView : public QWidget {
public:
    IconView(AppIcon icon, int size, QWidget* parent) : QWidget(parent), m_icon(icon) {
        setFixedSize(size, size);
        AppThemeContext::onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_icon.paint(p, QRectF(rect()), AppThemeContext::appAccent());
    }

private:
    AppIcon m_icon;
};

// Decides between one row and the stacked form from the width it is given, in setGeometry and
// heightForWidth alike, so a scroll bar that narrows the width cannot make it flip back and forth.
class HeaderLayout : public QLayout {
public:
    HeaderLayout(QWidget* parent, QWidget* title, QWidget* actions, FlowLayout* flow, bool compact)
        : QLayout(parent), m_flow(flow), m_compact(compact) {
        // The layout holds exactly these two items: addItem and takeAt do nothing, and itemAt
        // serves them by index. The wrappers belong to the layout and go in its destructor, while
        // the widgets inside stay with their parent.
        m_title = new QWidgetItem(title);
        m_actions = new QWidgetItem(actions);
        setContentsMargins(compact ? QMargins(14, 8, 14, 8) : QMargins(20, 10, 20, 10));
    }
    ~HeaderLayout() override {
        delete m_title;
        delete m_actions;
    }

    bool hasActions() const { return m_flow->count() > 0; }
    // The width is the full one, margins included. At 759 pixels a header with actions stacks, at
    // 760 it is one row; without actions it never stacks.
    bool stackedAt(int width) const { return width < AppSectionHeader::stackBelow && hasActions(); }

    void addItem(QLayoutItem*) override {}
    int count() const override { return 2; }
    QLayoutItem* itemAt(int i) const override { return i == 0 ? m_title : (i == 1 ? m_actions : nullptr); }
    QLayoutItem* takeAt(int) override { return nullptr; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }

    // A dry run of arrange: the height comes back and no widget moves.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int w = m_title->sizeHint().width() + (hasActions() ? 16 + m_flow->singleLineWidth() : 0);
        // Measured at no less than 760 pixels, so the hint describes the one-row form even when
        // title and actions together are narrower than the stacking limit.
        return QSize(w + m.left() + m.right(), heightForWidth(std::max(w + m.left() + m.right(), 760)));
    }
    QSize minimumSize() const override {
        const QMargins m = contentsMargins();
        // Far below the preferred width, so the header can be narrowed until it stacks: 100 pixels
        // normally, 88 when compact. The height is left to heightForWidth.
        return QSize(m.left() + m.right() + 60, 0);
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Returns the height for the width of rect and, with apply set, also moves the two widgets.
    // The height of rect does not enter the result, which is why heightForWidth can pass 0.
    int arrange(const QRect& rect, bool apply) const {
        const QMargins m = contentsMargins();
        const QRect area = rect.marginsRemoved(m);
        const int titleHeight = m_title->sizeHint().height();
        if (stackedAt(rect.width())) {
            const int actionsHeight = m_flow->heightForWidth(area.width());
            if (apply) {
                m_title->setGeometry(QRect(area.x(), area.y(), area.width(), titleHeight));
                m_actions->setGeometry(
                    QRect(area.x(), area.y() + titleHeight + 10, area.width(), actionsHeight));
            }
            return m.top() + titleHeight + 10 + actionsHeight + m.bottom();
        }
        // The actions get the width of one line but at most half the area, and wrap beyond that.
        // In a header 800 pixels wide the area is 760: actions that want 500 get 380, and the
        // title keeps 760 - 380 - 16 = 364.
        const int actionsWidth = hasActions() ? std::min(m_flow->singleLineWidth(), area.width() / 2) : 0;
        const int titleWidth = area.width() - actionsWidth - (hasActions() ? 16 : 0);
        const int actionsHeight = hasActions() ? m_flow->heightForWidth(actionsWidth) : 0;
        const int content = std::max(titleHeight, actionsHeight);
        // A compact row follows its content, so content 30 high gives 8 + 30 + 8 = 46; the normal
        // row stays at 64.
        const int height = m_compact ? m.top() + content + m.bottom() : AppSectionHeader::rowHeight;
        if (apply) {
            // The taller of the two widgets is centred in the row and the other one within it:
            // content 40 high in a row of 64 starts 12 pixels down.
            const int top = rect.y() + (height - content) / 2;
            m_title->setGeometry(QRect(area.x(), top + (content - titleHeight) / 2, titleWidth, titleHeight));
            // QRect::right() is x + width - 1, so the added 1 puts the actions flush with the
            // right edge of the area.
            m_actions->setGeometry(QRect(area.right() + 1 - actionsWidth, top + (content - actionsHeight) / 2,
                                         actionsWidth, actionsHeight));
        }
        return height;
    }

    QWidgetItem* m_title;
    QWidgetItem* m_actions;
    FlowLayout* m_flow;
    bool m_compact;
};

} // namespace

AppSectionHeader::AppSectionHeader(const QString& title, const QString& subtitle, AppIcon icon,
                                   QList<QWidget*> actions, bool compact, QWidget* parent)
    : QWidget(parent) {
    // The height depends on the width, through stacking and wrapping, and the fixed vertical
    // policy keeps the header from being stretched beyond it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_titleBlock = new QWidget(this);
    auto* titleRow = new QHBoxLayout(m_titleBlock);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(compact ? 8 : 12);
    if (!icon.isNull()) {
        titleRow->addWidget(new IconView(icon, compact ? 18 : 22, m_titleBlock), 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleLabel = new AppLabel(title, compact ? AppFonts::mediumTitle() : AppFonts::largeTitle(),
                                    &AppThemeContext::appTextPrimary, m_titleBlock);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* sub =
            new AppLabel(subtitle, AppFonts::smallBody(), &AppThemeContext::appTextMuted, m_titleBlock);
        sub->setObjectName(QStringLiteral("sectionSubtitle"));
        texts->addWidget(sub);
    }
    titleRow->addLayout(texts, 1);

    m_actionsBox = new QWidget(this);
    auto* flow = new FlowLayout(m_actionsBox, 8, Qt::AlignRight);
    for (QWidget* action : actions) {
        flow->addWidget(action);
    }
    // Constructing the layout with this as parent installs it as the header's layout. It comes
    // last because it needs both widgets and the flow.
    new HeaderLayout(this, m_titleBlock, m_actionsBox, flow, compact);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

bool AppSectionHeader::isStacked() const {
    // The cast relies on the constructor having installed a HeaderLayout; giving the header
    // another layout would break it.
    return static_cast<const HeaderLayout*>(layout())->stackedAt(width());
}

void AppSectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppThemeContext::appBorder());
}

AppSectionLabel::AppSectionLabel(const QString& text, QList<QWidget*> trailing, QWidget* parent)
    : QWidget(parent), m_text(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(6);
    // Only the label gets the upper-case form; m_text, and so text(), keeps the text as it was
    // given.
    m_label = new AppLabel(text.toUpper(), AppFonts::text(11.5, QFont::Bold, 0.6),
                           &AppThemeContext::appTextMuted, this);
    // The label takes all the spare width, which pushes the trailing views to the right.
    row->addWidget(m_label, 1);
    for (QWidget* view : trailing) {
        row->addWidget(view, 0, Qt::AlignVCenter);
    }
}

} // namespace velmora
