#pragma once

#include <string>
#include <vector>

namespace velmora::runner {

// The arguments after the program name as UTF-8; one that is not valid UTF-8 becomes "" in place.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(const std::string& bytes);

} // namespace velmora::runner
