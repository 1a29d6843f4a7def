/*
 * Turns a text script into a list of records, one for each line that is not blank. The first word
 * of a line picks its form: a command with arguments, a bare command, or an input line that starts
 * with a count or with R. Words are cut as views into the line, converted strictly and checked for
 * range, and the first bad one throws with the line's text, so a caller gets the whole script or
 * nothing.
 */
#include "input_script.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <istream>
#include <stdexcept>

namespace tovik::play {
namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The words are views into the caller's line and must not outlive it. Runs of spaces and tabs
// separate words without making empty ones.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

std::optional<float> number(std::string_view word) {
    float value = 0.0f;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word has to be consumed, so "1.5x" is refused. from_chars also accepts "inf" and
    // "nan", which the finite test turns away before they can slip past a range check.
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> whole(std::string_view word, int base = 10) {
    // from_chars takes no 0x prefix in base 16, so it is cut off here: "0x1F" is read as "1F" and
    // gives 31. A bare "0x" keeps its prefix and fails at the x.
    if (base == 16 && word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (error != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
    return value;
}

}  // namespace

InputScriptRecord parse_input_script_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string text(line);
    const auto invalid = [&]() { fail("Invalid input script line: " + text); };
    std::vector<std::string_view> words = words_of(line);
    if (words.empty()) invalid();
    InputScriptRecord record;

    const std::string_view head = words[0];
    const std::size_t rest = words.size() - 1;
    if (head == "teleport") {
        if (rest != 4) fail("Input script teleport needs X Y Z YAW: " + text);
        std::array<float, 4> values{};
        for (std::size_t i = 0; i < 4; ++i) {
            const std::optional<float> v = number(words[i + 1]);
            if (!v) fail("Input script teleport needs X Y Z YAW: " + text);
            values[i] = *v;
        }
        record.teleport = values;
        return record;
    }
    if (head == "rise") {
        const std::optional<float> v = rest == 1 ? number(words[1]) : std::nullopt;
        if (!v) fail("Input script rise needs a height: " + text);
        record.rise = *v;
        return record;
    }
    if (head == "waitpeers") {
        const std::optional<std::uint64_t> n = rest == 1 ? whole(words[1]) : std::nullopt;
        if (!n || *n < 1 || *n > 3) fail("Input script waitpeers needs a count from 1 to 3: " + text);
        record.waitpeers = static_cast<std::uint32_t>(*n);
        return record;
    }
    // A bare number also lands here and is refused, since an input line needs fields after its
    // count.
    if (rest == 0) {
        if (head == "waitpeer") record.waitpeer = true;
        else if (head == "waitleft") record.waitleft = true;
        else if (head == "quit") record.quit = true;
        else if (head == "waittimer") record.waittimer = true;
        else if (head == "waitbackpack") record.waitbackpack = true;
        else if (head == "tobackpack") record.tobackpack = true;
        else if (head == "waitready") record.waitready = true;
        else if (head == "waitstart") record.waitstart = true;
        else invalid();
        return record;
    }

    // An input line: "[R ]count mx my r2 l2 [lx ly [cross triangle [square
    // r1 [l1 circle [up down left right [mask]]]]]]".
    if (head == "R") {
        // Dropping the R puts the count at words[0] in both forms, so the indexes below need no
        // second case.
        record.loadout_screen_input = true;
        words.erase(words.begin());
    }
    // The count itself is not a field: "R 30 0 0 1 0" has five words left after the R and so 4
    // fields.
    const std::size_t fields = words.size() - 1;
    // The optional groups come whole or not at all, so 5 fields, an lx without its ly, are
    // refused.
    static constexpr std::size_t kAllowed[] = {4, 6, 8, 10, 12, 16, 17};
    bool allowed = false;
    for (const std::size_t n : kAllowed) allowed = allowed || fields == n;
    const std::optional<std::uint64_t> count = whole(words[0]);
    if (!allowed || !count || *count > 100000) invalid();
    record.count = static_cast<std::uint32_t>(*count);
    // The cap at 16 keeps the mask, a hexadecimal word, out of the float conversion. Fields left
    // off the line keep the values a new record starts with.
    for (std::size_t i = 0; i < std::min<std::size_t>(fields, 16); ++i) {
        const std::optional<float> v = number(words[i + 1]);
        if (!v) invalid();
        // Fields 0 and 1 are mx and my, 4 and 5 are lx and ly; only these may go negative.
        const bool stick = i == 0 || i == 1 || i == 4 || i == 5;
        if (stick && (*v < -1.0f || *v > 1.0f)) {
            fail("Input script stick value outside -1 .. 1: " + text);
        }
        if (!stick && i < 12 && (*v < 0.0f || *v > 1.0f)) {
            fail("Input script button value outside 0 .. 1: " + text);
        }
        if (i >= 12 && (*v < 0.0f || *v > 1.0f)) {
            fail("Input script D-pad value outside 0 .. 1: " + text);
        }
        record.values[i] = *v;
    }
    if (fields == 17) {
        // With 17 fields the mask follows the count and 16 values, which makes it words[17].
        const std::optional<std::uint64_t> mask = whole(words[17], 16);
        if (!mask || *mask > 0xffff) fail("Input script pad mask above 0xffff: " + text);
        record.pad_mask = static_cast<std::uint16_t>(*mask);
    }
    return record;
}

std::vector<InputScriptRecord> read_input_script(std::istream& in) {
    std::vector<InputScriptRecord> records;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The line parser throws on a line without words, so blank lines are dropped before it.
        if (words_of(line).empty()) continue;
        records.push_back(parse_input_script_line(line));
    }
    return records;
}

std::vector<InputScriptRecord> read_input_script(const std::filesystem::path& path) {
    // Binary mode may leave a carriage return at the end of a line; the reader strips it.
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("Cannot read --script");
    return read_input_script(in);
}

}  // namespace tovik::play
