#pragma once
// Opens the main window where the user left it, fitted to the displays of the moment, and stores
// its placement shortly after every move or resize.

#include "platform/plugins/plugins.h"
#include "platform/time/ui_timers.h"

#include <QRectF>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class FileLogger;

inline constexpr QSize kMinimumWindowSize{1280, 720};
inline constexpr QSize kDefaultWindowSize{1500, 900};
inline constexpr std::chrono::milliseconds kPlacementSaveDelay{400};

// "left,top,width,height" in logical pixels, each number in its shortest form with ".0" after a
// whole one: "120.0,80.0,1500.0,900.0".
QString encodeWindowBounds(const QRectF& bounds);
// Nothing for a missing or malformed text, or a width or height that is not above zero.
std::optional<QRectF> decodeWindowBounds(const std::optional<QString>& text);
// The saved bounds moved and sized into the display area they overlap most (the first of equal
// ones); nothing when they overlap none.
std::optional<QRectF> fitWindowBounds(const QRectF& saved, const std::vector<QRectF>& areas);

// Where the placement text is kept (the "window_bounds" preference).
struct WindowBoundsStore {
    std::function<QCoro::Task<std::optional<QString>>()> load;
    std::function<QCoro::Task<void>(QString)> save;
};

class WindowManagerHelper {
public:
    struct Dependencies {
        plugins::WindowManager* windowManager = nullptr;
        plugins::DisplayList* displayList = nullptr;
        WindowBoundsStore store;
        std::chrono::milliseconds saveDelay = kPlacementSaveDelay;
        // Where a placement that could not be read or stored is noted.
        FileLogger* logger = nullptr;
        UiTimers* timers = &UiTimers::system();
    };

    explicit WindowManagerHelper(Dependencies deps);
    ~WindowManagerHelper();
    WindowManagerHelper(const WindowManagerHelper&) = delete;
    WindowManagerHelper& operator=(const WindowManagerHelper&) = delete;

    // Restores the placement and sets the window up; showing it completes in the background.
    // Only the first call does anything. A window manager that never becomes ready fails it.
    QCoro::Task<void> initializeMainWindow();
    // Stores the window's current bounds; never fails.
    QCoro::Task<void> savePlacement();
    // The stored bounds fitted to the current displays, or nothing; never fails.
    QCoro::Task<std::optional<QRectF>> restoreBounds();

    void onWindowMoved() { scheduleSave(); }
    void onWindowResized() { scheduleSave(); }

    bool isInitialized() const { return m_initialized; }

private:
    void scheduleSave();
    QCoro::Task<void> showWhenReady(plugins::WindowStartOptions options, std::optional<QRectF> restored);

    Dependencies m_deps;
    bool m_started = false;
    bool m_initialized = false;
    // Each move or resize starts it again.
    UiDelay m_saveDelay;
};

} // namespace velmora
