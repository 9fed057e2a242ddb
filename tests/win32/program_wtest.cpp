// The cross-built program started as a child process, against the scripted engine it is linked
// with (program_engine.cpp), and its resources.

#include "program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace velmora::win32;

namespace {

std::wstring programPath() {
    return executableFolder() + L"\\Velmora.exe";
}

// A length of -1 makes the conversion include the terminating zero, so the first call returns one
// more than the text needs: 2 for "a", 1 for an empty text. The string is made one shorter, and
// the second call's zero falls on the string's own terminator.
std::string utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring temporaryFolder(const wchar_t* name) {
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, base);
    // The temporary path ends with a backslash, so the name can follow directly.
    std::wstring folder = std::wstring(base) + name;
    // The result is not looked at: the folder usually exists from an earlier run and is used
    // again.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// What one run left behind. The exit code keeps its initial value when the process could not be
// started, so a test that expects 0 or 1 fails then as well.
struct ProgramRun {
    DWORD exitCode = STILL_ACTIVE;
    std::vector<std::string> report;

    // Compares whole lines; use the prefix search for lines whose rest may vary.
    bool has(const std::string& line) const {
        return std::find(report.begin(), report.end(), line) != report.end();
    }
    bool hasStartingWith(const std::string& prefix) const {
        return std::any_of(report.begin(), report.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    // Keeps the order of the report, so comparing the result also checks the sequence and number
    // of the lines.
    std::vector<std::string> startingWith(const std::string& prefix) const {
        std::vector<std::string> lines;
        std::copy_if(report.begin(), report.end(), std::back_inserter(lines),
                     [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        return lines;
    }
};

// How the program is started: by this test, whose console is whatever wine gave it, from a console
// window of its own, or from a process without a console (Explorer, a shortcut).
enum class Start { Directly, FromAConsole, WithoutAConsole };

// Starts the program with the command-line text after its name, waits at most 30 s for it to end.
ProgramRun runVelmora(const std::wstring& arguments, const wchar_t* mode, const std::wstring& workingFolder,
                      Start start = Start::Directly) {
    const std::wstring report = temporaryFolder(L"velmora-win32-tests") + L"\\report.txt";
    // The engine and the launcher append to the report, and all runs share one path, so lines of
    // the previous run would otherwise be counted again.
    DeleteFileW(report.c_str());
    // The child gets these through the inherited environment, also by way of the launcher. They
    // stay set in this process afterwards, and each run overwrites them.
    SetEnvironmentVariableW(L"VELMORA_FAKE_ENGINE_MODE", mode);
    SetEnvironmentVariableW(L"VELMORA_FAKE_ENGINE_REPORT", report.c_str());

    std::wstring application = programPath();
    std::wstring commandLine = L"\"" + programPath() + L"\" " + arguments;
    DWORD flags = 0;
    if (start != Start::Directly) {
        application = executableFolder() + L"\\velmora_console_launcher.exe";
        // The launcher's name goes in front of the complete command line. It strips its own name
        // and starts the rest, so the program sees the same line as in a direct start.
        commandLine = L"\"" + application + L"\" " + commandLine;
        // The flag applies to the launcher, and the program then starts from a process that has a
        // new console or none.
        flags = start == Start::FromAConsole ? CREATE_NEW_CONSOLE : DETACHED_PROCESS;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ProgramRun run;
    // The command line is passed as a writable buffer because CreateProcessW may modify it.
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        workingFolder.c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start " << utf8(programPath()) << ": error " << GetLastError();
        return run;
    }
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the program did not end within 30 s";
        TerminateProcess(process.hProcess, 255);
        // Termination is not immediate, so this waits up to 5 s more before the exit code is read.
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    // Read after the started process has ended. The launcher waits for the program before it
    // writes its own line, so that line comes last.
    std::ifstream file(report.c_str(), std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        run.report.push_back(line);
    }
    return run;
}

} // namespace

TEST(Program, HandsTheCommandLineOverAndEndsWhenTheWindowIsDestroyed) {
    // Started from a folder of someone else's: the module is still the one beside the program.
    const std::wstring elsewhere = temporaryFolder(L"velmora-elsewhere");
    const ProgramRun run =
        runVelmora(L"\"a b\" \xd800 \u041f\u0440\u0438\u0432\u0435\u0442", L"show-and-close", elsewhere);
    EXPECT_EQ(run.exitCode, 0u);
    // Arguments are reported as hexadecimal bytes: "a b" is 61 20 62, and the six Cyrillic letters
    // take two bytes each. The unpaired surrogate gives an empty argument, which leaves the
    // trailing blank and still holds the second place.
    const std::vector<std::string> arguments{"argument 612062", "argument ",
                                             "argument d09fd180d0b8d0b2d0b5d182"};
    EXPECT_EQ(run.startingWith("argument"), arguments);

    const std::string data = utf8(executableFolder()) + "\\data\\";
    EXPECT_TRUE(run.has("module " + data + "app.so"));
    EXPECT_TRUE(run.has("icu " + data + "icudtl.dat"));
    EXPECT_TRUE(run.has("assets " + data + "assets"));
    EXPECT_TRUE(run.has("shown visible=1 iconic=0 zoomed=0 icon=1"));
    EXPECT_TRUE(run.has("controller destroyed"));
}

TEST(Program, StartedWithoutArgumentsHandsNoneOver) {
    const ProgramRun run = runVelmora(L"", L"show-and-close", executableFolder());
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.has("shown visible=1 iconic=0 zoomed=0 icon=1"));
    EXPECT_FALSE(run.hasStartingWith("argument"));
}

TEST(Program, EndsWithOneWhenTheEngineHasNoViewOrTheStartUpFails) {
    // In the first mode the controller exists but has no view; in the second the exit request is
    // called with 1 while the controller is being created. Both must end without a frame having
    // been shown.
    for (const wchar_t* mode : {L"refuse-view", L"fail-start"}) {
        const ProgramRun run = runVelmora(L"", mode, executableFolder());
        EXPECT_EQ(run.exitCode, 1u) << utf8(mode);
        EXPECT_TRUE(run.hasStartingWith("create ")) << utf8(mode);
        EXPECT_FALSE(run.hasStartingWith("shown")) << utf8(mode);
    }
    // Without a view the program must stop before it asks for any plug-in registrar. This is
    // checked for that mode alone.
    EXPECT_FALSE(runVelmora(L"", L"refuse-view", executableFolder()).hasStartingWith("registrar"));
}

TEST(Program, StartsOnTheParentsConsoleInUtf8WithComForTheFileDialogs) {
    // From a console window: the program writes to that console, now in UTF-8, which it keeps
    // after the program has ended. From Explorer there is no console, and nothing to log.
    const struct {
        Start start;
        const char* process;
        const char* launcher;
    } cases[] = {
        {Start::FromAConsole, "process console-cp=65001 acp=65001 com=sta common-controls=6",
         "launcher console-cp=65001"},
        {Start::WithoutAConsole, "process console-cp=0 acp=65001 com=sta common-controls=6",
         "launcher console-cp=0"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runVelmora(L"", L"show-and-close", executableFolder(), c.start);
        EXPECT_EQ(run.exitCode, 0u) << c.process;
        // This line is written while the program creates its controller, so it shows the state the
        // start steps have set up by then.
        EXPECT_TRUE(run.has(c.process)) << c.process;
        // The launcher reads the code page only after the program has ended, which is what proves
        // that the setting outlasts it.
        EXPECT_TRUE(run.has(c.launcher)) << c.launcher;
        EXPECT_TRUE(run.has("shown visible=1 iconic=0 zoomed=0 icon=1")) << c.process;
        EXPECT_FALSE(run.hasStartingWith("log ")) << c.process;
    }
}

TEST(Program, AFailedComStartIsLoggedAndTheProgramRunsOn) {
    // With the variable set, the main thread is already multithreaded when the entry point runs,
    // so the request for a single-threaded apartment fails with 0x80010106. The variable is
    // removed right after the run so that later tests start the program normally.
    SetEnvironmentVariableW(L"VELMORA_FAKE_MTA", L"1");
    const ProgramRun run = runVelmora(L"", L"show-and-close", executableFolder());
    SetEnvironmentVariableW(L"VELMORA_FAKE_MTA", nullptr);
    EXPECT_EQ(run.exitCode, 0u);
    // The prefix ends before the common controls field, which this test leaves open.
    EXPECT_TRUE(run.hasStartingWith("process console-cp=0 acp=65001 com=mta "));
    // Comparing the whole list also demands that nothing else was logged.
    EXPECT_EQ(
        run.startingWith("log "),
        std::vector<std::string>{"log Не удалось инициализировать COM для файловых диалогов (0x80010106)"});
    EXPECT_TRUE(run.has("shown visible=1 iconic=0 zoomed=0 icon=1"));
}

TEST(Program, IsAGuiProgram) {
    // A GUI program opens no console window of its own when started from Explorer.
    std::ifstream file(programPath().c_str(), std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(&dos), sizeof(dos)));
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    IMAGE_NT_HEADERS64 nt{};
    // The old DOS header at the start of the file holds the offset of the real headers, which
    // differs between builds. Each signature is checked before the fields behind it are used.
    file.seekg(dos.e_lfanew);
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(&nt), sizeof(nt)));
    ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

namespace {

// The path names one string table by language and code page, so a value stored under another table
// counts as missing. The returned marker then shows up in the failed comparison instead of an
// empty text.
std::wstring versionString(const std::vector<BYTE>& block, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr) {
        return L"<missing>";
    }
    // The length includes the terminating zero, which is left out. The value points into the
    // block, so it is copied here.
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

} // namespace

TEST(Program, VersionBlock) {
    const DWORD size = GetFileVersionInfoSizeW(programPath().c_str(), nullptr);
    ASSERT_GT(size, 0u);
    // The queries below return pointers into this buffer, so it has to live until the last of them
    // has been read.
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(programPath().c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    std::ostringstream numeric;
    // Each 32-bit field packs two numbers, the higher one first: 0x00010002 and 0x00030004 read as
    // 1.2.3.4.
    numeric << HIWORD(fixed->dwFileVersionMS) << '.' << LOWORD(fixed->dwFileVersionMS) << '.'
            << HIWORD(fixed->dwFileVersionLS) << '.' << LOWORD(fixed->dwFileVersionLS);
    EXPECT_EQ(numeric.str(), VELMORA_VERSION "." VELMORA_BUILD_NUMBER);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    // The texts join the build number with a plus sign, while the numeric form above has it as the
    // fourth number.
    const std::string versionText = VELMORA_VERSION "+" VELMORA_BUILD_NUMBER;
    const std::pair<const wchar_t*, std::string> strings[] = {
        {L"FileVersion", versionText},   {L"ProductVersion", versionText},
        {L"FileDescription", "Velmora"}, {L"InternalName", "Velmora"},
        {L"ProductName", "Velmora"},     {L"OriginalFilename", "Velmora.exe"},
        {L"CompanyName", "Velmora"},     {L"LegalCopyright", "Copyright (C) Velmora"},
    };
    for (const auto& [name, expected] : strings) {
        EXPECT_EQ(utf8(versionString(block, name)), expected) << utf8(name);
    }
}

TEST(Program, IconGroupAndManifest) {
    // Mapped as data, so the resources can be read without running any of the program's code.
    const HMODULE program = LoadLibraryExW(programPath().c_str(), nullptr,
                                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);

    // The icon group's directory: a 6-byte header, then 14 bytes per image.
    const HRSRC group = FindResourceW(program, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(program, group)));
    const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
    // The icon file in the assets: the same 6-byte header, then 16 bytes per image with its offset.
    std::ifstream iconFile(VELMORA_APP_ICON, std::ios::binary);
    const std::string icon((std::istreambuf_iterator<char>(iconFile)), std::istreambuf_iterator<char>());
    ASSERT_GE(icon.size(), 6u) << VELMORA_APP_ICON;
    // Equal counts allow one index to walk both directories in step below.
    ASSERT_EQ(*reinterpret_cast<const WORD*>(icon.data() + 4), count);
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        // Entry 0 starts at byte 6, entry 1 at 20 and entry 2 at 34.
        const BYTE* entry = directory + 6 + 14 * i;
        // The width is a single byte, so 256 does not fit and is stored as 0.
        sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
        EXPECT_EQ(*reinterpret_cast<const WORD*>(entry + 6), 32) << "bits per pixel of image " << i;
        // The last two bytes of an entry are the id of the resource that holds the image. The
        // file's entry has a four-byte offset there instead, which accounts for its two extra
        // bytes.
        const HRSRC image =
            FindResourceW(program, MAKEINTRESOURCEW(*reinterpret_cast<const WORD*>(entry + 12)),
                          MAKEINTRESOURCEW(3)); // RT_ICON
        ASSERT_NE(image, nullptr) << i;
        const char* fileEntry = icon.data() + 6 + 16 * i;
        const auto length = *reinterpret_cast<const DWORD*>(fileEntry + 8);
        const auto offset = *reinterpret_cast<const DWORD*>(fileEntry + 12);
        // The sum is formed in size_t, so two large 32-bit values do not wrap in a 64-bit build.
        // Without this check substr would cut a range that is too long and the comparison would
        // give a misleading message.
        ASSERT_LE(std::size_t{offset} + length, icon.size()) << i;
        EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(program, image))),
                              SizeofResource(program, image)),
                  icon.substr(offset, length))
            << "image " << i << " differs from the assets' icon";
    }
    // The order counts as well as the set of sizes.
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));

    const HRSRC manifest = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_NE(manifest, nullptr);
    // Resource data has no terminating zero, so the length has to come from the resource itself.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(program, manifest))),
                           SizeofResource(program, manifest));
    // What wine cannot show is read from the text: it reports every process per-monitor aware.
    // The UTF-8 code page and the common controls 6 are also seen in effect by the program's run.
    for (const char* part :
         {"level=\"asInvoker\" uiAccess=\"false\"",
          "<dpiAwareness "
          "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>",
          "<activeCodePage "
          "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        // These are plain text searches, so the spacing and the order of the attributes in the
        // manifest must match exactly.
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    FreeLibrary(program);
}
