/*
 * Starts the running executable again with one variable added to its environment, and later
 * collects its exit code. The variable is set in this process around CreateProcessW, and the
 * process handle travels in ChildProcess to wait_child, which closes it, so each child may be
 * waited for once.
 */
#include "settings_test_support.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

namespace tovik::settings_test {

namespace {

std::wstring wide(const std::string& text) {
    // Without an output buffer the call only measures. The explicit input length leaves the
    // terminator out of the count.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length);
    return result;
}

}  // namespace

ChildProcess start_self(const std::string& name, const std::string& value) {
    std::vector<wchar_t> exe(32768);
    GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    // The quotes keep a path with spaces as one argument, and CreateProcessW needs a command line
    // it may write to.
    std::wstring command = L"\"" + std::wstring(exe.data()) + L"\"";
    // The child inherits the environment as it is while it starts.
    const std::wstring wide_name = wide(name);
    SetEnvironmentVariableW(wide_name.c_str(), wide(value).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(exe.data(), command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    // A null value deletes the variable, so children started later do not inherit it.
    SetEnvironmentVariableW(wide_name.c_str(), nullptr);
    if (!started) {
        throw std::runtime_error("CreateProcessW failed with " + std::to_string(GetLastError()));
    }
    CloseHandle(process.hThread);
    return ChildProcess{reinterpret_cast<std::intptr_t>(process.hProcess)};
}

int wait_child(ChildProcess child) {
    HANDLE process = reinterpret_cast<HANDLE>(child.handle);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return static_cast<int>(code);
}

}  // namespace tovik::settings_test
