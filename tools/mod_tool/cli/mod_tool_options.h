#pragma once
// The mod tool's command line: one `Options` record per run, parsed from the
// arguments after the program name, and the usage errors that end with the
// usage text.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::mod_tool {

struct Options {
    std::string command;
    std::filesystem::path iso;  // empty: not given
    std::filesystem::path out;  // empty: not given (a .zip file for pack)
    std::filesystem::path mods = "mods";
    std::filesystem::path settings = "local/port_settings.txt";
    std::string match;
    std::string skeleton;
    bool by_hash = false;
    bool strict = false;
    std::string platform;
    std::int32_t max_size = 1024;
    std::vector<std::string> paths;  // positional arguments, in order
};

// The usage text: a line feed, then one line per command form.
const std::string& usage_text();

// Raises a std::runtime_error whose text is `message` followed by the usage
// text.
[[noreturn]] void usage_error(std::string_view message);

// Parses the arguments after the program name (args[0] is the command).
Options parse_options(std::span<const std::string_view> args);

}  // namespace tovik::mod_tool
