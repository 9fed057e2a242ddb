#pragma once
// The card of the login screen: caption pill, logo, the mode's line, the mode switch, the two
// fields, the submit button and the Enter hint. It shows state; the screen decides.

#include "components/login/login_mode_switch.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace velmora {

class AppTextField;
class AppProgressRing;

class LoginAuthCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 420;

    explicit LoginAuthCard(QWidget* parent = nullptr);

    LoginModeSwitch* modeSwitch() const { return m_switch; }
    AppTextField* loginField() const { return m_login; }
    AppTextField* passwordField() const { return m_password; }
    QPushButton* submitButton() const { return m_submit; }

    // The texts of the mode, and the busy look: fields off, a ring instead of the button's text.
    void showMode(LoginMode mode);
    void showBusy(bool busy);

signals:
    // The button, or Enter in the password field.
    void submitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    QString submitText() const;

    QLabel* m_pill;
    QLabel* m_logo;
    QLabel* m_subtitle;
    LoginModeSwitch* m_switch;
    AppTextField* m_login;
    AppTextField* m_password;
    QPushButton* m_submit;
    AppProgressRing* m_ring;
    QLabel* m_hint;
    LoginMode m_mode = LoginMode::login;
    bool m_busy = false;
};

} // namespace velmora
