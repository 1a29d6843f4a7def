/*
 * Turns the text of an input script into records, one for each line the file reader hands over. A
 * line is tried first as a command with arguments, then as a bare keyword, and last as a pad line,
 * so a misspelt keyword ends up in the pad parser and is rejected there. Malformed lines throw
 * with the line's text in the message, and no partial list is returned. The runner then asks
 * is_script_control_step whether a record is waited on or supplies input.
 */
#include "input_script.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "script_file_lines.h"

namespace tovik::play {
namespace {

[[noreturn]] void input_script_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// substr shortens its length to what is there, so a line shorter than the prefix compares unequal
// instead of throwing.
bool starts_with(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// The next number of a pad line, when one follows; a word that is not a
// number ends the line.
bool next_number(std::istringstream& in, float& value) {
    // A failed read leaves the stream in its failed state, so later reads on it fail too and the
    // optional fields after it stay unset.
    return static_cast<bool>(in >> value);
}

// The count after a wait's word: how many of the other consoles (1..3).
std::uint32_t other_console_count(const std::string& line, const char* command) {
    std::istringstream in(line);
    std::string word;
    long long count = 0;
    in >> word;
    // Read as a signed long long so that a negative count fails the range test and does not wrap.
    // "waitpeers 2" gives 2, while 0 and 4 both throw.
    if (!(in >> count) || count < 1 || count > 3)
        input_script_fail(std::string("Script ") + command + " needs 1..3: " + line);
    return static_cast<std::uint32_t>(count);
}

}  // namespace

InputScriptRecord parse_input_script_line(std::string_view view) {
    // Drops the carriage return of a CRLF file; with it, "quit\r" would not equal the keyword
    // "quit".
    if (!view.empty() && view.back() == '\r') view.remove_suffix(1);
    const std::string line(view);
    InputScriptRecord record;
    std::string word;

    if (starts_with(line, "teleport")) {
        std::istringstream in(line);
        std::array<float, 4> values{};
        in >> word;
        if (!(in >> values[0] >> values[1] >> values[2] >> values[3]))
            input_script_fail("Script teleport needs X Y Z YAW: " + line);
        record.teleport = values;
        return record;
    }
    // The trailing space is part of the prefix. A bare "rise" falls through to the pad parser and
    // fails there as an invalid line.
    if (starts_with(line, "rise ")) {
        std::istringstream in(line);
        float height = 0.0f;
        in >> word;
        if (!(in >> height) || !std::isfinite(height)) input_script_fail("Script rise needs a height: " + line);
        record.rise = height;
        return record;
    }
    if (line == "waitpeer") {
        record.waitpeer = true;
        return record;
    }
    if (starts_with(line, "waitpeers ")) {
        record.waitpeers = other_console_count(line, "waitpeers");
        return record;
    }
    // Only the form with a count comes here. A bare "waitready" is matched in the table below and
    // leaves waitready_count at 0, which stands for all the others.
    if (starts_with(line, "waitready ")) {
        record.waitready = true;
        record.waitready_count = other_console_count(line, "waitready");
        return record;
    }
    static const std::array<std::pair<std::string_view, bool InputScriptRecord::*>, 7> kFlags = {{
        {"waitleft", &InputScriptRecord::waitleft},
        {"quit", &InputScriptRecord::quit},
        {"waittimer", &InputScriptRecord::waittimer},
        {"waitbackpack", &InputScriptRecord::waitbackpack},
        {"tobackpack", &InputScriptRecord::tobackpack},
        {"waitready", &InputScriptRecord::waitready},
        {"waitstart", &InputScriptRecord::waitstart},
    }};
    // The whole line must equal the name, so "quit now" is not a quit; it goes on to the pad
    // parser and throws.
    for (const auto& [name, flag] : kFlags) {
        if (line == name) {
            record.*flag = true;
            return record;
        }
    }

    // A pad line: N LX LY R2 L2 [RX RY [Cross Triangle [Square R1 [L1
    // [Circle [Up Down Left Right [MASK]]]]]]].
    std::string_view pad = line;
    if (starts_with(pad, "R ")) {
        record.loadout_screen_input = true;
        pad.remove_prefix(2);
    }
    std::istringstream in{std::string(pad)};
    std::uint32_t frames = 0;
    auto& v = record.values;
    // The upper bound also catches a count of -1, which an unsigned read turns into 4294967295
    // without failing.
    if (!(in >> frames >> v[0] >> v[1] >> v[2] >> v[3]) || frames > 100000)
        input_script_fail("Invalid input script line: " + line);
    record.count = frames;
    // For the later values of a group: once its first value is present, a missing one throws
    // instead of counting as zero.
    const auto required = [&](float& value, const char* message) {
        if (!next_number(in, value)) input_script_fail(message + line);
    };
    // The line may end before any group, and the values not given stay 0. "30 0 1 0 0" holds move
    // y at 1 for 30 frames with all else at rest.
    if (!next_number(in, v[4])) return record;
    required(v[5], "Script right stick needs two values: ");
    if (!next_number(in, v[6])) return record;
    required(v[7], "Script buttons need Cross and Triangle: ");
    if (!next_number(in, v[8])) return record;
    required(v[9], "Script combat buttons need Square and R1: ");
    // L1 and Circle may each be the last value, but giving Up makes the other three directions
    // required.
    if (!next_number(in, v[10]) || !next_number(in, v[11]) || !next_number(in, v[12])) return record;
    for (std::size_t i = 13; i < 16; ++i) required(v[i], "Script D-pad needs Up, Down, Left and Right: ");
    if (!(in >> word)) return record;
    std::size_t used = 0;
    const unsigned long long mask = script_stoul(word, used, 0);
    // The whole word must have been used as a number, and the range is tested before the narrowing
    // below, which would turn 0x10000 into 0.
    if (used != word.size() || mask > 0xFFFF) input_script_fail("Script pad mask: " + line);
    record.pad_mask = static_cast<std::uint16_t>(mask);
    return record;
}

std::vector<InputScriptRecord> read_input_script(const std::filesystem::path& path) {
    std::vector<InputScriptRecord> records;
    for (const std::string& line : read_script_file_lines(path, "Cannot read input script")) {
        records.push_back(parse_input_script_line(line));
    }
    return records;
}

bool is_script_control_step(const InputScriptRecord& step, bool start_pending) {
    // Commands count as control steps whether or not the start is pending; start_pending matters
    // only for "R " lines.
    if (step.waits()) return true;
    return step.loadout_screen_input && !start_pending;
}

}  // namespace tovik::play
