#pragma once
// Keeps the program in the system tray: closing the window hides it, the icon and its menu bring
// it back or end the program. Without a working tray, closing ends the program as "Выйти" does,
// so no invisible process is left behind.

#include "platform/plugins/plugins.h"

#include <functional>

namespace velmora {

class FileLogger;

inline constexpr auto kTrayToolTip = "Velmora";
inline constexpr auto kTrayIconAsset = "images/tray_icon.ico"; // under the asset folder

class TrayService {
public:
    struct Dependencies {
        plugins::WindowManager* windowManager = nullptr;
        plugins::SystemTray* tray = nullptr;
        QString iconPath;
        // Stores the window placement now (WindowManagerHelper::savePlacement).
        std::function<QCoro::Task<void>()> savePlacement;
        // Ends the process at once; used when the window cannot be destroyed.
        std::function<void(int exitCode)> exitProcess;
        // Where a failed step of the tray or the window is noted.
        FileLogger* logger = nullptr;
    };

    explicit TrayService(Dependencies deps);
    ~TrayService();
    TrayService(const TrayService&) = delete;
    TrayService& operator=(const TrayService&) = delete;

    // Close prevention, the tray icon, its tooltip and menu. Only the first call does anything.
    // A window that refuses close prevention fails it; a failing tray only leaves it incomplete.
    QCoro::Task<void> initialize();

    void onWindowClose();
    QCoro::Task<void> hideToTray();
    QCoro::Task<void> showWindow();
    // Saves the placement, removes the icon and destroys the window, which ends the event loop.
    QCoro::Task<void> quit();

    bool isInitialized() const { return m_initialized; }
    bool isQuitting() const { return m_quitting; }
    // True when the icon with its menu was set up and the desktop still shows a tray.
    bool hasWorkingTray() const;

private:
    void onMenuItem(const QString& key);
    QCoro::Task<void> popUpMenu();

    Dependencies m_deps;
    bool m_initialized = false;
    bool m_quitting = false;
    bool m_trayReady = false;
};

} // namespace velmora
