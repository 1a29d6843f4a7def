/*
 * Turns a front-end script into steps and plays them back as pad button masks, one mask per call
 * of step(). The parser gathers modifier lines into a pending step, and the next "N BUTTONS" line
 * completes it, so modifiers come before the step they belong to. The runner performs a step's
 * actions once on entering it, returns no buttons until its waits hold together, then returns its
 * mask for N calls. Keys, captures, card changes and log lines go out through the
 * FrontendScriptContext, while touch and waitfile use the file system directly.
 */
#include "frontend_script.h"

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "folder_agent_card.h"
#include "script_names.h"

namespace tovik {

namespace {

struct PadName {
    const char* name;
    std::uint16_t bit;
};

// One bit per button, so masks combine by OR. The names must stay lower case, because
// parse_pad_buttons lowers the script's word before comparing.
constexpr std::array<PadName, 16> kPadNames{{
    {"l2", 0x0001},
    {"r2", 0x0002},
    {"l1", 0x0004},
    {"r1", 0x0008},
    {"triangle", 0x0010},
    {"circle", 0x0020},
    {"cross", 0x0040},
    {"square", 0x0080},
    {"select", 0x0100},
    {"l3", 0x0200},
    {"r3", 0x0400},
    {"start", 0x0800},
    {"up", 0x1000},
    {"right", 0x2000},
    {"down", 0x4000},
    {"left", 0x8000},
}};

// USB HID keyboard usage numbers. In the same table letters run from 4 and digits from 30, which
// script_key_events relies on.
constexpr std::uint16_t kCapsLock = 57;
constexpr std::uint16_t kEnter = 40;
constexpr std::uint16_t kBackspace = 42;
constexpr std::uint32_t kLeftShift = 2;

// The carriage return counts as a blank because script files are opened in binary mode, where a
// CRLF line keeps its "\r". Text of blanks alone gives an empty string.
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The whole word must be a number that fits: an empty word, "12x", "+5" or an overflowing value
// gives nullopt. "-3" does parse, so callers check the range themselves.
std::optional<std::int64_t> whole_number(const std::string& word) {
    std::int64_t value = 0;
    const char* end = word.data() + word.size();
    const auto [rest, error] = std::from_chars(word.data(), end, value);
    if (word.empty() || error != std::errc{} || rest != end) return std::nullopt;
    return value;
}

// Never returns, which is what lets callers dereference an optional right after their check.
[[noreturn]] void line_error(std::int64_t line, const std::string& form,
                             const std::string& more = "") {
    throw std::runtime_error("Front-end script line " + std::to_string(line) + ": expected \"" +
                             form + "\"" + more);
}

// Gives an empty string when the line has no more words; callers treat that as a missing argument.
std::string next_word(std::istream& words) {
    std::string word;
    words >> word;
    return word;
}

std::int64_t count_word(std::istream& words, std::int64_t line, const std::string& form) {
    const auto value = whole_number(next_word(words));
    if (!value || *value < 0) line_error(line, form);
    return *value;
}

// Capture names become part of a file name, so separators, dots and spaces are refused. An empty
// name is refused too.
bool capture_name(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Keeps blanks inside the text, so paths, view names and typed text may contain spaces.
std::string read_trimmed_rest_of_line(std::istream& in) {
    std::string rest;
    std::getline(in, rest);
    return trimmed(rest);
}

// "-" alone means no button. Otherwise the word is split at each plus sign and the bits are
// joined: "L1+cross" gives 0x0004 | 0x0040 = 0x0044. An empty piece, as in "up+", matches no name
// and throws.
std::uint16_t parse_pad_buttons(const std::string& word) {
    if (word == "-") return 0;
    std::uint16_t mask = 0;
    std::size_t start = 0;
    while (true) {
        const auto plus = word.find('+', start);
        const std::string piece =
            word.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        const std::string lowered = ascii_lowered(piece);
        bool found = false;
        for (const auto& entry : kPadNames) {
            if (lowered == entry.name) {
                mask = static_cast<std::uint16_t>(mask | entry.bit);
                found = true;
                break;
            }
        }
        if (!found) throw std::runtime_error("Unknown pad button '" + piece + "'");
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    return mask;
}

// Starts from the assumption that Caps Lock is off and presses it only where the text changes
// between shifted and unshifted characters. "aB" becomes five events: key 4, Caps Lock, key 5 with
// left shift, Caps Lock, Enter. A character without a key throws.
std::vector<KeyboardEvent> script_key_events(const std::string& text) {
    std::vector<KeyboardEvent> events;
    bool shifted = false;
    for (const char c : text) {
        // The underscore counts as shifted, so "A_B" needs no Caps Lock press in the middle.
        const bool upper = (c >= 'A' && c <= 'Z') || c == '_';
        if (upper != shifted) {
            events.push_back({1, 0, kCapsLock});
            shifted = upper;
        }
        KeyboardEvent key{1, 0, 0};
        if (c >= 'a' && c <= 'z') {
            key.key = static_cast<std::uint16_t>(4 + (c - 'a'));
        } else if (c >= 'A' && c <= 'Z') {
            key = {1, kLeftShift, static_cast<std::uint16_t>(4 + (c - 'A'))};
        } else if (c >= '1' && c <= '9') {
            // The digit row puts 0 after 9: "1" to "9" are 30 to 38, and "0" is 39.
            key.key = static_cast<std::uint16_t>(30 + (c - '1'));
        } else if (c == '0') {
            key.key = 39;
        } else if (c == '-') {
            key.key = 45;
        } else if (c == '_') {
            key = {1, kLeftShift, 45};
        } else if (c == ' ') {
            key.key = 44;
        } else {
            throw std::runtime_error(std::string("Front-end script: \"keys\" cannot type '") + c +
                                     "'");
        }
        events.push_back(key);
    }
    // Turns Caps Lock off again, since the next text is built as if it were off.
    if (shifted) events.push_back({1, 0, kCapsLock});
    events.push_back({1, 0, kEnter});
    return events;
}

std::vector<FrontendScriptStep> parse_frontend_script(std::istream& in) {
    std::vector<FrontendScriptStep> steps;
    FrontendScriptStep pending;  // the modifiers waiting for the next step line
    std::string line;
    std::int64_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The cut applies anywhere in the line, so a path or typed text cannot contain "#".
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string command;
        if (!(words >> command)) continue;
        if (command == "card") {
            const std::string spec = next_word(words);
            if (spec.empty()) line_error(number, "card SPEC");
            parse_card_simulation(spec);
            // A modifier repeated before the same step replaces the earlier one.
            pending.card = spec;
        } else if (command == "touch" || command == "waitfile") {
            const std::string path = read_trimmed_rest_of_line(words);
            if (path.empty()) line_error(number, command + " PATH");
            (command == "touch" ? pending.touch : pending.waitfile) = path;
        } else if (command == "capture") {
            const std::string name = next_word(words);
            if (!capture_name(name)) line_error(number, "capture NAME", " (letters, digits, _)");
            pending.capture = name;
        } else if (command == "waitgames") {
            pending.waitgames = count_word(words, number, "waitgames N");
        } else if (command == "waitmessages") {
            pending.waitmessages = count_word(words, number, "waitmessages N");
        } else if (command == "waitplayers") {
            pending.waitplayers = count_word(words, number, "waitplayers N");
        } else if (command == "waitmission") {
            const auto value = whole_number(next_word(words));
            // The range check keeps the cast to eight bits below from wrapping.
            if (!value || *value < 0 || *value > 255) line_error(number, "waitmission N");
            pending.waitmission = static_cast<std::uint8_t>(*value);
        } else if (command == "waitview") {
            const std::string name = read_trimmed_rest_of_line(words);
            if (name.empty()) line_error(number, "waitview NAME");
            pending.waitview = name;
        } else if (command == "erase") {
            // No text field holds more than 100 characters.
            pending.erase = count_word(words, number, "erase N");
            if (*pending.erase < 1 || *pending.erase > 100) line_error(number, "erase N", " (1 to 100)");
        } else if (command == "keys") {
            const std::string text = read_trimmed_rest_of_line(words);
            if (text.empty()) line_error(number, "keys TEXT");
            // The events are dropped here; the call makes an untypable character fail while
            // parsing instead of in the middle of a run.
            script_key_events(text);
            pending.keys = text;
        } else {
            const auto frames = whole_number(command);
            if (!frames) continue;  // neither a command nor a count: the line is ignored
            const std::string buttons = next_word(words);
            // An idle step still has to name its buttons, as in "60 -".
            if (buttons.empty() || *frames < 1) line_error(number, "N BUTTONS");
            FrontendScriptStep step = std::move(pending);
            // A moved-from optional still holds a value, so without this reset the old modifiers
            // would carry over into the next step.
            pending = FrontendScriptStep{};
            step.frames = *frames;
            step.buttons = parse_pad_buttons(buttons);
            steps.push_back(std::move(step));
        }
    }
    // Modifiers left over here have no step to run them, so the script is refused instead of
    // dropping them silently.
    if (pending.touch || pending.waitgames || pending.waitfile || pending.waitmission ||
        pending.waitmessages || pending.capture || pending.waitview || pending.waitplayers) {
        throw std::runtime_error(
            "Front-end script: a \"touch\" / \"waitfile\" / \"waitgames\" / \"waitplayers\" / "
            "\"waitmission\" / "
            "\"capture\" line after the last step");
    }
    if (pending.keys || pending.erase)
        throw std::runtime_error("Front-end script: a \"keys\" / \"erase\" line after the last step");
    if (pending.card)
        throw std::runtime_error("Front-end script: a \"card\" line after the last step");
    return steps;
}

std::vector<FrontendScriptStep> read_frontend_script(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read the front-end script " + path.string());
    return parse_frontend_script(in);
}

// The count is read from steps_ because the parameter has already been moved from. This needs
// steps_ to be declared before frames_left_.
FrontendScriptRunner::FrontendScriptRunner(std::vector<FrontendScriptStep> steps)
    : steps_(std::move(steps)), frames_left_(steps_.empty() ? 0 : steps_.front().frames) {}

// Actions run in this fixed order, whatever the order of the script lines. Backspaces are queued
// before the keys, so old text is erased before the new text is typed.
void FrontendScriptRunner::enter(const FrontendScriptStep& step, FrontendScriptContext& context) {
    if (step.card) context.apply_card(*step.card);
    if (step.erase) {
        context.queue_keys(std::vector<KeyboardEvent>(static_cast<std::size_t>(*step.erase), {1, 0, kBackspace}));
        context.log("Front-end script: " + std::to_string(*step.erase) + " backspace(s) queued (port-only)");
    }
    if (step.keys) {
        context.queue_keys(script_key_events(*step.keys));
        context.log("Front-end script: keys \"" + *step.keys + "\" queued (port-only)");
    }
    if (step.touch) {
        const std::int64_t frame = context.frontend_frame();
        // Going through u8string makes the path read as UTF-8 on every platform, where a plain
        // string would use the native narrow encoding on Windows.
        const std::filesystem::path path(std::u8string(step.touch->begin(), step.touch->end()));
        if (std::ofstream out(path, std::ios::binary | std::ios::trunc); out) out << frame << "\n";
        context.log("Front-end script: touch \"" + *step.touch + "\" at front-end frame " +
                    std::to_string(frame) + " (port-only)");
    }
    if (step.capture) context.request_capture(*step.capture);
    waiting_ = step.has_waits();
}

// All waits must hold in the same frame: one that was met earlier but no longer holds blocks the
// step again. Keeping "&& met" on the right makes each context query run even after another wait
// has failed.
bool FrontendScriptRunner::waits_met(const FrontendScriptStep& step,
                                     FrontendScriptContext& context) {
    // Every wait is looked at each frame; none stops the others.
    bool met = true;
    if (step.waitfile) {
        std::error_code error;
        const std::filesystem::path path(
            std::u8string(step.waitfile->begin(), step.waitfile->end()));
        // With the error_code overload a failed lookup counts as "not there yet" instead of
        // throwing.
        met = std::filesystem::exists(path, error) && met;
    }
    if (step.waitgames) met = context.games_at_least(*step.waitgames) && met;
    if (step.waitmission) met = context.mission_listed(*step.waitmission) && met;
    if (step.waitmessages) met = context.messages_at_least(*step.waitmessages) && met;
    if (step.waitview) met = context.view_current(*step.waitview) && met;
    if (step.waitplayers) met = context.players_at_least(*step.waitplayers) && met;
    if (!met) return false;
    const std::string at =
        " at front-end frame " + std::to_string(context.frontend_frame()) + " (port-only)";
    const auto count = [&](const char* name, std::int64_t n) {
        context.log(std::string("Front-end script: ") + name + " " + std::to_string(n) + " met" +
                    at);
    };
    if (step.waitplayers) count("waitplayers", *step.waitplayers);
    if (step.waitmessages) count("waitmessages", *step.waitmessages);
    if (step.waitview) context.log("Front-end script: waitview " + *step.waitview + " met" + at);
    if (step.waitfile)
        context.log("Front-end script: waitfile \"" + *step.waitfile + "\" found" + at);
    if (step.waitgames) count("waitgames", *step.waitgames);
    if (step.waitmission) count("waitmission", *step.waitmission);
    return true;
}

// Returns the mask for one frame, and 0 while waiting or once the script is finished.
std::uint16_t FrontendScriptRunner::step(FrontendScriptContext& context) {
    if (finished()) return 0;
    const auto& step = steps_[index_];
    // Comparing with the index makes enter() run once per step, not on each frame that the step
    // waits or holds its buttons.
    if (entered_ != static_cast<std::int64_t>(index_)) {
        entered_ = static_cast<std::int64_t>(index_);
        enter(step, context);
    }
    if (waiting_) {
        if (!waits_met(step, context)) return 0;
        // No return here: the frame that meets the waits already delivers the buttons and counts
        // as the first of the N.
        waiting_ = false;
    }
    const std::uint16_t buttons = step.buttons;
    // For "2 cross" the counter is 2 on the first call and 1 on the second; both return 0x0040,
    // and the second moves on to the next step and loads its count.
    if (frames_left_-- <= 1) {
        ++index_;
        if (!finished()) frames_left_ = steps_[index_].frames;
    }
    return buttons;
}

}  // namespace tovik
