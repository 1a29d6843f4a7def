#pragma once
// Picks the command named on the command line and runs it. The commands live
// in their own libraries (manage, check, export, gltf, pack) and reach the
// dispatcher through `ModToolCommands`, which the program fills; a slot that
// is still empty is a command not built yet, and says so.

#include <functional>
#include <iosfwd>
#include <span>
#include <string_view>

#include "mod_tool_options.h"

namespace tovik::mod_tool {

struct ModToolCommands {
    using Command = std::function<int(const Options&)>;
    Command list_mods;
    Command list_conflicts;
    std::function<int(const Options&, bool enable)> set_mod_enabled;
    Command set_mod_volume;
    Command move_mod;
    Command declare_overrides;
    Command mod_report;
    Command list_members;
    Command export_files;
    Command export_textures;
    Command export_sounds;
    Command export_model;
    Command decode_audio;
    Command check_models;
    Command check_sounds;
    Command validate_mods;
    Command pack_mods;
};

// Runs the command `options` names after the checks the command line makes
// first (a mod folder, a disc path, an output folder); returns its status.
int dispatch_command(const Options& options, const ModToolCommands& commands);

// The whole run: parses `args` (the arguments after the program name),
// dispatches, and turns any error into "tovik_mod_tool: <text>" and a line
// feed on `error_stream` and the status 1; a usage error is followed by the
// usage of the command it belongs to. "--help", "-h" and "help" print the
// usage on `out` ("help <command>" and "<command> --help" that command's)
// and end with status 0.
int run_mod_tool(std::span<const std::string_view> args, const ModToolCommands& commands,
                 std::ostream& out, std::ostream& error_stream);
// The same with the usage printed on standard output.
int run_mod_tool(std::span<const std::string_view> args, const ModToolCommands& commands,
                 std::ostream& error_stream);

}  // namespace tovik::mod_tool
