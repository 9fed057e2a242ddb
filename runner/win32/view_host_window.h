#pragma once
// The runner's main window: starts the engine with the application module once its native window
// exists, puts the engine's view into its client area, registers the native plug-ins, shows itself
// at the engine's first frame and lets the engine see every message first.

#include "engine.h"
#include "win32_window.h"

#include <memory>

namespace velmora::win32 {

// Hands every plug-in its registrar, in the fixed order and each once.
void registerNativePlugins(Engine& engine, const NativePlugins& plugins);

class ViewHostWindow : public Win32Window {
public:
    struct Dependencies {
        EngineLibrary* engineLibrary = nullptr;
        NativePlugins plugins;
        ThemeApi theme;
    };

    ViewHostWindow(const EngineProject& project, Dependencies dependencies);
    ~ViewHostWindow() override;

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool onWindowCreated() override;
    void onWindowDestroyed() override;

private:
    EngineProject m_project;
    EngineLibrary* m_engineLibrary;
    NativePlugins m_plugins;
    std::unique_ptr<ViewController> m_viewController;
};

} // namespace velmora::win32
