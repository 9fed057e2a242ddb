#include "widgets/app_dialog.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

constexpr int radius = 16;

// The accent-soft tile that holds the dialog's icon.
class IconTile : public QWidget {
public:
    IconTile(AppIcon icon, QWidget* parent) : QWidget(parent), m_icon(icon) {
        setFixedSize(40, 40);
        AppThemeContext::onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppThemeContext::appAccentSoft());
        p.drawRoundedRect(rect(), 12, 12);
        m_icon.paint(p, QRectF(10, 10, 20, 20), AppThemeContext::appAccent());
    }

private:
    AppIcon m_icon;
};

int heightFor(const QWidget* w, int width) {
    if (!w || w->isHidden()) {
        return 0;
    }
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

} // namespace

AppDialog::AppDialog(const QString& title, QWidget* body, AppIcon icon, const QString& subtitle,
                     QWidget* actions, int maxWidth, std::function<void()> closeAction, QWidget* parent)
    : QWidget(parent), m_body(body), m_maxWidth(maxWidth) {
    setObjectName(QStringLiteral("appDialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    m_header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(20, 18, 14, 14);
    headerRow->setSpacing(12);
    headerRow->addWidget(new IconTile(icon, m_header), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    auto* titleLabel =
        new AppLabel(title, AppFonts::dialogTitle(), &AppThemeContext::appTextPrimary, m_header);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titles->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* subtitleLabel =
            new AppLabel(subtitle, AppFonts::smallBody(), &AppThemeContext::appTextMuted, m_header);
        subtitleLabel->setObjectName(QStringLiteral("dialogSubtitle"));
        subtitleLabel->setElided(false);
        titles->addWidget(subtitleLabel);
    }
    titles->addStretch(1);
    headerRow->addLayout(titles, 1);
    m_close = new AppIconAction(QStringLiteral("Закрыть"), AppIcons::close, std::move(closeAction), false,
                                false, 18, m_header);
    m_close->setObjectName(QStringLiteral("dialogClose"));
    if (!m_close->isEnabled()) {
        m_close->hide();
    }
    headerRow->addWidget(m_close, 0, Qt::AlignTop);
    outer->addWidget(m_header);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dialogBody"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* bodyBox = new QWidget(m_scroll);
    bodyBox->setAutoFillBackground(false);
    auto* bodyLayout = new QVBoxLayout(bodyBox);
    bodyLayout->setContentsMargins(20, 2, 20, 18);
    bodyLayout->setSpacing(0);
    if (body) {
        bodyLayout->addWidget(body);
        body->installEventFilter(this);
    }
    bodyLayout->addStretch(0);
    bodyBox->installEventFilter(this);
    m_scroll->setWidget(bodyBox);
    // setWidget turns the fill on; the body stands on the dialog's panel.
    bodyBox->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);

    if (actions) {
        m_actions = new QWidget(this);
        auto* actionsBox = new QHBoxLayout(m_actions);
        actionsBox->setContentsMargins(20, 4, 20, 18);
        actionsBox->addWidget(actions);
        actions->installEventFilter(this);
        outer->addWidget(m_actions);
    }
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

int AppDialog::contentHeight(int width) const {
    const int inner = width - 2;
    int height = 2 + heightFor(m_header, inner) + heightFor(m_actions, inner);
    height += heightFor(m_scroll->widget(), inner);
    return height;
}

QSize AppDialog::overlaySize(const QSize& hostSize, const QSize& available) const {
    const int width = std::min(available.width(), m_maxWidth);
    const int limit = static_cast<int>(std::floor(hostSize.height() * maxHeightShare));
    const int height = std::min({available.height(), limit, contentHeight(width)});
    return QSize(width, height);
}

void AppDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBoxDecoration(painter, QRectF(rect()), AppThemeContext::panelDecoration(radius));
}

bool AppDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // The content changed size: the layer fits the frame to it again.
        updateGeometry();
        if (parentWidget()) {
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(parentWidget(), &request);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
