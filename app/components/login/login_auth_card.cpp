/*
 * Lays out the login card and maps two pieces of state, the mode and the busy flag, onto its
 * widgets. A change made on the switch and a showMode() from outside take the same path, and a
 * click or Enter in the password field both end as submitRequested(), without a look at what was
 * typed. showMode() and showBusy() both write the button's text, so each takes the other's state
 * into account. Colours are set by restyle(), at construction and on each theme change, while
 * paintEvent() draws the card and its shadow.
 */
#include "components/login/login_auth_card.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "theme/theme_style_sheet.h"
#include "widgets/app_button_style.h"
#include "widgets/app_progress_ring.h"
#include "widgets/app_text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Measured from the widget's edge, which lies 6 px outside the drawn card (room for the shadow).
// The sides are narrower so the login line fits on one line and both modes keep one height.
constexpr int kSidePadding = 26;
// Top and bottom. Less the 6 px outside the drawn card, 26 px remain visible here and 20 px at the
// sides.
constexpr int kEndPadding = 32;
constexpr int kRadius = 22;

} // namespace

// Members are initialised in the order of their declaration, and the ring takes the button as its
// parent, so m_submit has to stay declared before m_ring.
LoginAuthCard::LoginAuthCard(QWidget* parent)
    : QWidget(parent), m_pill(new QLabel(QStringLiteral("REALTIME LOG STREAM"), this)),
      m_logo(new QLabel(QStringLiteral("{..Velmora..}"), this)), m_subtitle(new QLabel(this)),
      m_switch(new LoginModeSwitch(this)),
      m_login(new AppTextField({.label = QStringLiteral("Логин"), .icon = AppIcons::person}, this)),
      m_password(new AppTextField(
          {.label = QStringLiteral("Пароль"), .kind = AppTextFieldKind::password, .icon = AppIcons::lock},
          this)),
      m_submit(AppButtonStyle::make(QString(), AppButtonStyle::Kind::filled, this)),
      m_ring(new AppProgressRing(m_submit)), m_hint(new QLabel(QStringLiteral("Enter — продолжить"), this)) {
    setObjectName(QStringLiteral("loginAuthCard"));
    setMaximumWidth(maxWidth);
    // Grows in width up to maxWidth, but never higher than its content needs. At the full 420 px
    // the drawn card is 408 px wide.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_login->setObjectName(QStringLiteral("loginField"));
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_submit->setObjectName(QStringLiteral("loginSubmit"));
    m_ring->setObjectName(QStringLiteral("loginProgressRing"));
    m_ring->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSidePadding, kEndPadding, kSidePadding, kEndPadding);
    // No common spacing: each gap is added by hand below, as they differ.
    layout->setSpacing(0);
    m_pill->setFont(AppFonts::text(11, QFont::DemiBold, 1.2));
    m_pill->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pill, 0, Qt::AlignHCenter);
    layout->addSpacing(18);
    QFont logoFont = AppFonts::code(30, QFont::DemiBold);
    logoFont.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    m_logo->setFont(logoFont);
    m_logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_logo);
    layout->addSpacing(10);
    m_subtitle->setFont(AppFonts::body());
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    layout->addWidget(m_subtitle);
    layout->addSpacing(24);
    layout->addWidget(m_switch);
    layout->addSpacing(22);
    layout->addWidget(m_login);
    layout->addSpacing(16);
    layout->addWidget(m_password);
    layout->addSpacing(24);
    m_submit->setMinimumHeight(48);
    layout->addWidget(m_submit);
    layout->addSpacing(14);
    m_hint->setFont(AppFonts::smallBody());
    m_hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_hint);

    // Enter in the login field goes on to the password; Enter in the password submits.
    connect(m_login->edit(), &QLineEdit::returnPressed, this, [this] { m_password->edit()->setFocus(); });
    connect(m_password->edit(), &QLineEdit::returnPressed, this, &LoginAuthCard::submitRequested);
    connect(m_submit, &QPushButton::clicked, this, &LoginAuthCard::submitRequested);
    connect(m_switch, &LoginModeSwitch::modeChanged, this, &LoginAuthCard::showMode);

    AppThemeContext::onThemeChanged(this, [this] { restyle(); });
    // The subtitle and the button were made without text and get it from this call.
    showMode(LoginMode::login);
    restyle();
}

QString LoginAuthCard::submitText() const {
    return m_mode == LoginMode::login ? QStringLiteral("Войти") : QStringLiteral("Создать аккаунт");
}

// The switch is set as well, so that a call from the screen moves it; when the switch itself
// reported the change, it just gets its own mode back.
void LoginAuthCard::showMode(LoginMode mode) {
    m_mode = mode;
    m_switch->setMode(mode);
    m_subtitle->setText(mode == LoginMode::login
                            ? QStringLiteral("Войдите, чтобы смотреть логи в реальном времени")
                            : QStringLiteral("Создайте аккаунт — это займёт пару секунд"));
    // While busy the ring takes the place of the text, so a mode change must not bring the text
    // back. The accessible name is set in either case, since a button without text would have
    // nothing to be announced by.
    m_submit->setText(m_busy ? QString() : submitText());
    m_submit->setAccessibleName(submitText());
}

// With fields and button disabled, neither Enter nor a click asks for a second submit. The mode
// switch is not disabled here: if the mode changes while busy, the text stays empty, and
// showBusy(false) then puts in the one for the new mode.
void LoginAuthCard::showBusy(bool busy) {
    m_busy = busy;
    m_login->setEnabled(!busy);
    m_password->setEnabled(!busy);
    m_submit->setEnabled(!busy);
    m_submit->setText(busy ? QString() : submitText());
    m_ring->setVisible(busy);
}

// The ring is a child of the button but in no layout, so it is centred by hand. Qt has already
// laid out the children when this runs, so the button's size is the new one. A 20 px ring on a 300
// by 48 button goes to (140, 14).
void LoginAuthCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_ring->move((m_submit->width() - m_ring->width()) / 2, (m_submit->height() - m_ring->height()) / 2);
}

void LoginAuthCard::restyle() {
    const QColor accent = AppThemeContext::appAccent();
    // The border is the accent colour at an alpha of 90 out of 255, about a third, so it stays
    // fainter than the text.
    m_pill->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 11px;"
                       " padding: 5px 12px;")
            .arg(cssColor(accent), cssColor(AppThemeContext::appAccentSoft()),
                 cssColor(QColor(accent.red(), accent.green(), accent.blue(), 90))));
    m_logo->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(AppThemeContext::appTextPrimary())));
    m_subtitle->setStyleSheet(
        QStringLiteral("color: %1;").arg(cssColor(AppThemeContext::appTextSecondary())));
    m_hint->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(AppThemeContext::appTextMuted())));
    // The ring only shows on the disabled button, whose faded accent fill is light in the light
    // theme and dark in the dark one: the primary text colour stands out on both.
    m_ring->setColor(AppThemeContext::appTextPrimary());
    // The card itself has no style sheet; its colours are read in paintEvent(), so it needs a
    // repaint.
    update();
}

void LoginAuthCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow needs room inside the widget: the card is drawn a little inset.
    BoxDecoration deco = AppThemeContext::panelDecoration(kRadius);
    // Replaces whatever shadows the panel decoration came with.
    deco.shadows = AppThemeContext::appSoftShadow();
    // A widget of 420 by 500 gives a card of 408 by 488 at (6, 6). A smaller inset would cut the
    // shadow off at the widget's edge.
    paintBoxDecoration(p, QRectF(rect()).adjusted(6, 6, -6, -6), deco);
}

} // namespace velmora
