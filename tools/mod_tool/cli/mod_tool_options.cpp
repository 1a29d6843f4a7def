/*
 * Parses the command line into an Options record, with the usage lines as the table that drives
 * it. kUsageLines is more than help text: names_of_line reads the command names from it, and
 * line_takes_operands reads whether a command accepts operands. command_names, usage_of,
 * parse_options and the message for an unknown command build on these two, so a command added to
 * the table is accepted by the parser at once. The wording of a usage line therefore has to keep
 * the form these readers split.
 */
#include "mod_tool_options.h"

#include <algorithm>
#include <stdexcept>

namespace tovik::mod_tool {

namespace {

// A line starts with kProgram, then one word of command names joined by "|", then options and
// operands separated by single blanks. An option without a value has to be written in brackets, as
// "[--strict]": the closing bracket is what tells line_takes_operands that no value follows.
// Written bare before an operand, it would swallow the operand's first word as its value.
constexpr std::string_view kUsageLines[] = {
    "tovik_mod_tool export-textures|export-files [--iso <file>] --out <mod folder> "
    "[--match <text>] [--by-hash] <disc path>...",
    "tovik_mod_tool export-model [--iso <file>] --out <mod folder> [--skeleton <SKEL>] "
    "<character .SKL | part .SKM[=<.TDX>] | level .WXM | .HOG | gun archive [/<X>.HOG]> "
    "[--match <text>]...",
    "tovik_mod_tool members [--iso <file>] <disc path>",
    "tovik_mod_tool list|conflicts [--mods <folder>] [--settings <file>] [--strict]",
    "tovik_mod_tool enable|disable [--mods <folder>] [--settings <file>] <mod folder name>...",
    "tovik_mod_tool volume [--mods <folder>] [--settings <file>] <mod folder> <percent>",
    "tovik_mod_tool move [--mods <folder>] [--settings <file>] <mod folder> up|down",
    "tovik_mod_tool declare <mod folder>...",
    "tovik_mod_tool check-models [--iso <file>] [--mods <folder>] [--settings <file>] "
    "[--skeleton <SKEL>] [--match <text>]",
    "tovik_mod_tool export-sounds [--iso <file>] --out <mod folder> [--match <text>] <disc "
    "path>...",
    "tovik_mod_tool check-sounds [--iso <file>] [--mods <folder>] [--settings <file>] "
    "[--match <text>]",
    "tovik_mod_tool decode-audio --out <folder> <.wav | .ogg>...",
    "tovik_mod_tool report [--mods <folder>] [--settings <file>]",
    "tovik_mod_tool validate [--iso <file>] [--mods <folder>] [--settings <file>] "
    "[--match <text>] [--skeleton <SKEL>] [--strict] [<mod folder name>...]",
    "tovik_mod_tool pack [--iso <file>] [--out <file.zip>] [--platform pc|tesk] "
    "[--max-size <px>] <mod folder>...",
};

// Seven blanks, the width of "usage: ", so that further lines align with the first.
constexpr std::string_view kIndent = "       ";
constexpr std::string_view kProgram = "tovik_mod_tool ";

// The command names of one usage line: its first word after the program's
// name, split at "|".
std::vector<std::string> names_of_line(std::string_view line) {
    // The prefix is cut by length, not compared. "tovik_mod_tool list|conflicts [--mods ..."
    // leaves "list|conflicts", which gives "list" and "conflicts".
    std::string_view word = line.substr(kProgram.size());
    word = word.substr(0, word.find(' '));
    std::vector<std::string> names;
    while (!word.empty()) {
        const std::size_t bar = word.find('|');
        names.emplace_back(word.substr(0, bar));
        word = bar == std::string_view::npos ? std::string_view{} : word.substr(bar + 1);
    }
    return names;
}

// Whether a usage line takes operands: a word left once the program, the
// command and every option with its value are taken away ("<disc path>...",
// "up|down"). An option's value is one word ("pc|tesk]") or a "<...>" that
// may span words ("<mod folder>").
bool line_takes_operands(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::string_view rest = line.substr(kProgram.size()); !rest.empty();) {
        const std::size_t space = rest.find(' ');
        words.push_back(rest.substr(0, space));
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    // Starts at 1 to pass over the command word. In "decode-audio --out <folder> <.wav | .ogg>..."
    // the option takes "<folder>" and "<.wav" is then an operand, so the answer is true. In the
    // "list" line two options take their values, "[--strict]" is a flag, and nothing is left, so
    // it is false.
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string_view word = words[i];
        if (word.starts_with('[')) word.remove_prefix(1);
        if (!word.starts_with("--")) return true;
        if (word.ends_with(']') || i + 1 >= words.size()) continue;  // a flag
        ++i;  // the value
        // "<mod folder>" was split at its blank, so the value runs on to the word holding ">".
        // Without this, "folder>" would be counted as an operand.
        if (words[i].starts_with('<') || words[i].starts_with("[<")) {
            while (words[i].find('>') == std::string_view::npos && i + 1 < words.size()) ++i;
        }
    }
    return false;
}

// The number of single-letter edits between two short names, for the
// "did you mean" of a mistyped command.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // Levenshtein distance with a single row of the table: after pass i, row[j] is the distance
    // between the first i letters of `a` and the first j of `b`. The starting row stands for an
    // empty `a`, which needs j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The previous row's value must be saved before row[j] is overwritten, since the next
            // column needs it as its diagonal. "lst" against "list" gives 1; two swapped letters,
            // as in "lsit", count as 2.
            const std::size_t above = row[j];
            const std::size_t change = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string lower_ascii_text(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// "unknown command X", with the nearest command when one is close and the
// list of them all.
[[noreturn]] void unknown_command(std::string_view command) {
    std::string message = "unknown command \"" + std::string(command) + "\"";
    // The command names are lower-case, so "PACK" has distance 0 to "pack" and is suggested,
    // though parse_options does not accept it.
    const std::string lowered = lower_ascii_text(command);
    std::string nearest;
    std::size_t best = 3;  // more than two edits away is no likely typing slip
    for (const std::string& name : command_names()) {
        const std::size_t distance = edit_distance(lowered, name);
        // The strict comparison keeps the earlier name in usage order when two are equally near.
        if (distance < best) best = distance, nearest = name;
    }
    if (!nearest.empty()) message += " (did you mean " + nearest + "?)";
    message += "; the commands are ";
    const std::vector<std::string>& names = command_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) message += i + 1 == names.size() ? " and " : ", ";
        message += names[i];
    }
    message += ", and tovik_mod_tool --help shows their usage";
    usage_error(message);
}

// The number of pixels in the manner of strtoul with base 10: leading
// blanks, an optional sign, digits up to the first non-digit; the rest is
// ignored. No digits, or more than 32 bits, is a usage error.
std::int32_t pixel_count(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::uint64_t value = 0;
    const std::size_t first_digit = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
        // Tested after each digit, so `value` is below 2^32 before the next multiplication and the
        // 64-bit arithmetic cannot overflow, however long the text is.
        if (value > 0xFFFFFFFFu) usage_error("--max-size needs a number of pixels");
    }
    if (at == first_digit) usage_error("--max-size needs a number of pixels");
    auto result = static_cast<std::uint32_t>(value);
    // "-5" becomes 0xFFFFFFFB here and is returned as -5, which the range check in parse_options
    // then refuses.
    if (negative) result = 0u - result;  // strtoul negates in unsigned arithmetic
    return static_cast<std::int32_t>(result);
}

}  // namespace

const std::string& usage_text() {
    // Built on the first call and kept, so the returned reference stays valid after the call.
    static const std::string text = [] {
        std::string joined;
        for (std::size_t i = 0; i < std::size(kUsageLines); ++i) {
            joined += i == 0 ? "\nusage: " : "\n" + std::string(kIndent);
            joined += kUsageLines[i];
        }
        return joined;
    }();
    return text;
}

std::string usage_of(std::string_view command) {
    std::string text;
    for (const std::string_view line : kUsageLines) {
        const std::vector<std::string> names = names_of_line(line);
        // Names are compared whole and with case. The loop goes on after a match, so a command
        // with several usage lines would get them together under one "usage: ".
        if (std::find(names.begin(), names.end(), command) == names.end()) continue;
        text += text.empty() ? "\nusage: " : "\n" + std::string(kIndent);
        text += line;
    }
    return text.empty() ? usage_text() : text;
}

const std::vector<std::string>& command_names() {
    // Collected once from the usage lines; unknown_command relies on this order to settle ties.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const std::string_view line : kUsageLines) {
            for (std::string& name : names_of_line(line)) all.push_back(std::move(name));
        }
        return all;
    }();
    return names;
}

bool is_help_request(std::string_view argument) {
    return argument == "--help" || argument == "-h" || argument == "help";
}

void usage_error(std::string_view message) {
    throw UsageError(std::string(message));
}

Options parse_options(std::span<const std::string_view> args) {
    if (args.empty()) usage_error("no command");
    const std::vector<std::string>& names = command_names();
    if (std::find(names.begin(), names.end(), args[0]) == names.end()) unknown_command(args[0]);
    Options options;
    options.command = std::string(args[0]);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Takes the next argument whatever it looks like and moves `i` past it: "--out --strict"
        // sets the folder to "--strict" and leaves `strict` false. It has to be called exactly
        // once for an option with a value, as a second call would consume another argument.
        const auto value = [&]() -> std::string_view {
            if (i + 1 >= args.size()) usage_error(std::string(arg) + " needs a value");
            return args[++i];
        };
        if (arg == "--iso") {
            options.iso = std::filesystem::path(std::string(value()));
        } else if (arg == "--out") {
            options.out = std::filesystem::path(std::string(value()));
        } else if (arg == "--mods") {
            options.mods = std::filesystem::path(std::string(value()));
        } else if (arg == "--settings") {
            options.settings = std::filesystem::path(std::string(value()));
        } else if (arg == "--match") {
            options.match = std::string(value());
        } else if (arg == "--skeleton") {
            options.skeleton = std::string(value());
        } else if (arg == "--platform") {
            options.platform = std::string(value());
        } else if (arg == "--by-hash") {
            options.by_hash = true;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--max-size") {
            const std::int32_t pixels = pixel_count(value());
            // The range also refuses what pixel_count reads leniently: "0x400" stops at the "x"
            // and counts as 0. "1024px" passes as 1024.
            if (pixels < 4 || pixels > 4096)
                usage_error("--max-size is 4..4096 (YXR's texture side)");
            options.max_size = pixels;
        } else if (arg.size() >= 2 && arg.starts_with("--")) {
            // A lone "--" ends up here too. An unknown word with one dash, such as "-x", does not:
            // it is taken as an operand below.
            usage_error("unknown option " + std::string(arg));
        } else {
            options.paths.emplace_back(arg);
        }
    }
    // A word a command does not read would be ignored silently (a mistyped
    // option value, a mod name given to a checker of every mod).
    if (!options.paths.empty() && !options.help) {
        // One usage line with operands is enough to accept them. "report foo" fails with "report
        // takes no argument like foo", while "report foo --help" skips this check and still shows
        // the usage.
        bool takes = false;
        for (const std::string_view line : kUsageLines) {
            const std::vector<std::string> line_names = names_of_line(line);
            if (std::find(line_names.begin(), line_names.end(), options.command) != line_names.end())
                takes = takes || line_takes_operands(line);
        }
        if (!takes)
            usage_error(options.command + " takes no argument like " + options.paths.front());
    }
    return options;
}

}  // namespace tovik::mod_tool
