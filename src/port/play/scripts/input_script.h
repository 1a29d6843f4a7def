#pragma once
// The input script of --script: a list of records, each holding pad input
// for a number of frames or one command that waits for something or ends the
// run, and the step of a step pass that takes the current record's input.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::play {

struct InputScriptRecord {
    std::uint32_t count = 0;  // frames the input is held; 0 for a command or an action
    // move x, move y, R2, L2, look x, look y, Cross, Triangle, Square, R1,
    // L1, Circle, then D-pad Up, Down, Left, Right.
    std::array<float, 16> values{};
    std::uint16_t pad_mask = 0;
    std::optional<std::array<float, 4>> teleport;  // x, y, z, yaw in degrees
    std::optional<float> rise;
    bool tobackpack = false;
    bool waitpeer = false;
    bool waitleft = false;
    bool quit = false;
    bool waittimer = false;
    bool waitbackpack = false;
    std::uint32_t waitpeers = 0;  // 1 to 3 when set
    bool waitready = false;
    std::uint32_t waitready_count = 0;  // with waitready: this many others ready; 0 for all
    bool waitstart = false;
    bool loadout_screen_input = false;  // the line began with "R "

    bool waits() const {
        return waitpeer || waitleft || quit || waittimer || waitbackpack || waitpeers != 0 ||
               waitready || waitstart;
    }
    bool has_action() const { return teleport || rise || tobackpack; }
    bool operator==(const InputScriptRecord&) const = default;
};

// A record the runner waits on instead of taking its pad input: one with a
// control keyword ("tobackpack" is none), or an "R " line once the level
// start is no longer pending (while it is, the line is the loadout screen's
// input).
bool is_script_control_step(const InputScriptRecord& step, bool start_pending);

// One record for one line (the file's line rules already applied).
// "Invalid input script line: " and the line for a line that is none of the
// forms; the field rules have messages of their own.
InputScriptRecord parse_input_script_line(std::string_view line);
// One record per line of content; "Cannot read input script" when the file
// cannot be opened.
std::vector<InputScriptRecord> read_input_script(const std::filesystem::path& path);

}  // namespace tovik::play
