#include "screens/splash_screen.h"

#include "startup/routes.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "utils/file_logger.h"
#include "widgets/app_navigator.h"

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
    m_intro.setStartValue(0.0);
    m_intro.setEndValue(1.0);
    m_intro.setDuration(900);
    connect(&m_intro, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_spinner.setStartValue(0.0);
    m_spinner.setEndValue(360.0);
    m_spinner.setDuration(1000);
    m_spinner.setLoopCount(-1);
    connect(&m_spinner, &QVariantAnimation::valueChanged, this, [this] { update(); });
    AppThemeContext::onThemeChanged(this, [this] { update(); });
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
    co_await std::move(delay);
    if (!alive) {
        co_return;
    }
    AppNavigator* navigator = AppNavigator::of(this);
    if (!navigator || navigator->top() != this) {
        co_return;
    }
    navigator->replaceAll(hasSession ? m_deps.mainScreen() : m_deps.loginScreen());
}

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), AppThemeContext::appBackground());

    const qreal t = m_intro.currentTime() / 900.0;
    const qreal progress = std::clamp(t, 0.0, 1.0);
    const qreal opacity = QEasingCurve(QEasingCurve::InCubic).valueForProgress(progress);
    const qreal scale = 0.92 + 0.08 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(progress);
    p.setOpacity(m_intro.state() == QAbstractAnimation::Running ? opacity : 1.0);
    p.translate(rect().center());
    p.scale(scale, scale);

    const QFont font = logoFont();
    const QFontMetricsF fm(font);
    const QSizeF logoSize(fm.horizontalAdvance(kLogo), fm.height());
    const QRectF panel(-logoSize.width() / 2 - 28, -logoSize.height() / 2 - 40, logoSize.width() + 56,
                       logoSize.height() + 36);
    BoxDecoration deco = AppThemeContext::panelDecoration(16);
    deco.shadows = AppThemeContext::appSoftShadow();
    paintBoxDecoration(p, panel, deco);
    p.setFont(font);
    p.setPen(AppThemeContext::appTextPrimary());
    p.drawText(panel, Qt::AlignCenter, kLogo);

    // A small circular progress indicator.
    const QRectF ring(-11, panel.bottom() + 20, 22, 22);
    QPen pen(AppThemeContext::appAccent(), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const int start = static_cast<int>(-m_spinner.currentValue().toDouble() * 16);
    p.drawArc(ring.adjusted(1.5, 1.5, -1.5, -1.5), start, 270 * 16);

    p.setFont(AppFonts::text(13));
    p.setPen(AppThemeContext::appTextMuted());
    const QRectF caption(-200, ring.bottom() + 14, 400, 24);
    p.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, kCaption);
}

} // namespace velmora
