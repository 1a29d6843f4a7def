#include "launcher_entry.h"

#include <cwchar>
#include <string>

#include "crash_platform.h"
#include "standard_error.h"

namespace tovik::launcher {

std::filesystem::path executable_path() {
    return crash::platform::executable_path();
}

bool is_shipped_executable(const std::filesystem::path& executable) {
    const std::wstring stem = executable.stem().wstring();
    constexpr std::wstring_view kShipped = L"tovikbrenth";
    if (stem.size() != kShipped.size()) {
        return false;
    }
    for (std::size_t i = 0; i < stem.size(); ++i) {
        wchar_t c = stem[i];
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
        if (c != kShipped[i]) {
            return false;
        }
    }
    return true;
}

bool is_launcher_command_line(int argc, const wchar_t* const* argv) {
    if (argc <= 1) {
        return true;
    }
    const std::wstring_view first = argv[1] ? argv[1] : L"";
    return first == L"--launch" || first == L"--derive-data";
}

int run(int, wchar_t**, PlayMain) {
    // The launcher's window is not part of this version; the process says
    // which piece is missing instead of opening nothing.
    write_standard_error(
        "TovikBrenth: the launcher (tovik::launcher::run) is not built into this version yet.\n");
    return 1;
}

bool play_running() {
    // Without the launcher's window no play session runs under it.
    return false;
}

void show_play_error(const std::string& message, const std::string&) {
    write_standard_error("TovikBrenth: the launcher cannot show the failure: " + message + "\n");
}

}  // namespace tovik::launcher
