#include "screens/login_screen.h"

#include "components/login/login_auth_card.h"
#include "platform/errors/user_text_error.h"
#include "startup/routes.h"
#include "theme/theme_context.h"
#include "widgets/app_navigator.h"
#include "widgets/app_text_field.h"
#include "widgets/toast_center.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>

namespace velmora {

LoginScreen::LoginScreen(Dependencies deps, QWidget* parent)
    : QWidget(parent), m_mainScreen(std::move(deps.mainScreen)), m_card(new LoginAuthCard()),
      m_repository(deps.auth) {
    setObjectName(QStringLiteral("loginScreen"));

    // Centred, and scrollable when the window is smaller than the card.
    auto* scroll = new QScrollArea(this);
    // Only there to centre the card: the focus goes from field to field, which keeps it in view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("loginContent"));
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->addWidget(m_card, 1, 1);
    m_card->setMinimumWidth(320);
    grid->setColumnMinimumWidth(1, LoginAuthCard::maxWidth);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(m_card, &LoginAuthCard::submitRequested, this, [this] { async::detach(handleAuth()); });
    // The switch stays usable during a request; the mode decides the texts and the call.
    connect(m_card->modeSwitch(), &LoginModeSwitch::modeChanged, this,
            [this](LoginMode mode) { m_mode = mode; });
    AppThemeContext::onThemeChanged(this, [this] { update(); });
    setFocusProxy(m_card->loginField()->edit());
}

QString LoginScreen::humanizeError(const QString& text) {
    static const QString prefix = QStringLiteral("Exception: ");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

void LoginScreen::setBusy(bool busy) {
    m_busy = busy;
    m_card->showBusy(busy);
}

QCoro::Task<> LoginScreen::handleAuth() {
    if (m_busy) {
        co_return;
    }
    const QString login = m_card->loginField()->text().trimmed();
    const QString password = m_card->passwordField()->text();
    if (login.isEmpty() || password.isEmpty()) {
        ToastWidget::show(this, QStringLiteral("Заполните логин и пароль"), ToastType::warning);
        co_return;
    }
    setBusy(true);
    const auto alive = m_life.token();
    const bool registering = m_mode == LoginMode::registration;
    std::optional<QString> failure;
    try {
        if (registering) {
            co_await m_repository.registerUser(login, password);
        } else {
            co_await m_repository.login(login, password);
        }
    } catch (...) {
        // The sign-in throws the service's user failures; the screen has no log for the rest.
        failure = currentUserText();
    }
    // A request that ends after the screen is gone changes nothing.
    if (!alive) {
        co_return;
    }
    if (failure) {
        ToastWidget::show(this, humanizeError(*failure), ToastType::error);
        setBusy(false);
        // The disabled fields lost the focus: the user types again without reaching for the mouse.
        focusNextField();
        co_return;
    }
    ToastWidget::show(
        this, m_mode == LoginMode::login ? QStringLiteral("Вход выполнен") : QStringLiteral("Аккаунт создан"),
        ToastType::success);
    setBusy(false);
    if (AppNavigator* navigator = AppNavigator::of(this)) {
        navigator->replace(m_mainScreen());
    }
}

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!isAncestorOf(QApplication::focusWidget())) {
        focusNextField();
    }
}

void LoginScreen::focusNextField() {
    AppTextField* field =
        m_card->loginField()->text().trimmed().isEmpty() ? m_card->loginField() : m_card->passwordField();
    field->edit()->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppThemeContext::appBackground());
}

} // namespace velmora
