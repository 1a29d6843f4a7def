/*
 * Rewrites the session's options in place so that the same process can play another level.
 * Everything that can be refused is checked first, and only then are the fields replaced.
 */
#include "play_level_pass.h"

#include <filesystem>
#include <stdexcept>

#include "launcher_report.h"

namespace tovik::play {

void apply_next_level_options(PlayOptions& options, const std::string& level) {
    // The folder is checked before anything changes: a refused pass leaves
    // the options as the last pass had them.
    std::filesystem::path output;
    if (!options.output.empty()) {
        const std::filesystem::path current(options.output);
        // The level is appended to the last pass's folder name, so names grow: "run" becomes
        // "run_a", then "run_a_b".
        output = current.parent_path() /
                 std::filesystem::path(current.filename().wstring() +
                                       std::wstring(level.begin(), level.end()).insert(0, L"_"));
        if (std::filesystem::exists(output)) {
            throw std::runtime_error("The next level's output folder " + launcher::to_utf8(output) +
                                     " must be new");
        }
    }
    options.mission = level;
    // Copied even when empty, so the last pass's captures do not carry over.
    options.capture = options.next_level_capture;
    if (!options.next_level_script.empty()) options.script = options.next_level_script;
    // Emptied once used, so a later call finds nothing here and leaves the pilot option alone.
    if (!options.next_level_pilot.empty()) {
        options.pilot = options.next_level_pilot;
        options.next_level_pilot.clear();
    }
    if (!options.next_level_record.empty()) {
        options.record = options.next_level_record;
        options.next_level_record.clear();
    }
    // Zero stands for not given and keeps the current frame count.
    if (options.next_level_frames != 0) options.frames = options.next_level_frames;
    if (options.next_level_god) options.god = options.next_level_god;
    if (!output.empty()) options.output = output.wstring();
}

}  // namespace tovik::play
