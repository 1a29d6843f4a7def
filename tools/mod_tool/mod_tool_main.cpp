// tovik_mod_tool: the console program for mod makers. Every command's library
// is wired in here; a slot left empty would name what it still needs.

#include <iostream>
#include <string_view>
#include <vector>

#include "mod_tool_declare.h"
#include "mod_tool_disc_commands.h"
#include "mod_tool_dispatch.h"
#include "mod_tool_mod_changes.h"
#include "mod_tool_mod_listing.h"
#include "mod_tool_mod_report.h"
#include "mod_tool_model_check.h"
#include "mod_tool_model_export.h"
#include "mod_tool_pack.h"
#include "mod_tool_sound_checks.h"
#include "mod_tool_sound_export.h"
#include "mod_tool_texture_export.h"
#include "mod_tool_validate.h"
#include "mod_tool_wav.h"

// Collects the arguments, fills one callable slot per command and hands both to run_mod_tool,
// whose result becomes the exit status. A new command needs its slot assigned before that last
// call.
int main(int argc, char** argv) {
    namespace tool = tovik::mod_tool;
    std::vector<std::string_view> args;
    // Starts at 1 to skip the program name. The views point into argv, which outlives them, so no
    // text is copied.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    tool::ModToolCommands commands;
    // The lambda settles which overload is meant: list_mods also has a form taking a stream, so
    // its bare name would be ambiguous. The same holds for list_conflicts and mod_report.
    commands.list_mods = [](const tool::Options& o) { return tool::list_mods(o); };
    commands.list_conflicts = [](const tool::Options& o) { return tool::list_conflicts(o); };
    // One slot serves both switching on and switching off; the caller passes the direction as
    // enable.
    commands.set_mod_enabled = [](const tool::Options& o, bool enable) {
        return tool::set_mod_enabled(o, enable);
    };
    commands.set_mod_volume = [](const tool::Options& o) { return tool::set_mod_volume(o); };
    commands.move_mod = [](const tool::Options& o) { return tool::move_mod(o); };
    commands.declare_overrides = [](const tool::Options& o) { return tool::declare_overrides(o); };
    commands.mod_report = [](const tool::Options& o) { return tool::mod_report(o); };
    commands.list_members = [](const tool::Options& o) { return tool::list_members(o); };
    commands.export_files = [](const tool::Options& o) { return tool::export_files(o); };
    commands.export_textures = [](const tool::Options& o) { return tool::export_textures(o); };
    commands.export_model = [](const tool::Options& o) { return tool::export_model(o); };
    commands.validate_mods = [](const tool::Options& o) { return tool::validate_mods(o); };
    commands.check_models = [](const tool::Options& o) { return tool::check_models(o); };
    commands.check_sounds = [](const tool::Options& o) { return tool::check_sounds(o); };
    commands.decode_audio = [](const tool::Options& o) { return tool::decode_audio(o); };
    // Packs the given folders in order. A folder that throws ends the loop, while archives already
    // finished for earlier folders stay in place.
    commands.pack_mods = [](const tool::Options& o) { return tool::pack_mods(o); };
    commands.export_sounds = [](const tool::Options& o) { return tool::export_sounds(o); };
    // The listing commands choose their own output stream; std::cerr goes to the dispatcher alone.
    return tool::run_mod_tool(args, commands, std::cerr);
}
