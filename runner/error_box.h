#pragma once

namespace velmora::runner {

inline constexpr const char* kErrorBoxFlag = "--velmora-error-box";

// When started as "Velmora --velmora-error-box <text>", shows the text in a message box in the
// user's session and returns the exit code; otherwise returns -1.
int runErrorBoxIfAsked(int argc, char** argv);

} // namespace velmora::runner
