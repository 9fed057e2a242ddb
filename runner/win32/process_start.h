#pragma once
// The Windows start of the process, before any window: the parent's console, UTF-8 output on it
// and COM for the file dialogs. A step that fails writes one line to its log and the start goes
// on: none of them is needed to show the window.

#include <functional>
#include <string>

namespace velmora::win32 {

// Where the steps write their failures, one line each. The file log opens later, in the module.
using StartLog = std::function<void(const std::wstring& line)>;

// The debugger's output (a debugger or a system log viewer shows it).
void logToDebugger(const std::wstring& line);

enum class ParentConsole {
    Attached,        // the parent's console is now this process's
    AlreadyAttached, // the process had a console already
    None,            // the parent has no console: started from Explorer, a shortcut, a service
    Failed,          // logged
};

// Attaches to the console of the process that started this one, so that a start from a console
// window writes there; a GUI program gets no console of its own.
ParentConsole attachParentConsole(const StartLog& log);

enum class ConsoleOutput {
    Utf8,      // the console's output code page is UTF-8
    NoConsole, // nothing to set
    Failed,    // logged
};

// Sets the output code page of the process's console, when it has one, to UTF-8: the program
// writes UTF-8 and the console would show it in the OEM code page otherwise.
ConsoleOutput useUtf8ConsoleOutput(const StartLog& log);

// Initialises COM for this thread, apartment-threaded, as the system's file dialogs need it.
// True when it did (including "already so"): the thread then owes one CoUninitialize.
bool initComForFileDialogs(const StartLog& log);

} // namespace velmora::win32
