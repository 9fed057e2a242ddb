#pragma once
// The two equal segments "Вход" and "Регистрация"; the chosen one is drawn raised, and the raised
// plate slides over in 200 ms. Each segment is a button that takes the focus (Tab, a click), read
// by accessibility tools as a button with its label and its selected state.

#include <QPushButton>
#include <QVariantAnimation>
#include <QWidget>

namespace velmora {

enum class LoginMode { login, registration };

// One segment: a class of its own, so that what assistive technology reads of it is the kit's
// answer for a segment and not Qt's for a push button.
class LoginModeSegment : public QPushButton {
    Q_OBJECT
public:
    LoginModeSegment(const QString& text, QWidget* parent);
};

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
