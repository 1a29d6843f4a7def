/*
 * Turns the text of a pilot script into PilotCommand values, one for each line, before anything is
 * run. read_pilot_file hands every line to parse_pilot_line, which splits it at white space, sends
 * lettered tokens through read_pilot_option and converts the rest to numbers. The finished command
 * is then held against the table of pilot_arities, so code that runs it may index its required
 * numbers unchecked, except for aim and hunt, whose g values count too. Bad input throws, so one
 * bad line means no list at all.
 */
#include "pilot_file.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <stdexcept>

#include "script_file_lines.h"

namespace tovik::play {
namespace {

// The words and their counts of numbers (for aim and hunt with the g
// values): the least and the most, or the allowed counts.
struct PilotArity {
    std::string_view name;
    std::size_t least;
    std::size_t most;  // SIZE_MAX: no limit
    std::vector<std::size_t> exact;  // when not empty: one of these
};

const std::vector<PilotArity>& pilot_arities() {
    // The first number of hold is its length and the others are controls in a fixed order, so the
    // allowed counts end at set places: 12 stops at l1, 13 adds circle, 17 the four directions, 18
    // select and 19 r3. When exact is filled, least and most are not looked at.
    static const std::vector<PilotArity> kArities = {
        {"goto", 2, SIZE_MAX, {}},        {"face", 1, SIZE_MAX, {}},
        {"hold", 0, 0, {12, 13, 17, 18, 19}},
        {"wait", 1, 1, {}},               {"waitframe", 1, 1, {}},
        {"seek", 3, SIZE_MAX, {}},        {"teleport", 4, 4, {}},
        {"aim", 4, SIZE_MAX, {}},         {"hunt", 5, SIZE_MAX, {}},
        {"aimat", 6, 6, {}},              {"pickup", 1, SIZE_MAX, {}},
        {"waitcommand", 1, 1, {}},        {"waitactive", 2, 2, {}},
        {"clear", 4, SIZE_MAX, {}},       {"waitnear", 5, 5, {}},
        {"stalk", 3, 4, {}},              {"waitnpc", 6, 6, {}},
        {"npcwatch", 2, 2, {}},           {"strike", 3, 4, {}},
        {"waitbeam", 3, 3, {}},           {"waitbeamrise", 3, 3, {}},
        {"waitbeamoff", 2, 2, {}},        {"waitbeamend", 5, 5, {}},
        {"waitpathed", 2, 2, {}},
    };
    return kArities;
}

// A decimal value that takes the whole text.
template <typename T, typename Convert>
bool whole_value(const std::string& text, T& value, Convert convert) {
    // The converter reports how many characters it took; fewer than the whole length means
    // trailing text, so 5x takes 1 of 2 and is refused.
    std::size_t used = 0;
    value = static_cast<T>(convert(text, used));
    return used == text.size();
}

bool unsigned_decimal(const std::string& text, std::uint32_t& value) {
    // Only digits pass, which stops a sign before the conversion: the standard unsigned
    // conversions accept -1 and wrap it to a huge value.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char ch) {
            return ch >= '0' && ch <= '9';
        })) {
        return false;
    }
    std::size_t used = 0;
    const unsigned long long read = script_stoul(text, used, 10);
    value = static_cast<std::uint32_t>(read);
    return used == text.size();
}

bool positive_decimal(const std::string& text, double& value) {
    return whole_value(text, value, script_stod) && value > 0.0;
}

// One lettered option; false when the token breaks its rule.
bool read_pilot_option(PilotCommand& command, char key, const std::string& rest, bool& any) {
    double number = 0.0;
    std::uint32_t whole = 0;
    switch (key) {
        case 'l':
            if (!positive_decimal(rest, number)) return false;
            command.l = true;
            command.l_value = static_cast<float>(number);
            any = true;
            return true;
        case 't':
        case 'p':
            if (!positive_decimal(rest, number)) return false;
            (key == 't' ? command.t : command.p) = number;
            any = true;
            return true;
        case 'r':
            if (!positive_decimal(rest, number)) return false;
            command.r = static_cast<float>(number);
            any = true;
            return true;
        case 'h':
            if (!unsigned_decimal(rest, whole)) return false;
            command.h = whole;
            // A value equal to the default counts as no option, so h300 is accepted on every
            // command while h299 is refused outside aim and hunt.
            any = any || whole != 300;
            return true;
        case 'g':
            if (!unsigned_decimal(rest, whole)) return false;
            // Repeated g tokens add up, so g3 g7 keeps both; repeating another lettered option
            // keeps the last value.
            command.g.push_back(whole);
            any = true;
            return true;
        case 'c':
        case 's':
            if (!unsigned_decimal(rest, whole) || whole == 0) return false;
            (key == 'c' ? command.c : command.s) = whole;
            any = true;
            return true;
        case 'u': {
            float value = 0.0f;
            if (!whole_value(rest, value, script_stof)) return false;
            command.u = value;
            any = any || value != 0.0f;
            return true;
        }
        default:
            return false;
    }
}

bool pilot_option_key(char key) {
    return std::string_view("ltprhgcus").find(key) != std::string_view::npos;
}

}  // namespace

PilotCommand parse_pilot_line(std::string_view text) {
    PilotCommand command;
    command.line = std::string(text);
    const auto bad_arguments = [&] {
        throw std::runtime_error("Pilot command arguments: " + command.line);
    };
    std::istringstream words(command.line);
    words >> command.name;
    bool options = false;
    std::string token;
    while (words >> token) {
        // Single letters must be caught first: the option test below wants two characters, so a
        // lone l would otherwise go to the number conversion.
        if (token == "d" || token == "l" || token == "v" || token == "a") {
            (token == "d" ? command.d : token == "l" ? command.l : token == "v" ? command.v : command.a) =
                true;
            options = true;
            continue;
        }
        if (token.size() >= 2 && pilot_option_key(token[0])) {
            if (!read_pilot_option(command, token[0], token.substr(1), options)) bad_arguments();
            continue;
        }
        double value = 0.0;
        if (!whole_value(token, value, script_stod)) bad_arguments();
        command.numbers.push_back(static_cast<float>(value));
        // A float holds whole numbers exactly only up to 16777216, so 16777217 would become its
        // neighbour; object IDs are therefore compared through the double copy.
        command.ids.push_back(value);
    }
    const bool aims = command.name == "aim" || command.name == "hunt";
    if (options && !aims) bad_arguments();
    const auto& arities = pilot_arities();
    const auto arity = std::find_if(arities.begin(), arities.end(),
                                    [&](const PilotArity& a) { return a.name == command.name; });
    if (arity == arities.end()) throw std::runtime_error("Unknown pilot command: " + command.line);
    // For aim and hunt the groups stand in for numbers: three numbers and one g value make 4, the
    // least that aim accepts.
    const std::size_t count = command.numbers.size() + (aims ? command.g.size() : 0);
    const bool fits = arity->exact.empty()
                          ? count >= arity->least && count <= arity->most
                          : std::find(arity->exact.begin(), arity->exact.end(), count) != arity->exact.end();
    if (!fits) bad_arguments();
    if (command.name == "clear") {
        // From the fifth number on, clear takes only negative values; the negated test also
        // refuses NaN.
        for (std::size_t i = 4; i < command.numbers.size(); ++i) {
            if (!(command.numbers[i] < 0.0f)) bad_arguments();
        }
        command.c = 20;
    }
    // The exact count of 2 was checked above, so the index is valid. A negative period has no
    // defined conversion to the unsigned value the step code keeps.
    if (command.name == "npcwatch" && command.numbers[1] < 0.0f) bad_arguments();
    return command;
}

std::vector<PilotCommand> read_pilot_file(const std::filesystem::path& path) {
    std::vector<PilotCommand> commands;
    for (const std::string& line : read_script_file_lines(path, "Cannot read pilot file")) {
        commands.push_back(parse_pilot_line(line));
    }
    return commands;
}

}  // namespace tovik::play
