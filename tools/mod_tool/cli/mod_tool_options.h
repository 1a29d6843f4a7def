#pragma once
// The mod tool's command line: one `Options` record per run, parsed from the
// arguments after the program name, and the usage errors, which the program
// follows with the usage line of the command they belong to.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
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
    bool help = false;               // --help or -h after the command
};

// The usage text: a line feed, then one line per command form.
const std::string& usage_text();

// The usage of one command: a line feed and "usage: " before its line (the
// line that names it among others, as "list|conflicts"); the whole usage text
// for a name that is no command.
std::string usage_of(std::string_view command);

// Every command name, in the order of the usage text.
const std::vector<std::string>& command_names();

// True for "--help", "-h" and "help".
bool is_help_request(std::string_view argument);

// A mistake on the command line: its text is the message alone, and the
// program adds the usage of the command it was given.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Raises a UsageError whose text is `message`.
[[noreturn]] void usage_error(std::string_view message);

// Parses the arguments after the program name (args[0] is the command).
// A first argument that is no command is a usage error naming it, raised
// before any other check.
Options parse_options(std::span<const std::string_view> args);

}  // namespace tovik::mod_tool
