// A console program that starts the command line after its own name, as a console window would,
// waits for it and passes its exit code on. It appends the output code page of its console
// afterwards to VELMORA_FAKE_ENGINE_REPORT: "launcher console-cp=N" (0: it has no console).

#include <windows.h>

#include <cstdio>
#include <string>

int wmain() {
    std::wstring rest = GetCommandLineW();
    // Skips this program's name, quoted or not, and the blanks after it.
    std::size_t at = 0;
    if (!rest.empty() && rest[0] == L'"') {
        at = rest.find(L'"', 1);
        at = at == std::wstring::npos ? rest.size() : at + 1;
    } else {
        at = rest.find(L' ');
        at = at == std::wstring::npos ? rest.size() : at;
    }
    const std::size_t next = rest.find_first_not_of(L' ', at);
    rest = next == std::wstring::npos ? std::wstring() : rest.substr(next);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (rest.empty() || !CreateProcessW(nullptr, rest.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process)) {
        return 254;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    wchar_t report[MAX_PATH * 2] = {};
    if (GetEnvironmentVariableW(L"VELMORA_FAKE_ENGINE_REPORT", report, MAX_PATH * 2) > 0) {
        if (FILE* file = _wfopen(report, L"ab")) {
            std::fprintf(file, "launcher console-cp=%u\n", GetConsoleOutputCP());
            std::fclose(file);
        }
    }
    return static_cast<int>(code);
}
