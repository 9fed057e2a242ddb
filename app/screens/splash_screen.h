#pragma once
// The first page: the logo grows and fades in while the stored session is checked; after at least
// 900 ms it replaces itself with the main screen (a stored session) or the login screen.

#include "platform/async/async.h"

#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>

namespace velmora {

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    using SessionCheck = std::function<QCoro::Task<bool>()>;
    using PageFactory = std::function<QWidget*()>;

    explicit SplashScreen(QWidget* parent = nullptr);
    SplashScreen(SessionCheck check, PageFactory mainScreen, PageFactory loginScreen,
                 std::chrono::milliseconds minimum = std::chrono::milliseconds(900),
                 QWidget* parent = nullptr);
    ~SplashScreen() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> bootstrap();

    SessionCheck m_check;
    PageFactory m_mainScreen;
    PageFactory m_loginScreen;
    std::chrono::milliseconds m_minimum;
    QVariantAnimation m_intro;
    QVariantAnimation m_spinner;
    bool m_started = false;
    async::LifeGuard m_life;
};

} // namespace velmora
