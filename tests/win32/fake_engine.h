#pragma once
// An engine library for tests: it records what the runner asks of it, keeps the messages it is told
// to keep and draws a frame when told to.

#include "engine.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora::win32 {

class FakeEngineLibrary;

// The fake's registrar: the plug-in name it was asked for.
class PluginRegistrar {
public:
    FakeEngineLibrary* owner = nullptr;
    std::string name;
};

class FakeEngineLibrary : public EngineLibrary {
public:
    FakeEngineLibrary();
    ~FakeEngineLibrary() override;

    // How the engine behaves.
    bool refuseController = false;
    bool startWithoutEngine = false;
    bool startWithoutView = false;
    bool drawOnRedraw = false; // a redraw draws a frame at the next turn of the message loop
    UINT dpi = 96;
    std::set<UINT> handledMessages; // offered messages the engine keeps, with handledResult
    LRESULT handledResult = 0;
    std::set<UINT> tracedMessages;                   // offered messages recorded as "offer <number>"
    std::function<void(const std::string&)> onEvent; // sees each event as it is recorded
    std::function<void()> afterFrame;

    // What happened.
    std::vector<std::string> events;
    std::optional<EngineProject> project;
    std::vector<HMONITOR> dpiQueries;
    ExitRequest exitRequest;
    HWND view = nullptr;
    bool controllerAlive = false;

    // Runs the pending next-frame callback once; false when there is none.
    bool drawFrame();
    // Destroys the top-level window that holds the view at the next turn of the message loop.
    void closeMainWindowLater() const;
    void record(std::string event);

    std::unique_ptr<ViewController> createViewController(const EngineProject& project, int width, int height,
                                                         ExitRequest exitRequest) override;
    void resyncOutputStreams() override { record("resync streams"); }
    UINT monitorDpi(HMONITOR monitor) override;

private:
    friend class FakeEngine;
    friend class FakeViewController;
    void (*m_frameCallback)(void*) = nullptr;
    void* m_frameData = nullptr;
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars;
};

// Registration functions that record "register <plug-in> with <registrar's name>".
NativePlugins recordingPlugins();

} // namespace velmora::win32
