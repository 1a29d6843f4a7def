/*
 * Starts the given program again with CreateProcessA, hands it this process's standard streams and
 * returns without waiting for it.
 */
#include "start_holder.h"

#include <windows.h>

namespace {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

bool start_holder(const std::string& self, const std::string& release, const std::string& done) {
    std::string line = quoted(self) + " hold " + quoted(release) + " " + quoted(done);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The TRUE passed below hands on only handles marked inheritable, so both output streams are
    // marked before the start.
    for (HANDLE stream : {startup.hStdOutput, startup.hStdError})
        SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info))
        return false;
    // Closing these handles does not end the started process.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}
