#include "mod_tool_dispatch.h"

#include <exception>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovik::mod_tool {

namespace {

constexpr std::string_view kModListing = "the mods folder listing and its conflict report";
constexpr std::string_view kModSwitches = "the mod switches and volumes of the settings file";

// A command whose library has not arrived yet ends with a sentence naming it
// and what it still needs.
template <class Slot, class... Args>
int run_slot(const Slot& slot, std::string_view command, std::string_view needs, Args&&... args) {
    if (!slot) {
        throw std::runtime_error("the " + std::string(command) + " command still needs " +
                                 std::string(needs) +
                                 ", which is not built into this version of the tool yet");
    }
    return slot(std::forward<Args>(args)...);
}

void require_mod_folder(const Options& options) {
    if (options.paths.empty()) usage_error("no mod folder");
}

}  // namespace

int dispatch_command(const Options& o, const ModToolCommands& c) {
    const std::string_view name = o.command;
    if (name == "list") return run_slot(c.list_mods, name, kModListing, o);
    if (name == "check-models")
        return run_slot(c.check_models, name, "the replacement-model checker", o);
    if (name == "conflicts") return run_slot(c.list_conflicts, name, kModListing, o);
    if (name == "enable" || name == "disable") {
        require_mod_folder(o);
        return run_slot(c.set_mod_enabled, name, kModSwitches, o, name == "enable");
    }
    if (name == "check-sounds")
        return run_slot(c.check_sounds, name, "the disc sound catalogue and the sound file checks",
                        o);
    if (name == "volume") return run_slot(c.set_mod_volume, name, kModSwitches, o);
    if (name == "report") return run_slot(c.mod_report, name, "the mods report", o);
    if (name == "validate")
        return run_slot(c.validate_mods, name, "the checks of mods against the disc", o);
    if (name == "move")
        return run_slot(c.move_mod, name, "the load-order moves of mod manifests", o);
    if (name == "pack") {
        require_mod_folder(o);
        return run_slot(c.pack_mods, name, "the packer of mod folders into ZIP archives", o);
    }
    if (name == "declare") {
        require_mod_folder(o);
        return run_slot(c.declare_overrides, name, "the writer of a manifest's overrides line", o);
    }
    if (o.paths.empty()) usage_error("no disc path");
    if (name == "members") return run_slot(c.list_members, name, "the disc member listing", o);
    if (o.out.empty()) usage_error("--out <mod folder> is required");
    if (name == "export-textures")
        return run_slot(c.export_textures, name, "the texture exporter and its PNG index", o);
    if (name == "export-files") return run_slot(c.export_files, name, "the disc file exporter", o);
    if (name == "export-model") return run_slot(c.export_model, name, "the glTF model writer", o);
    if (name == "export-sounds")
        return run_slot(c.export_sounds, name, "the disc sound catalogue and the WAV writer", o);
    if (name == "decode-audio")
        return run_slot(c.decode_audio, name, "the WAV writer and the mod audio decoding", o);
    usage_error("unknown command " + o.command);
}

int run_mod_tool(std::span<const std::string_view> args, const ModToolCommands& commands,
                 std::ostream& error_stream) {
    try {
        return dispatch_command(parse_options(args), commands);
    } catch (const std::exception& e) {
        error_stream << "tovik_mod_tool: " << e.what() << '\n';
        error_stream.flush();
        return 1;
    }
}

}  // namespace tovik::mod_tool
