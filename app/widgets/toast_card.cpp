/*
 * Builds and paints a toast and runs it through its life: entry, time on screen, exit, collapse,
 * notice to the owner. One animation serves both entry and exit, played forward and then backward;
 * when the backward run ends, a second one shrinks the height factor. The card doesn't move or
 * resize itself here: it emits animated at each step, and a listener can read the entry progress
 * and height factor. Dismissing and retired are one-way flags that keep a late click or timer from
 * starting the exit again.
 */
#include "widgets/toast_card.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_icon.h"
#include "widgets/app_label.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace velmora {

namespace {

constexpr int entryMs = 220;
constexpr int collapseMs = 200;

// Info leaves the switch and shares the final return, so a value outside the listed kinds also
// gets the info icon.
AppIcon kindIcon(ToastType type) {
    switch (type) {
    case ToastType::success:
        return AppIcons::check;
    case ToastType::error:
        return AppIcons::errorOutline;
    case ToastType::warning:
        return AppIcons::warningAmber;
    case ToastType::info:
        break;
    }
    return AppIcons::infoOutline;
}

// The small tinted circle with the kind's icon.
class ToastBadge : public QWidget {
public:
    ToastBadge(ToastType type, QWidget* parent) : QWidget(parent), m_type(type) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = ToastCard::kindColor(m_type);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(color, 0.14));
        p.drawEllipse(rect());
        kindIcon(m_type).paint(p, QRectF(rect()).adjusted(6, 6, -6, -6), color);
    }

private:
    ToastType m_type;
};

class ToastCloseButton : public QAbstractButton {
public:
    ToastCloseButton(const QString& message, QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
        // A click on the cross leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        // Toasts stack: each close button says which one it closes.
        setAccessibleName(QStringLiteral("Закрыть: ") + message);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppThemeContext::appSurfaceHover());
            p.drawRoundedRect(rect(), 6, 6);
        }
        AppIcons::close.paint(p, QRectF(rect()).adjusted(5, 5, -5, -5), AppThemeContext::appTextMuted());
    }
};

} // namespace

QColor ToastCard::kindColor(ToastType type) {
    switch (type) {
    case ToastType::success:
        return AppThemeContext::appSuccess();
    case ToastType::error:
        return AppThemeContext::appDanger();
    case ToastType::warning:
        return AppThemeContext::appWarning();
    case ToastType::info:
        break;
    }
    return AppThemeContext::appInfo();
}

// The timers are held by reference and used again when the collapse starts, so they must outlive
// the card.
ToastCard::ToastCard(const ToastData& toast, UiTimers& timers, std::function<void()> onDismissed,
                     QWidget* parent)
    : QWidget(parent), m_toast(toast), m_timers(timers), m_onDismissed(std::move(onDismissed)) {
    setObjectName(QStringLiteral("toastCard"));
    auto* row = new QHBoxLayout(this);
    const QMargins shadow = shadowMargins();
    // The shadow's space comes on top of the padding, since paintEvent draws the panel inside
    // those same margins.
    row->setContentsMargins(shadow.left() + 12, shadow.top() + 10, shadow.right() + 8, shadow.bottom() + 10);
    row->setSpacing(10);
    row->addWidget(new ToastBadge(toast.type, this), 0, Qt::AlignTop);
    m_message = new AppLabel(toast.message, AppFonts::text(13.5, QFont::Medium),
                             &AppThemeContext::appTextPrimary, this);
    m_message->setElided(false);
    // As tall as the badge, so a one-line message sits centred beside it while a longer one grows
    // downwards.
    m_message->setMinimumHeight(30);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_message->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(m_message, 1);
    m_close = new ToastCloseButton(toast.message, this);
    row->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QAbstractButton::clicked, this, &ToastCard::dismiss);

    m_opacity = new QGraphicsOpacityEffect(this);
    // Transparent from the start, so the card can't flash at full strength before the first
    // animation step.
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);

    m_entry = new QVariantAnimation(this);
    m_entry->setDuration(entryMs);
    m_entry->setStartValue(0.0);
    m_entry->setEndValue(1.0);
    m_entry->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_entry, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_entryValue = v.toReal();
        m_opacity->setOpacity(m_entryValue);
        emit animated();
    });
    // This fires at the end of either direction. After the entry m_dismissing is still false and
    // nothing follows; after the backward run the collapse begins.
    connect(m_entry, &QVariantAnimation::finished, this, [this] {
        if (m_dismissing) {
            startCollapse();
        }
    });
    m_entry->start();
    // The time on screen counts from the card's creation.
    if (m_toast.stay == ToastStay::timed) {
        // The entry's 220 ms are therefore part of the toast's duration. A toast that isn't timed
        // gets no timer and stays until dismissed or retired.
        m_timer = m_timers.start(m_toast.duration(), [this] { dismiss(); });
    }

    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

ToastCard::~ToastCard() = default;

QMargins ToastCard::shadowMargins() const {
    return shadowExtent(AppThemeContext::appSoftShadow());
}

void ToastCard::dismiss() {
    if (m_dismissing || m_retired) {
        return;
    }
    m_dismissing = true;
    m_timer.reset();
    m_entry->setEasingCurve(QEasingCurve::InCubic);
    m_entry->setDirection(QAbstractAnimation::Backward);
    // A running entry just turns round where it is: dismissed 110 ms in, it needs 110 ms back, not
    // 220. A finished one has to be started, and backward it starts from its end.
    if (m_entry->state() != QAbstractAnimation::Running) {
        m_entry->start();
    }
}

void ToastCard::startCollapse() {
    if (m_retired) {
        return;
    }
    m_collapse = new QVariantAnimation(this);
    m_collapse->setDuration(collapseMs);
    m_collapse->setStartValue(1.0);
    m_collapse->setEndValue(0.0);
    m_collapse->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_collapse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_heightFactor = v.toReal();
        emit animated();
    });
    m_collapse->start();
    // The owner is told by a timer as long as the collapse, not by the animation's finished
    // signal. It takes over m_timer, so retire can still cancel the notice.
    m_timer = m_timers.start(std::chrono::milliseconds(collapseMs), [this] {
        if (!m_retired && m_onDismissed) {
            // The call goes through a local copy, which stays alive even if the owner destroys the
            // card, and m_onDismissed with it, during the call.
            auto onDismissed = m_onDismissed;
            onDismissed();
        }
    });
}

// After this the owner's callback no longer runs. The flag goes up first and blocks both dismiss
// and startCollapse; m_collapse is null unless an exit got that far.
void ToastCard::retire() {
    m_retired = true;
    m_timer.reset();
    m_entry->stop();
    if (m_collapse) {
        m_collapse->stop();
    }
}

void ToastCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    BoxDecoration decoration = AppThemeContext::panelDecoration(
        12, PanelOptions{std::nullopt, withAlpha(kindColor(m_toast.type), 0.35), true, std::nullopt});
    paintBoxDecoration(painter, QRectF(rect().marginsRemoved(shadowMargins())), decoration);
}

} // namespace velmora
