// The engine and plug-ins the cross-built program is linked with: the fake engine, scripted by the
// environment of the test that starts the program and writing what happens to a report file, the
// start's log lines ("log ...") and what the process looks like when the engine starts ("process ...")
// included.
//   VELMORA_FAKE_ENGINE_MODE    show-and-close (default), refuse-view or fail-start
//   VELMORA_FAKE_ENGINE_REPORT  the file the events are appended to, one a line
//   VELMORA_FAKE_MTA            when set, the main thread joins the multithreaded apartment before
//                               the program's entry point runs, so the program's own COM step fails

#include "command_line.h"
#include "fake_engine.h"
#include "program.h"

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>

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

void report(const std::string& line) {
    static const std::wstring path = environmentValue(L"VELMORA_FAKE_ENGINE_REPORT");
    if (FILE* file = _wfopen(path.c_str(), L"ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string apartment() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier))) {
        return "none";
    }
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "sta" : type == APTTYPE_MTA ? "mta" : "other";
}

// "6" when the common controls the process loads are those of version 6 (a side-by-side copy).
std::string commonControls() {
    const HMODULE module = LoadLibraryW(L"comctl32.dll");
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), MAX_PATH));
    std::transform(path.begin(), path.end(), path.begin(), [](wchar_t c) { return std::towlower(c); });
    return path.find(L"common-controls_6595b64144ccf1df_6.") != std::wstring::npos ? "6" : "other";
}

// Runs before wWinMain, on the main thread.
[[maybe_unused]] const bool comMadeMultithreaded = !environmentValue(L"VELMORA_FAKE_MTA").empty() &&
                                                   SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));

class ProgramEngine : public FakeEngineLibrary {
public:
    ProgramEngine() : m_mode(environmentValue(L"VELMORA_FAKE_ENGINE_MODE")) {
        onEvent = report;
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
        record("process console-cp=" + std::to_string(GetConsoleOutputCP()) + " acp=" +
               std::to_string(GetACP()) + " com=" + apartment() + " common-controls=" + commonControls());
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

const StartLog& linkedStartLog() {
    static const StartLog log = [](const std::wstring& line) { report("log " + utf8FromWide(line.c_str())); };
    return log;
}

const NativePlugins& linkedNativePlugins() {
    static const NativePlugins plugins = recordingPlugins();
    return plugins;
}

} // namespace velmora::win32
