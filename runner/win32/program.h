#pragma once
// The process around the main window: its start (process_start.h), the start-up description and
// the message loop.

#include "engine.h"
#include "process_start.h"

#include <string>

namespace velmora::win32 {

// The folder of this program's executable, without a trailing backslash; "" when unknown.
std::wstring executableFolder();

// The start-up description with the module, its ICU data and its assets in the "data" folder
// beside the program: never resolved against the working directory, which anyone may choose.
EngineProject engineProjectBeside(const std::wstring& programFolder);

// Gives a process started under a debugger without a parent console a console of its own.
void attachDebugConsole(EngineLibrary& engineLibrary);

// Runs the thread's message loop; returns the code of the quit message that ends it.
int runMessageLoop();

struct ProgramDependencies {
    EngineLibrary* engineLibrary = nullptr;
    NativePlugins plugins;
    StartLog log = logToDebugger; // the failures of the process's start
};

// Where the program the layer is linked into writes the failures of its start.
const StartLog& linkedStartLog();

// The whole run of the program; returns its exit code.
int runProgram(const ProgramDependencies& dependencies);

} // namespace velmora::win32
