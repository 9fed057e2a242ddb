#include "screens/splash_screen.h"

#include "startup/routes.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "utils/file_logger.h"
#include "widgets/app_navigator.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {

const QString kLogo = QStringLiteral("{..Velmora..}");
const QString kCaption = QStringLiteral("Подключаемся к потоку событий…");

QFont logoFont() {
    QFont font = AppFonts::code(28, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    return font;
}

} // namespace

SplashScreen::SplashScreen(Dependencies deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps)) {
    setObjectName(QStringLiteral("splashScreen"));
    // Every pixel is painted here: the parent's background need not be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_intro.setStartValue(0.0);
    m_intro.setEndValue(1.0);
    m_intro.setDuration(900);
    // Each frame repaints only what moves: the logo while it grows in, then the ring alone.
    connect(&m_intro, &QVariantAnimation::valueChanged, this, [this] { update(contentRect()); });
    connect(&m_intro, &QVariantAnimation::finished, this, [this] { update(contentRect()); });
    m_spinner.setStartValue(0.0);
    m_spinner.setEndValue(360.0);
    m_spinner.setDuration(1000);
    m_spinner.setLoopCount(-1);
    connect(&m_spinner, &QVariantAnimation::valueChanged, this, [this] {
        if (m_intro.state() != QAbstractAnimation::Running) {
            update(ringRect());
        }
    });
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void SplashScreen::loadFonts() {
    QFontMetricsF(logoFont()).horizontalAdvance(kLogo);
    QFontMetricsF(AppFonts::text(13)).horizontalAdvance(kCaption);
}

SplashScreen::Layout SplashScreen::layout() {
    const QFontMetricsF fm(logoFont());
    const QSizeF logoSize(fm.horizontalAdvance(kLogo), fm.height());
    Layout l;
    l.panel = QRectF(-logoSize.width() / 2 - 28, -logoSize.height() / 2 - 40, logoSize.width() + 56,
                     logoSize.height() + 36);
    l.ring = QRectF(-11, l.panel.bottom() + 20, 22, 22);
    l.caption = QRectF(-200, l.ring.bottom() + 14, 400, 24);
    return l;
}

QRect SplashScreen::contentRect() const {
    const Layout l = layout();
    // The panel's shadow reaches past it, and the intro's overshoot grows it a little past 1.
    const QRectF all = l.panel.united(l.caption).adjusted(-24, -24, 24, 28);
    const qreal grown = 1.02;
    const QRectF scaled(all.left() * grown, all.top() * grown, all.width() * grown, all.height() * grown);
    return scaled.translated(QRectF(rect()).center()).toAlignedRect();
}

QRect SplashScreen::ringRect() const {
    return layout().ring.adjusted(-3, -3, 3, 3).translated(QRectF(rect()).center()).toAlignedRect();
}

SplashScreen::~SplashScreen() {
    m_intro.stop();
    m_spinner.stop();
}

void SplashScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    m_intro.start();
    m_spinner.start();
    async::detach(bootstrap());
}

QCoro::Task<> SplashScreen::bootstrap() {
    const auto alive = m_life.token();
    FileLogger* const logger = m_deps.logger;
    bool hasSession = false;
    auto delay = m_deps.timers->sleep(m_deps.minimum);
    try {
        hasSession = co_await m_deps.hasStoredSession();
    } catch (...) {
        // No readable session is no session: the login screen opens.
        logFailure(logger, QStringLiteral("Не удалось прочитать сохранённую сессию"),
                   std::current_exception());
    }
    // The sign-in form starts nothing as it is made: it is made and styled while the minimum runs
    // out, hidden under the splash (and gone with it), so that it shows when the minimum ends. The
    // main screen starts its stream as it is made, so it is made only when it shows.
    QWidget* next = nullptr;
    if (alive && !hasSession) {
        next = m_deps.loginScreen();
        next->hide();
        next->setParent(this);
        next->ensurePolished();
    }
    co_await std::move(delay);
    if (!alive) {
        co_return;
    }
    AppNavigator* navigator = AppNavigator::of(this);
    if (!navigator || navigator->top() != this) {
        co_return;
    }
    navigator->replaceAll(next ? next : m_deps.mainScreen());
}

void SplashScreen::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(event->rect(), AppThemeContext::appBackground());

    const qreal t = m_intro.currentTime() / 900.0;
    const qreal progress = std::clamp(t, 0.0, 1.0);
    const qreal opacity = QEasingCurve(QEasingCurve::InCubic).valueForProgress(progress);
    const qreal scale = 0.92 + 0.08 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(progress);
    p.setOpacity(m_intro.state() == QAbstractAnimation::Running ? opacity : 1.0);
    p.translate(QRectF(rect()).center());
    p.scale(scale, scale);

    const Layout l = layout();
    // A frame of the ring alone leaves the logo's panel and its shadow as they are.
    const QRect panelArea = p.transform().mapRect(l.panel.adjusted(-24, -24, 24, 28)).toAlignedRect();
    if (event->rect().intersects(panelArea)) {
        BoxDecoration deco = AppThemeContext::panelDecoration(16);
        deco.shadows = AppThemeContext::appSoftShadow();
        paintBoxDecoration(p, l.panel, deco);
        p.setFont(logoFont());
        p.setPen(AppThemeContext::appTextPrimary());
        p.drawText(l.panel, Qt::AlignCenter, kLogo);
    }

    // A small circular progress indicator.
    QPen pen(AppThemeContext::appAccent(), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const int start = static_cast<int>(-m_spinner.currentValue().toDouble() * 16);
    p.drawArc(l.ring.adjusted(1.5, 1.5, -1.5, -1.5), start, 270 * 16);

    const QRect captionArea = p.transform().mapRect(l.caption).toAlignedRect();
    if (event->rect().intersects(captionArea)) {
        p.setFont(AppFonts::text(13));
        p.setPen(AppThemeContext::appTextMuted());
        p.drawText(l.caption, Qt::AlignHCenter | Qt::AlignTop, kCaption);
    }
}

} // namespace velmora
