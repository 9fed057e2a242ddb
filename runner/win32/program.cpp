/*
 * Runs the program from process start to exit code: console and COM first, then the paths beside
 * the executable, then the main window and its message loop. The paths and the command line are
 * gathered into one EngineProject, which the window passes on to the engine library. The loop ends
 * through a quit message, whose code becomes the result of the run. An unknown program folder or a
 * failed window creation ends the run with 1 before the loop starts.
 */
#include "program.h"

#include "command_line.h"
#include "view_host_window.h"

#include <objbase.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <memory>

namespace velmora::win32 {

std::wstring executableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A truncated path returns the full buffer size, so only a smaller length proves that the
        // path is complete. Otherwise the buffer doubles, from 260 to 520 and so on, and the call
        // is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // C:\\Apps\\Velmora\\velmora.exe gives C:\\Apps\\Velmora.
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

EngineProject engineProjectBeside(const std::wstring& programFolder) {
    const std::wstring data = programFolder + L"\\data";
    EngineProject project;
    project.assetsPath = data + L"\\assets";
    project.icuDataPath = data + L"\\icudtl.dat";
    project.appModulePath = data + L"\\app.so";
    return project;
}

void attachDebugConsole(EngineLibrary& engineLibrary) {
    if (AllocConsole() == 0) {
        return;
    }
    if (std::freopen("CONOUT$", "w", stdout) == nullptr) {
        _dup2(_fileno(stdout), 1);
    }
    if (std::freopen("CONOUT$", "w", stderr) == nullptr) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
    engineLibrary.resyncOutputStreams();
}

int runMessageLoop() {
    MSG message{};
    // GetMessageW returns 0 for WM_QUIT and -1 on an error, so a plain test for non-zero would
    // keep looping on errors.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

int runProgram(const ProgramDependencies& dependencies) {
    const StartLog log = dependencies.log ? dependencies.log : StartLog(logToDebugger);
    if (attachParentConsole(log) == ParentConsole::None && IsDebuggerPresent() != 0) {
        attachDebugConsole(*dependencies.engineLibrary);
    }
    // Comes after both ways of getting a console, so that it also covers one allocated for the
    // debugger.
    useUtf8ConsoleOutput(log);
    const bool comInitialised = initComForFileDialogs(log);

    const std::wstring folder = executableFolder();
    if (folder.empty()) {
        return 1;
    }
    EngineProject project = engineProjectBeside(folder);
    project.arguments = commandLineArguments();

    auto window = std::make_unique<ViewHostWindow>(
        project, ViewHostWindow::Dependencies{dependencies.engineLibrary, dependencies.plugins, {}});
    if (!window->createWindow(L"Velmora", 10, 10, 1280, 720)) {
        return 1;
    }
    // Set only once creation has succeeded, so a window torn down by the return above posts no
    // quit message.
    window->setQuitWhenClosed(true);
    // The quit message carries the exit code: 0 when the window is destroyed, or the code the
    // application module asked for (1 after a failed start-up).
    const int exitCode = runMessageLoop();
    if (comInitialised) {
        CoUninitialize();
    }
    window.reset();
    return exitCode;
}

} // namespace velmora::win32
