#pragma once
// The login and registration screen: one card on the window's background. A successful login or
// registration replaces this screen with the main screen, with no way back.

#include "components/login/login_mode_switch.h"
#include "platform/async/async.h"
#include "services/console/auth_repository.h"

#include <QWidget>

#include <functional>

namespace velmora {

class LoginAuthCard;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*()>;

    struct Dependencies {
        AuthRepository::Dependencies auth;
        // The page that replaces this one after a successful login or registration.
        PageFactory mainScreen;
    };

    explicit LoginScreen(Dependencies deps, QWidget* parent = nullptr);

    LoginAuthCard* card() const { return m_card; }
    LoginMode mode() const { return m_mode; }
    bool isBusy() const { return m_busy; }

    // A failure's text as the toast shows it: without a leading "Exception: ".
    static QString humanizeError(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> handleAuth();
    // The field to type into next: the login while it is empty, else the password.
    void focusNextField();
    void setBusy(bool busy);

    PageFactory m_mainScreen;
    LoginAuthCard* m_card;
    AuthRepository m_repository;
    LoginMode m_mode = LoginMode::login;
    bool m_busy = false;
    async::LifeGuard m_life;
};

} // namespace velmora
