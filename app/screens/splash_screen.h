#pragma once
// The first page: the logo grows and fades in while the stored session is checked; after at least
// 900 ms it replaces itself with the main screen (a stored session) or the login screen.

#include "platform/async/async.h"
#include "platform/time/ui_timers.h"

#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>

namespace velmora {

class FileLogger;

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*()>;

    struct Dependencies {
        // True when a stored session exists (AuthRepository::hasStoredSession); a failure is false.
        std::function<QCoro::Task<bool>()> hasStoredSession;
        PageFactory mainScreen;
        PageFactory loginScreen;
        std::chrono::milliseconds minimum{900};
        FileLogger* logger = nullptr;
        UiTimers* timers = &UiTimers::system();
    };

    explicit SplashScreen(Dependencies deps, QWidget* parent = nullptr);
    ~SplashScreen() override;

    // Loads the fonts of the first picture into this thread's font cache, where the painting
    // finds them: their files are read and matched against the system's fonts, a good part of
    // that picture's time, which can then be spent before the window shows.
    static void loadFonts();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Where the parts lie around the centre, unscaled.
    struct Layout {
        QRectF panel;
        QRectF ring;
        QRectF caption;
    };
    static Layout layout();
    // What a frame repaints: the logo, ring and caption while the intro runs; the ring after.
    QRect contentRect() const;
    QRect ringRect() const;

    QCoro::Task<> bootstrap();

    Dependencies m_deps;
    QVariantAnimation m_intro;
    QVariantAnimation m_spinner;
    bool m_started = false;
    async::LifeGuard m_life;
};

} // namespace velmora
