// The engine and plug-ins the cross-built program is linked with: the fake engine, scripted by the
// environment of the test that starts the program and writing what happens to a report file.
//   VELMORA_FAKE_ENGINE_MODE    show-and-close (default), refuse-view or fail-start
//   VELMORA_FAKE_ENGINE_REPORT  the file the events are appended to, one a line

#include "command_line.h"
#include "fake_engine.h"

#include <cstdio>

namespace velmora::win32 {

namespace {

std::wstring environmentValue(const wchar_t* name) {
    std::wstring value(32767, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length < value.size() ? length : 0);
    return value;
}

std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

class ProgramEngine : public FakeEngineLibrary {
public:
    ProgramEngine() : m_mode(environmentValue(L"VELMORA_FAKE_ENGINE_MODE")) {
        const std::wstring report = environmentValue(L"VELMORA_FAKE_ENGINE_REPORT");
        onEvent = [report](const std::string& event) {
            if (FILE* file = _wfopen(report.c_str(), L"ab")) {
                std::fprintf(file, "%s\n", event.c_str());
                std::fclose(file);
            }
        };
        startWithoutView = m_mode == L"refuse-view";
        drawOnRedraw = m_mode.empty() || m_mode == L"show-and-close";
        afterFrame = [this] {
            const HWND window = GetAncestor(view, GA_ROOT);
            record("shown visible=" + std::to_string(IsWindowVisible(window)) + " iconic=" +
                   std::to_string(IsIconic(window)) + " zoomed=" + std::to_string(IsZoomed(window)) +
                   " icon=" + std::to_string(GetClassLongPtrW(window, GCLP_HICON) != 0));
            closeMainWindowLater();
        };
    }

    std::unique_ptr<ViewController> createViewController(const EngineProject& project, int width, int height,
                                                         ExitRequest exit) override {
        record("module " + utf8FromWide(project.appModulePath.c_str()));
        record("assets " + utf8FromWide(project.assetsPath.c_str()));
        record("icu " + utf8FromWide(project.icuDataPath.c_str()));
        for (const std::string& argument : project.arguments) {
            record("argument " + hex(argument));
        }
        auto controller = FakeEngineLibrary::createViewController(project, width, height, std::move(exit));
        if (m_mode == L"fail-start") {
            // The module's start-up failed: after its error notice it ends the run.
            exitRequest(1);
        }
        return controller;
    }

private:
    std::wstring m_mode;
};

} // namespace

EngineLibrary& linkedEngineLibrary() {
    static ProgramEngine engine;
    return engine;
}

const NativePlugins& linkedNativePlugins() {
    static const NativePlugins plugins = recordingPlugins();
    return plugins;
}

} // namespace velmora::win32
