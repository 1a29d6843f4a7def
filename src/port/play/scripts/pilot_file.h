#pragma once
// The route-authoring command file of --pilot: one command a line, its word
// first, then plain numbers and lettered options. The file is read whole
// before the level starts; the frame loop's pilot step runs the commands.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::play {

struct PilotCommand {
    std::string name;
    std::vector<float> numbers;
    std::vector<double> ids;  // the same tokens as doubles
    std::string line;         // the whole line, for messages
    std::vector<std::uint32_t> g;  // spawn groups
    std::uint32_t c = 0;           // cover presses; 20 for clear
    float u = 0.0f;                // aim height offset
    std::uint32_t s = 0;           // fire spacing in frames
    std::uint32_t h = 300;         // dead hold in frames
    bool d = false;
    bool l = false;
    bool v = false;
    bool a = false;
    float r = 0.0f;
    double t = 0.0;
    double p = 0.0;
    float l_value = 0.0f;
};

// One line (the file's line rules already applied). "Pilot command
// arguments: ", "Unknown pilot command: " and the standard conversion errors.
PilotCommand parse_pilot_line(std::string_view line);
// "Cannot read pilot file" when it cannot be opened.
std::vector<PilotCommand> read_pilot_file(const std::filesystem::path& path);

}  // namespace tovik::play
