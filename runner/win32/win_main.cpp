// The program's entry point: everything it does is in runProgram.

#include "program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return velmora::win32::runProgram({&velmora::win32::linkedEngineLibrary(),
                                       velmora::win32::linkedNativePlugins(),
                                       velmora::win32::linkedStartLog()});
}
