#pragma once
// The program's command line as UTF-8 texts. Shared by the Windows runner and the Qt build on
// Windows, where argv holds only the ANSI code page.

#include <string>
#include <vector>

namespace velmora::win32 {

// The text in UTF-8; "" for no text and for text that is not valid UTF-16 (a lone surrogate).
std::string utf8FromWide(const wchar_t* text);

// Splits a command line by the system's rules and returns the arguments after the program name,
// one entry per argument ("" where one cannot be converted). Empty when it cannot be split.
std::vector<std::string> argumentsFromCommandLine(const wchar_t* commandLine);

// The arguments of this process.
std::vector<std::string> commandLineArguments();

} // namespace velmora::win32
