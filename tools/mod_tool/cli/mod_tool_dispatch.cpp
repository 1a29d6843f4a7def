/*
 * Runs one command from the argument list and turns its outcome into an exit status. run_mod_tool
 * answers help requests first, then parses the arguments and passes the options to
 * dispatch_command, which compares the name with one branch after another and calls the matching
 * slot through run_slot. Failures travel as exceptions up to run_mod_tool, where a UsageError can
 * get usage text added and other standard exceptions print their message alone.
 */
#include "mod_tool_dispatch.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovik::mod_tool {

namespace {

// Fragments of a sentence: run_slot puts them after "still needs", so they have no capital and no
// full stop.
constexpr std::string_view kModListing = "the mods folder listing and its conflict report";
constexpr std::string_view kModSwitches = "the mod switches and volumes of the settings file";

// A command whose library has not arrived yet ends with a sentence naming it
// and what it still needs.
template <class Slot, class... Args>
int run_slot(const Slot& slot, std::string_view command, std::string_view needs, Args&&... args) {
    // Calling an empty std::function would throw std::bad_function_call, whose text names no
    // command. The error here is a plain runtime_error, not a UsageError, so no usage follows it.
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
        // Checked before the slot, so "enable" without a folder is a usage error even while its
        // slot is empty.
        require_mod_folder(o);
        return run_slot(c.set_mod_enabled, name, kModSwitches, o, name == "enable");
    }
    if (name == "check-sounds")
        return run_slot(c.check_sounds, name, "the disc sound catalogue and the sound file checks",
                        o);
    // Nothing checks the operands here, so this slot can be called with an empty options.paths and
    // has to handle that itself.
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
    // From here on a command needs an operand, and after "members" an --out folder too. A new
    // command that needs neither has to go above this line, or it would fail with "no disc path".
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
    // parse_options already refuses names outside the usage lines, so this catches a name listed
    // there without a branch here. usage_error does not return, which is why no status follows.
    usage_error("unknown command " + o.command);
}

int run_mod_tool(std::span<const std::string_view> args, const ModToolCommands& commands,
                 std::ostream& out, std::ostream& error_stream) {
    // Declared outside the try so that the handler can read it; it is still empty when
    // parse_options throws, and the handler then falls back to args[0].
    std::string command;
    try {
        if (!args.empty() && is_help_request(args[0])) {
            if (args.size() == 1) {
                // The usage text begins with a line feed so that it can follow an error message;
                // substr(1) drops it here.
                out << usage_text().substr(1) << '\n';
            } else {
                // "help <command>": the command is checked as any other.
                const Options asked = parse_options(args.subspan(1, 1));
                out << usage_of(asked.command).substr(1) << '\n';
            }
            out.flush();
            return 0;
        }
        const Options options = parse_options(args);
        command = options.command;
        if (options.help) {
            out << usage_of(command).substr(1) << '\n';
            out.flush();
            return 0;
        }
        return dispatch_command(options, commands);
    } catch (const UsageError& e) {
        if (command.empty() && !args.empty()) command = std::string(args[0]);
        // A mistyped command has no usage of its own: its message lists them.
        const bool known = std::find(command_names().begin(), command_names().end(), command) !=
                           command_names().end();
        // With no arguments `command` is empty, which usage_of answers with the whole usage text.
        error_stream << "tovik_mod_tool: " << e.what()
                     << (known || args.empty() ? usage_of(command) : "") << '\n';
        error_stream.flush();
        return 1;
    } catch (const std::exception& e) {
        error_stream << "tovik_mod_tool: " << e.what() << '\n';
        error_stream.flush();
        return 1;
    }
}

int run_mod_tool(std::span<const std::string_view> args, const ModToolCommands& commands,
                 std::ostream& error_stream) {
    return run_mod_tool(args, commands, std::cout, error_stream);
}

}  // namespace tovik::mod_tool
