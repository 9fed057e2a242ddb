/*
 * Turns the process's wide command line into UTF-8 arguments: Windows splits it, the program name
 * is skipped and the other parts go through utf8FromWide.
 */
#include "command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace velmora::win32 {

std::string utf8FromWide(const wchar_t* text) {
    if (text == nullptr) {
        return {};
    }
    // WC_ERR_INVALID_CHARS fails on an unpaired surrogate instead of replacing it.
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr) - 1;
    // The size counted the terminating null, so "ab" gives 3 - 1 = 2; empty text gives 0 and a
    // failed call -1.
    if (size <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    const int length = static_cast<int>(std::wcslen(text));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), size, nullptr,
                            nullptr) == 0) {
        return {};
    }
    return out;
}

std::vector<std::string> argumentsFromCommandLine(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &count);
    if (argv == nullptr) {
        return {};
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(utf8FromWide(argv[i]));
    }
    // CommandLineToArgvW returns the pointers and texts as one block, so one LocalFree releases
    // both.
    LocalFree(argv);
    return arguments;
}

std::vector<std::string> commandLineArguments() {
    return argumentsFromCommandLine(GetCommandLineW());
}

} // namespace velmora::win32
