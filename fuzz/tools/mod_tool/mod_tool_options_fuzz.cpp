// The mod tool's command line over any bytes: the arguments are the pieces
// between NUL bytes. A command line is taken or refused with a usage error
// (the message alone, which the program follows with the command's usage);
// a taken one names a command of the usage text and keeps its texture side
// within 4..4096.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mod_tool_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> args;
    for (std::size_t start = 0; start <= text.size() && args.size() < 64;) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (size == 0) args.clear();
    tovik::mod_tool::Options options;
    try {
        options = tovik::mod_tool::parse_options(args);
    } catch (const tovik::mod_tool::UsageError& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        (void)tovik::mod_tool::usage_of(args.empty() ? std::string_view{} : args[0]);
        return 0;
    }
    const std::vector<std::string>& names = tovik::mod_tool::command_names();
    if (std::find(names.begin(), names.end(), options.command) == names.end()) __builtin_trap();
    if (options.max_size < 4 || options.max_size > 4096) __builtin_trap();
    if (options.paths.size() >= args.size()) __builtin_trap();
    if (tovik::mod_tool::usage_of(options.command).find("usage: ") == std::string::npos) __builtin_trap();
    return 0;
}
