/*
 * Starts the running executable again with CreateProcessW, hands it an inheritable log handle and
 * two environment variables, then waits up to 600 s for its exit code. The variables are set in
 * this process just before the start, because the child gets a copy of its environment, and are
 * removed right after.
 */
#include "child_process.h"

#include <windows.h>
#include <chrono>
#include <vector>

ChildResult run_child(const std::string& scenario, const std::filesystem::path& folder) {
    ChildResult result;
    std::vector<wchar_t> exe(32768);
    const DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    // A path too long for the buffer is cut off and its length comes back as the buffer size,
    // hence the test for equality.
    if (length == 0 || length >= exe.size()) {
        return result;
    }
    // TRUE makes the handle inheritable; CreateProcessW must also be told to inherit handles, or
    // the child could not write to it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE log = CreateFileW((folder / "child.log").c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        return result;
    }
    SetEnvironmentVariableA(kChildScenarioVariable, scenario.c_str());
    SetEnvironmentVariableW(L"TOVIK_CRASH_CHILD_DIR", folder.c_str());
    std::wstring command = L"\"" + std::wstring(exe.data()) + L"\" --gtest_filter=CrashChild.Run";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = log;
    startup.hStdError = log;
    PROCESS_INFORMATION process{};
    const auto start = std::chrono::steady_clock::now();
    const BOOL made = CreateProcessW(exe.data(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     nullptr, &startup, &process);
    SetEnvironmentVariableA(kChildScenarioVariable, nullptr);
    SetEnvironmentVariableW(L"TOVIK_CRASH_CHILD_DIR", nullptr);
    CloseHandle(log);
    if (!made) {
        return result;
    }
    result.started = true;
    if (WaitForSingleObject(process.hProcess, 600000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exited = true;
        // A crash arrives here too, an access violation for example as 0xC0000005; signal stays 0.
        result.exit_code = code;
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

bool child_exit_codes_are_full() {
    return true;
}
