/*
 * Draws the track and the raised plate itself and lays two transparent, checkable buttons over
 * them, so the buttons supply text, focus and clicks while paintEvent supplies the look. Button
 * clicks and calls from other code both go through setMode, which brings the check marks, the
 * animation, the text colours and the signal into line with m_mode. The plate's position lives
 * only in m_slide: each step of the animation asks for a repaint, and paintEvent reads the current
 * value.
 */
#include "components/login/login_mode_switch.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "theme/theme_style_sheet.h"
#include "widgets/app_accessible.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace velmora {

namespace {

// Shared by the layout margins and the plate's geometry; the two must agree or the plate no longer
// lies under its button.
constexpr int kInset = 4;

QPushButton* makeSegment(const QString& text, const char* name, QWidget* parent) {
    auto* button = new LoginModeSegment(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(text);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFixedHeight(38);
    return button;
}

} // namespace

LoginModeSegment::LoginModeSegment(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    AppAccessible::markSegment(this);
}

// Both buttons get stretch 1 and expand sideways, so they split the width equally, which the
// plate's arithmetic relies on. With a button height of 38 and an inset of 4 on both sides the
// layout comes to 46 pixels.
LoginModeSwitch::LoginModeSwitch(QWidget* parent)
    : QWidget(parent), m_login(makeSegment(QStringLiteral("Вход"), "loginModeLogin", this)),
      m_registration(makeSegment(QStringLiteral("Регистрация"), "loginModeRegistration", this)) {
    setObjectName(QStringLiteral("loginModeSwitch"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(0);
    layout->addWidget(m_login, 1);
    layout->addWidget(m_registration, 1);
    m_login->setChecked(true);

    m_slide.setDuration(200);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    // The values have to be doubles: QVariantAnimation interpolates integers to whole numbers, and
    // the plate would jump instead of sliding.
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(0.0);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });

    // clicked comes from a click and not from setChecked, so the setChecked calls inside setMode
    // cannot lead back here.
    connect(m_login, &QPushButton::clicked, this, [this] { setMode(LoginMode::login); });
    connect(m_registration, &QPushButton::clicked, this, [this] { setMode(LoginMode::registration); });
    AppThemeContext::onThemeChanged(this, [this] { restyle(); });
    restyle();
}

QPushButton* LoginModeSwitch::segment(LoginMode mode) const {
    return mode == LoginMode::login ? m_login : m_registration;
}

void LoginModeSwitch::setMode(LoginMode mode) {
    // A click on the chosen segment unchecks it; keep it checked.
    m_login->setChecked(mode == LoginMode::login);
    m_registration->setChecked(mode == LoginMode::registration);
    // Choosing the current mode again ends here, with the check marks restored but no new slide
    // and no signal.
    if (mode == m_mode) {
        return;
    }
    // Stored before restyle, which picks the text colours from it.
    m_mode = mode;
    AppAccessible::selectionChanged(m_login);
    AppAccessible::selectionChanged(m_registration);
    m_slide.stop();
    // Starts from where the plate is now, so a change of mind in mid-slide does not make it jump:
    // stopped at 0.4 on the way to 1, it goes back from 0.4 to 0.
    m_slide.setStartValue(m_slide.currentValue().isValid() ? m_slide.currentValue() : QVariant(0.0));
    m_slide.setEndValue(mode == LoginMode::login ? 0.0 : 1.0);
    m_slide.start();
    restyle();
    // Emitted last, so a listener already finds the new mode, check marks and styles in place.
    emit modeChanged(mode);
}

void LoginModeSwitch::restyle() {
    // The transparent 2-pixel border reserves room for the focus ring, so the label does not shift
    // when the ring appears.
    const QString font = QStringLiteral("font-size: %1; font-weight: 600;").arg(AppFonts::cssSize(13.5));
    // The focused segment shows the accent ring of the theme's buttons.
    const QString base =
        QStringLiteral("QPushButton { background: transparent; border: 2px solid transparent;"
                       " border-radius: 11px; padding: 0; %1 color: %2; }"
                       "QPushButton:hover { background: transparent; }"
                       "QPushButton:focus { border: 2px solid %3; padding: 0; }");
    const QString ring = cssColor(AppThemeContext::appAccent());
    m_login->setStyleSheet(base.arg(font,
                                    cssColor(m_mode == LoginMode::login ? AppThemeContext::appTextPrimary()
                                                                        : AppThemeContext::appTextMuted()),
                                    ring));
    m_registration->setStyleSheet(
        base.arg(font,
                 cssColor(m_mode == LoginMode::registration ? AppThemeContext::appTextPrimary()
                                                            : AppThemeContext::appTextMuted()),
                 ring));
    // The track and the plate take their theme colours in paintEvent, so a new theme needs this
    // repaint as well as the new button styles.
    update();
}

void LoginModeSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    BoxDecoration trackDeco;
    trackDeco.color = AppThemeContext::appPanelAlt();
    trackDeco.borderColor = AppThemeContext::appBorder();
    trackDeco.radius = 14;
    paintBoxDecoration(p, track, trackDeco);

    const qreal t = m_slide.currentValue().isValid() ? m_slide.currentValue().toDouble() : 0.0;
    // Half of the track inside the insets. For a widget 300 wide the track is 299 and the plate
    // 145.5; its left edge moves from 4.5 at t = 0 to 150 at t = 1, where it ends at 295.5, again
    // 4 short of the track's edge.
    const qreal width = (track.width() - 2 * kInset) / 2;
    const QRectF plate(track.left() + kInset + t * width, track.top() + kInset, width,
                       track.height() - 2 * kInset);
    BoxDecoration deco = AppThemeContext::panelDecoration(11);
    deco.shadows = AppThemeContext::appSoftShadow();
    paintBoxDecoration(p, plate, deco);
}

} // namespace velmora
