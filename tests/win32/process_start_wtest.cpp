// The process's start steps on this test's own threads; the program's start from a console window
// and from none is in program_wtest.cpp.

#include "process_start.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

using namespace velmora::win32;

TEST(ProcessStart, ComIsApartmentThreadedOrTheFailureIsLogged) {
    // What the thread's COM was before the step: none, apartment-threaded or multithreaded.
    const struct {
        const char* name;
        std::optional<DWORD> before; // none: not initialised
        bool initialised;
        bool logged;
    } cases[] = {
        {"fresh thread", std::nullopt, true, false},
        {"already apartment-threaded", COINIT_APARTMENTTHREADED, true, false},
        {"multithreaded", COINIT_MULTITHREADED, false, true},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> log;
        bool initialised = false;
        HRESULT again = S_OK;
        std::thread([&] {
            if (c.before) {
                CoInitializeEx(nullptr, *c.before);
            }
            initialised = initComForFileDialogs([&](const std::wstring& line) { log.push_back(line); });
            // The thread is in a single-threaded apartment now exactly when the step says so.
            again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            if (SUCCEEDED(again)) {
                CoUninitialize();
            }
            if (initialised) {
                CoUninitialize();
            }
            if (c.before) {
                CoUninitialize();
            }
        }).join();
        EXPECT_EQ(initialised, c.initialised) << c.name;
        EXPECT_EQ(again, initialised ? S_FALSE : RPC_E_CHANGED_MODE) << c.name;
        ASSERT_EQ(log.size(), c.logged ? 1u : 0u) << c.name;
        if (c.logged) {
            EXPECT_NE(log[0].find(L"COM"), std::wstring::npos);
            EXPECT_NE(log[0].find(L"0x80010106"), std::wstring::npos);
        }
    }
}
