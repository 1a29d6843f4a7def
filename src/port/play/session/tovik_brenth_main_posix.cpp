// TovikBrenth on Linux: the arguments arrive as UTF-8 and the play session
// reads wide strings, as on Windows.

#include <filesystem>
#include <string>
#include <vector>

#include "host_window.h"
#include "launcher_entry.h"
#include "play_main.h"

namespace {

std::wstring widen_argument(const char* text) {
    const std::string bytes = text ? text : "";
    try {
        return std::filesystem::path(std::u8string(bytes.begin(), bytes.end())).wstring();
    } catch (const std::exception&) {
        // Not UTF-8: each byte stands for itself, so the option parser
        // refuses the argument by its own rules instead of the entry failing.
        return std::wstring(bytes.begin(), bytes.end());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::wstring> wide;
    wide.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) {
        wide.push_back(widen_argument(argv[i]));
    }
    std::vector<wchar_t*> pointers;
    for (std::wstring& argument : wide) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    (void)tovik::enable_dpi_awareness();
    return tovik::play::process_entry(argc, pointers.data(), tovik::launcher::executable_path());
}
