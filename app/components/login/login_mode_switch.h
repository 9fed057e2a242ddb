#pragma once
// The two equal segments "Вход" and "Регистрация"; the chosen one is drawn raised, and the raised
// plate slides over in 200 ms. Each segment is a checkable button, so accessibility tools read
// it as a button with its label and its selected state.

#include <QVariantAnimation>
#include <QWidget>

class QPushButton;

namespace velmora {

enum class LoginMode { login, registration };

class LoginModeSwitch : public QWidget {
    Q_OBJECT
public:
    explicit LoginModeSwitch(QWidget* parent = nullptr);

    LoginMode mode() const { return m_mode; }
    void setMode(LoginMode mode);

    QPushButton* segment(LoginMode mode) const;

signals:
    void modeChanged(LoginMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    LoginMode m_mode = LoginMode::login;
    QPushButton* m_login;
    QPushButton* m_registration;
    QVariantAnimation m_slide; // 0: plate under "Вход", 1: under "Регистрация"
};

} // namespace velmora
