// The launcher's command line over any bytes: the arguments are the pieces
// between NUL bytes, each byte one character (0x01 and the two bytes after it
// one character past 0xFF, as Windows hands over). The options are taken or
// refused with a message; what is taken hands on no more arguments than
// were given, and a mod panel script only with the mod panel.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_arguments.h"
#include "launcher_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::wstring> arguments = tovik::fuzz::fuzz_arguments(L"TovikBrenthLauncher", data, size);
    std::vector<const wchar_t*> argv;
    for (const std::wstring& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    tovik::launcher::LauncherOptions options;
    try {
        options = tovik::launcher::parse_launcher_options(static_cast<int>(arguments.size()), argv.data());
    } catch (const std::exception& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        return 0;
    }
    if (options.pass_through.size() > arguments.size() - 1) __builtin_trap();
    if (options.mod_panel_script && !options.mod_panel_script->is_absolute()) __builtin_trap();
    return 0;
}
