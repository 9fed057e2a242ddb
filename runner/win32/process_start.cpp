/*
 * Prepares console output and COM for the calling thread in separate steps, each of which turns a
 * Win32 result into an enum or a bool and hands an unexpected failure to the caller's log. The
 * console has to be attached before the code page is set, because the setting belongs to the
 * console the process has at that moment. COM depends on neither step.
 */
#include "process_start.h"

#include <objbase.h>
#include <windows.h>

#include <cstdio>

namespace velmora::win32 {

namespace {

// Pads to eight digits: RPC_E_CHANGED_MODE becomes 0x80010106, ten characters that fit the buffer
// with their terminator.
std::wstring hex(unsigned long value) {
    wchar_t text[16] = {};
    std::swprintf(text, 16, L"0x%08lX", value);
    return text;
}

} // namespace

void logToDebugger(const std::wstring& line) {
    OutputDebugStringW((L"Velmora: " + line + L"\n").c_str());
}

ParentConsole attachParentConsole(const StartLog& log) {
    if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        return ParentConsole::Attached;
    }
    // Read at once, because a later system call, one made by the log included, may overwrite the
    // thread's last error.
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return ParentConsole::AlreadyAttached;
    case ERROR_INVALID_HANDLE:    // the parent has no console
    case ERROR_INVALID_PARAMETER: // the parent has ended
        return ParentConsole::None;
    default:
        log(L"Не удалось подключиться к консоли родительского процесса (ошибка " + std::to_wstring(error) +
            L")");
        return ParentConsole::Failed;
    }
}

ConsoleOutput useUtf8ConsoleOutput(const StartLog& log) {
    // Without a console the code page cannot be read.
    if (GetConsoleOutputCP() == 0) {
        return ConsoleOutput::NoConsole;
    }
    if (SetConsoleOutputCP(CP_UTF8) == 0) {
        log(L"Не удалось включить UTF-8 в консоли (ошибка " + std::to_wstring(GetLastError()) + L")");
        return ConsoleOutput::Failed;
    }
    return ConsoleOutput::Utf8;
}

bool initComForFileDialogs(const StartLog& log) {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(result)) {
        return true;
    }
    // RPC_E_CHANGED_MODE: the thread is multithreaded already, and the dialogs may not open.
    log(L"Не удалось инициализировать COM для файловых диалогов (" + hex(static_cast<unsigned long>(result)) +
        L")");
    return false;
}

} // namespace velmora::win32
