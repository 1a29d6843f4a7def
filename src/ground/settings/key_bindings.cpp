/*
 * Reads which keys stand for pad inputs and window hotkeys, and turns a sampled keyboard state
 * into pad buttons and sticks. Binding lines change a built-in table, one input at a time. The pad
 * readers all go through key_list_pressed, which skips the keys in one shared reserved list, so
 * that list has to be set before hotkeys stop acting as pad keys. A separate group of functions
 * pairs Enter presses seen in the samples with words noted apart from them, so that Alt with Enter
 * does not also count as a plain Enter.
 */
#include "key_bindings.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

struct NamedKey {
    std::string_view name;
    std::uint8_t code;
};

// Serves both directions: key_from_name compares these names without regard to case, and key_name
// returns them as spelled here. Letters, digits, function keys and Num0 to Num9 are computed from
// their codes and need no entry. The codes are Windows virtual-key codes.
constexpr NamedKey kNamedKeys[] = {
    {"MouseLeft", 1},   {"MouseRight", 2},   {"MouseMiddle", 4}, {"Mouse4", 5},   {"Mouse5", 6},
    {"Backspace", 8},   {"Tab", 9},          {"Enter", 13},      {"Shift", 16},   {"Ctrl", 17},
    {"Alt", 18},        {"Esc", 27},         {"Space", 32},      {"PageUp", 33},  {"PageDown", 34},
    {"End", 35},        {"Home", 36},        {"Left", 37},       {"Up", 38},      {"Right", 39},
    {"Down", 40},       {"Insert", 45},      {"Delete", 46},     {"NumMul", 106}, {"NumAdd", 107},
    {"NumSub", 109},    {"NumDecimal", 110}, {"NumDiv", 111},    {"LShift", 160}, {"RShift", 161},
    {"LCtrl", 162},     {"RCtrl", 163},      {"Semicolon", 186}, {"Equals", 187}, {"Comma", 188},
    {"Minus", 189},     {"Period", 190},     {"Slash", 191},     {"Grave", 192},  {"LBracket", 219},
    {"Backslash", 220}, {"RBracket", 221},   {"Quote", 222},
};

// The position is both the index into a profile's inputs and the bit number in binding_mask: "up"
// is at 12, which is bit 0x1000. Moving a name would therefore rebind the button.
constexpr const char* kButtonNames[kPadButtonCount] = {
    "l2",     "r2", "l1", "r1",    "triangle", "circle", "cross", "square",
    "select", "l3", "r3", "start", "up",       "right",  "down",  "left"};

// This order differs from that of the pad buttons, which run up, right, down, left. Code that goes
// from one to the other needs kDpadBits.
constexpr const char* kDirections[4] = {"up", "down", "left", "right"};

// The button bits of up, down, left and right, in the menu_dpad order.
constexpr std::uint16_t kDpadBits[4] = {0x1000, 0x4000, 0x8000, 0x2000};

// Changes only the letters A to Z and does not depend on the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool contains(const KeyList& keys, std::uint8_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void add_once(KeyList& keys, std::uint8_t key) {
    if (!contains(keys, key)) keys.push_back(key);
}

// Holds the one list that key_list_pressed consults, empty until it is set. It has no lock, so
// replacing it must not overlap with reading keys on another thread.
KeyList& reserved_keys() {
    static KeyList keys;
    return keys;
}

std::runtime_error settings_error(std::string_view key, std::string_view what) {
    return std::runtime_error("port settings: " + std::string(key) + ": " + std::string(what));
}

// Splits at every "," and reads each trimmed piece as a key name.
template <typename Check>
KeyList read_key_pieces(std::string_view key, std::string_view value, Check check) {
    // An empty piece names no key and throws, so "A,,B", a trailing comma and an empty value are
    // all refused. The check runs before a key is added and refuses it by throwing. A key given
    // twice is kept once, at its first place.
    KeyList keys;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = value.find(',', start);
        const std::string_view piece = value.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::optional<std::uint8_t> code = key_from_name(piece);
        if (!code) throw settings_error(key, "unknown key '" + trim_key_text(piece) + "'");
        check(*code);
        add_once(keys, *code);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return keys;
}

// The index of an input named in lower case, or none.
std::optional<std::size_t> input_index(std::string_view input) {
    // Searches the names that binding_input_name builds, so the settings and the messages share
    // one spelling of each input.
    for (std::size_t i = 0; i < kBindingInputCount; ++i) {
        if (binding_input_name(i) == input) return i;
    }
    return std::nullopt;
}

float direction(const KeyList& keys, const KeyboardState& state) {
    return key_list_pressed(keys, state) ? 1.0f : 0.0f;
}

}  // namespace

std::string trim_key_text(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Text made only of spaces and tabs becomes empty.
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::optional<std::uint8_t> key_from_name(std::string_view name) {
    const std::string text = lower(trim_key_text(name));
    // One character is settled first, so "f" is the letter F and never reaches the function-key
    // test.
    if (text.size() == 1) {
        const char c = text[0];
        // The code of a letter is its upper-case ASCII value, so "q" and "Q" both give 81; a
        // digit's code is its own character.
        if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
        if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c);
    }
    // Takes an F followed by digits alone: "f5" gives 111 + 5 = 116 and "f05" the same, while "f0"
    // and "f25" name no key.
    if (text.size() > 1 && text[0] == 'f' &&
        std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // The conversion's error for a number beyond a signed 32-bit
        // integer, spelled alike on every standard library.
        int n = 0;
        try {
            n = std::stoi(text.substr(1));
        } catch (const std::out_of_range&) {
            throw std::out_of_range("stoi argument out of range");
        }
        if (n >= 1 && n <= 24) return static_cast<std::uint8_t>(111 + n);
        return std::nullopt;
    }
    if (text.size() == 4 && text.starts_with("num") && text[3] >= '0' && text[3] <= '9') {
        // "num7" gives 96 + 7 = 103.
        return static_cast<std::uint8_t>(96 + (text[3] - '0'));
    }
    for (const NamedKey& named : kNamedKeys) {
        if (lower(named.name) == text) return named.code;
    }
    return std::nullopt;
}

std::string key_name(std::uint8_t code) {
    if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90))
        return std::string(1, static_cast<char>(code));
    if (code >= 96 && code <= 105) return "Num" + std::to_string(code - 96);
    if (code >= 112 && code <= 135) return "F" + std::to_string(code - 111);
    for (const NamedKey& named : kNamedKeys) {
        if (named.code == code) return std::string(named.name);
    }
    // Keeps messages readable for a code without a name. key_from_name does not accept this form,
    // so it cannot be used in the settings.
    return "VK" + std::to_string(code);
}

KeyBindingProfile build_binding_table(bool play) {
    KeyBindingProfile p;
    // The lists below stand in the order of the input indexes, so a list added or left out in the
    // middle shifts all the inputs after it. In the play table the arrow keys appear twice, once
    // on the left stick and once on menu_dpad, and the function that reads the profile decides
    // which of the two counts.
    auto& in = p.inputs;
    // The menu table fills the 16 buttons only; its sticks, walk and menu_dpad have no keys. Its
    // seventh list, cross, holds Enter and Space.
    if (!play) {
        in = {KeyList{'1'}, {'3'}, {'Q'}, {'E'}, {8},  {17}, {13, 32}, {16},
              {9},          {'Z'}, {'C'}, {'P'}, {38}, {39}, {40},     {37}};
        return p;
    }
    in = {KeyList{'Q'},
          {'E'},
          {'I', 2},
          {'U'},
          {'R'},
          {'K'},
          {32},
          {'J', 1},
          {'Z'},
          {'X'},
          {'M'},
          {'P'},
          {'Y'},
          {'N'},
          {'B'},
          {'V'},
          // stick_left up, down, left, right
          {'W', 38},
          {'S', 40},
          {'A', 37},
          {'D', 39},
          // stick_right up, down, left, right
          {'T'},
          {'G'},
          {'F'},
          {'H'},
          // walk
          {16},
          // menu_dpad up, down, left, right
          {38},
          {40},
          {37},
          {39}};
    return p;
}

KeyBindingSet default_binding_set() {
    return KeyBindingSet{build_binding_table(false), build_binding_table(true), 0};
}

KeyList parse_key_list(std::string_view key, std::string_view value) {
    // Means an input without keys, and only as the whole value. Inside a list, as in "A,none", it
    // is an unknown key and throws.
    if (lower(trim_key_text(value)) == "none") return {};
    return read_key_pieces(key, value, [&](std::uint8_t code) {
        if (code == kF11Key) throw settings_error(key, "F11 is the fullscreen toggle (reserved)");
    });
}

KeyBindingSet parse_key_bindings(const PortSettings& settings) {
    KeyBindingSet set = default_binding_set();
    // Marks the buttons that a line has set, separately for each profile. The clearing step below
    // passes over them, so two lines may give the same key to two buttons.
    std::array<bool, kPadButtonCount> menu_bound{};
    std::array<bool, kPadButtonCount> play_bound{};
    for (const auto& [key, value] : settings.entries) {
        // Lines with another prefix are left to other readers. The prefix must be in lower case,
        // while the rest of the name is lowered first. A bare "bind." gets past this test and then
        // fails for want of a second dot.
        if (key.size() <= 4 || !key.starts_with("bind.")) continue;
        const std::string rest = lower(std::string_view(key).substr(5));
        const std::size_t dot = rest.find('.');
        if (dot == std::string::npos) throw settings_error(key, "needs bind.<menu|play>.<input>");
        const std::string profile_name = rest.substr(0, dot);
        if (profile_name != "menu" && profile_name != "play") {
            throw settings_error(key, "the profile is menu or play");
        }
        // The keys are read before the input name is looked up, so a line that is wrong in both
        // reports the key.
        KeyList keys = parse_key_list(key, value);
        // Only the first dot separates, so "bind.play.stick_left.up" leaves "stick_left.up" whole.
        const std::string input = rest.substr(dot + 1);
        const std::optional<std::size_t> index = input_index(input);
        if (!index) throw settings_error(key, "unknown input '" + input + "'");
        const bool play = profile_name == "play";
        KeyBindingProfile& profile = play ? set.play : set.menu;
        auto& bound = play ? play_bound : menu_bound;
        // The new list replaces the old one completely, so the last line for an input wins.
        profile.inputs[*index] = keys;
        ++set.bind_lines;
        // Sticks, walk and menu_dpad take no keys from the buttons and lose none to them.
        if (*index >= kPadButtonCount) continue;
        bound[*index] = true;
        // A key bound to one button leaves the buttons still on their defaults.
        for (std::size_t other = 0; other < kPadButtonCount; ++other) {
            if (other == *index || bound[other]) continue;
            // With cross bound to Q in play, l2 loses its default Q and has no key until a line of
            // its own sets one. Binding cross to something else later does not give the Q back.
            std::erase_if(profile.inputs[other], [&](std::uint8_t k) { return contains(keys, k); });
        }
    }
    return set;
}

const char* pad_input_name(std::size_t index) {
    return index < kPadButtonCount ? kButtonNames[index] : "?";
}

std::string binding_input_name(std::size_t index) {
    // The ranges are tested in rising order, and each subtraction counts from the start of its own
    // group: index 17 is 1 past the start of the left stick and gives "stick_left.down".
    if (index < kPadButtonCount) return kButtonNames[index];
    if (index < kStickRightUp)
        return std::string("stick_left.") + kDirections[index - kStickLeftUp];
    if (index < kWalkInput) return std::string("stick_right.") + kDirections[index - kStickRightUp];
    if (index == kWalkInput) return "walk";
    if (index < kBindingInputCount)
        return std::string("menu_dpad.") + kDirections[index - kMenuDpadUp];
    return "?";
}

// A reserved key counts as released even while it is held, so a hotkey presses no pad input,
// whatever the bindings say. An empty list is never pressed.
bool key_list_pressed(const KeyList& keys, const KeyboardState& state) {
    const KeyList& reserved = reserved_keys();
    for (std::uint8_t key : keys) {
        if (state[key] != 0 && !contains(reserved, key)) return true;
    }
    return false;
}

// Input i sets bit i. With the default menu table, Enter presses cross at index 6 and gives 0x40.
std::uint16_t binding_mask(const KeyBindingProfile& profile, const KeyboardState& state) {
    std::uint16_t mask = 0;
    for (std::size_t i = 0; i < kPadButtonCount; ++i) {
        if (key_list_pressed(profile.inputs[i], state))
            mask = static_cast<std::uint16_t>(mask | (1u << i));
    }
    return mask;
}

// Puts the menu_dpad keys on the same bits as the buttons up, down, left and right, so a menu
// needs to test only one set.
std::uint16_t menu_dpad_mask(const KeyBindingProfile& profile, const KeyboardState& state) {
    std::uint16_t mask = 0;
    for (std::size_t d = 0; d < 4; ++d) {
        if (key_list_pressed(profile.inputs[kMenuDpadUp + d], state))
            mask = static_cast<std::uint16_t>(mask | kDpadBits[d]);
    }
    return mask;
}

std::uint16_t binding_buttons(const KeyBindingProfile& profile, const KeyboardState& state) {
    // A direction held through both its button key and its menu_dpad key still sets one bit.
    return static_cast<std::uint16_t>(binding_mask(profile, state) |
                                      menu_dpad_mask(profile, state));
}

KeyPadState binding_pad_state(const KeyBindingProfile& profile, const KeyboardState& state) {
    const auto& in = profile.inputs;
    KeyPadState pad;
    // Takes binding_mask and not binding_buttons, so menu_dpad keys press nothing here. In the
    // default play table the Up arrow thus moves the left stick without also pressing up.
    pad.buttons = binding_mask(profile, state);
    // Right minus left, and up minus down for the other axis, so opposite keys held together
    // cancel to 0 and positive y points up.
    pad.left_x = direction(in[kStickLeftUp + 3], state) - direction(in[kStickLeftUp + 2], state);
    pad.left_y = direction(in[kStickLeftUp], state) - direction(in[kStickLeftUp + 1], state);
    pad.right_x = direction(in[kStickRightUp + 3], state) - direction(in[kStickRightUp + 2], state);
    pad.right_y = direction(in[kStickRightUp], state) - direction(in[kStickRightUp + 1], state);
    // Both axes shrink by the same factor, which keeps the direction: W with walk held gives
    // left_y 0.6. The right stick is not affected.
    if (key_list_pressed(in[kWalkInput], state)) {
        pad.left_x *= 0.6f;
        pad.left_y *= 0.6f;
    }
    return pad;
}

bool binding_pressed(const KeyBindingProfile& profile, const KeyboardState& state) {
    if (binding_mask(profile, state) != 0) return true;
    // The mask covers the buttons alone, so the sticks, walk and menu_dpad are tested here.
    for (std::size_t i = kPadButtonCount; i < kBindingInputCount; ++i) {
        if (key_list_pressed(profile.inputs[i], state)) return true;
    }
    return false;
}

void finish_keyboard_state(KeyboardState& state) {
    // Clears code 0, so a list entry of 0 can never count as held.
    state[0] = 0;
    // Looks at this sample only: if Alt is let go before Enter, the next sample shows Enter as
    // pressed again. hold_alt_enter remembers the pair across samples.
    if (state[kAltKey] != 0) state[kEnterKey] = 0;
}

// The caller keeps the flag between samples. Once Alt and Enter were down together, Enter stays
// hidden until it is released, even if Alt goes up first. It has to run before
// finish_keyboard_state, which clears Enter while Alt is held and would make this function reset
// the flag.
void hold_alt_enter(KeyboardState& state, bool& taken) {
    if (state[kAltKey] != 0 && state[kEnterKey] != 0)
        taken = true;
    else if (state[kEnterKey] == 0)
        taken = false;
    if (taken) state[kEnterKey] = 0;
}

namespace {
// Bit 0: a plain press noted; bit 1: one with Alt.
std::atomic<std::uint8_t> enter_words{0};
}  // namespace

// The two bits are atomic, so words can be noted on one thread and taken on another. Several words
// of the same kind before the next take count as one.
void note_enter_word(EnterWord word) {
    if (word == EnterWord::plain) enter_words.fetch_or(1);
    if (word == EnterWord::with_alt) enter_words.fetch_or(2);
}

EnterWord take_enter_word() {
    // Reads and clears in one step, so a word noted at the same moment is kept for this take or
    // the next and is not lost. When both kinds were noted, the one with Alt wins and the plain
    // one is dropped.
    const std::uint8_t words = enter_words.exchange(0);
    return (words & 2) != 0 ? EnterWord::with_alt
           : words != 0     ? EnterWord::plain
                            : EnterWord::none;
}

// A press in the samples and its word can arrive in either order. The match keeps whichever came
// first until its partner turns up, and Enter reads as released while a press waits for its word.
// For example, a sample with Enter down and no word hides it; if the next one brings the plain
// word, Enter shows as pressed from then on.
void match_enter_press(KeyboardState& state, EnterMatch& match, EnterWord word) {
    const bool down = state[kEnterKey] != 0;
    // Only the change from up to down counts, so a key that is held asks for one word and not for
    // one in each sample.
    const bool new_press = down && !match.was_down;
    match.was_down = down;
    EnterWord press = EnterWord::none;  // the word of the press matched in this sample
    if (new_press) {
        if (match.word_waiting != EnterWord::none) {
            // The older word belongs to this press. A word passed in with the same call stays
            // untouched here and is kept for the next press by the block below.
            press = std::exchange(match.word_waiting, EnterWord::none);
        } else if (word != EnterWord::none) {
            // The exchange also empties the word, or the block below would use it a second time.
            press = std::exchange(word, EnterWord::none);
        } else {
            match.press_waiting = true;
        }
    }
    if (word != EnterWord::none) {
        // A press that began to wait in this call had no word, so a word that gets here with a
        // press waiting belongs to a press from an earlier sample.
        if (match.press_waiting) {
            press = word;
            match.press_waiting = false;
        } else {
            match.word_waiting = word;
        }
    }
    // Alt held with Enter is the window's switch whatever the word says.
    if (press == EnterWord::with_alt || (down && state[kAltKey] != 0))
        match.taken = true;
    else if (press == EnterWord::plain || !down)
        match.taken = false;
    // A plain tap let go before its word came is still read once.
    if (press == EnterWord::plain && !match.taken) state[kEnterKey] = 1;
    // Runs after the plain tap was set to pressed, and cannot undo it: a matched press is no
    // longer waiting, and the tap was shown only when not taken.
    if (match.taken || match.press_waiting) state[kEnterKey] = 0;
    // A press with Alt matched after it was let go holds nothing more.
    if (!down) match.taken = false;
}

WindowHotkeys parse_hotkeys(const PortSettings& settings) {
    WindowHotkeys hotkeys;
    for (const auto& entry : settings.entries) {
        // A plain reference, not a structured binding: the lambda below captures
        // it, which older compilers refuse for bindings.
        const std::string& key = entry.first;
        const std::string& value = entry.second;
        // The prefix must be in lower case, and the rest of the name may be in any case. A bare
        // "hotkey." is long enough to pass and is then refused as an unknown hotkey.
        if (key.size() <= 6 || !key.starts_with("hotkey.")) continue;
        const std::string name = lower(key);
        // Points into the result, so one piece of code below can fill any of the three lists. A
        // line replaces the whole list, and a hotkey without a line keeps its default.
        KeyList* target = name == "hotkey.pause"        ? &hotkeys.pause
                          : name == "hotkey.fullscreen" ? &hotkeys.fullscreen
                          : name == "hotkey.port_menu"  ? &hotkeys.port_menu
                                                        : nullptr;
        if (!target) {
            throw settings_error(
                key, "the hotkeys are hotkey.pause, hotkey.fullscreen and hotkey.port_menu");
        }
        // Empties the list, so the default keys go as well. Unlike the bind lines, the hotkey
        // lines accept F11.
        if (lower(trim_key_text(value)) == "none") {
            target->clear();
            continue;
        }
        *target = read_key_pieces(key, value, [&](std::uint8_t code) {
            if (code < 8)
                throw settings_error(key, "a hotkey is a keyboard key, not a mouse button");
        });
    }
    const std::pair<const char*, const KeyList*> lists[3] = {
        {"hotkey.pause", &hotkeys.pause},
        {"hotkey.fullscreen", &hotkeys.fullscreen},
        {"hotkey.port_menu", &hotkeys.port_menu}};
    // Compares each pair of lists once, after all lines are read. The order of the lines therefore
    // does not matter, and defaults count too: a hotkey cannot take another's default key unless
    // that one is changed as well.
    for (std::size_t a = 0; a < 3; ++a) {
        for (std::size_t b = a + 1; b < 3; ++b) {
            for (std::uint8_t k : *lists[a].second) {
                if (contains(*lists[b].second, k)) {
                    throw std::runtime_error(std::string("port settings: ") + lists[a].first +
                                             " and " + lists[b].first + " both use " + key_name(k));
                }
            }
        }
    }
    return hotkeys;
}

KeyList hotkey_keys_with_pause(const WindowHotkeys& hotkeys) {
    // Present whatever the settings say, in step with is_window_hotkey_key, which treats this key
    // as pause even when no list holds it.
    KeyList keys{pause_break_key};
    for (const KeyList* list : {&hotkeys.pause, &hotkeys.fullscreen, &hotkeys.port_menu}) {
        for (std::uint8_t k : *list) add_once(keys, k);
    }
    return keys;
}

void set_reserved_hotkey_keys(KeyList keys) {
    // Replaces the whole list and does not add to it; the next key_list_pressed call already uses
    // the new keys.
    reserved_keys() = std::move(keys);
}

const KeyList& reserved_hotkey_keys() {
    // A reference to the shared list itself, so its contents change with the next
    // set_reserved_hotkey_keys call.
    return reserved_keys();
}

int is_window_hotkey_key(std::uint8_t key, const WindowHotkeys& hotkeys) {
    // Pause is tested first, so pause_break_key answers 1 even if another list holds it. The
    // numbers are the ones hotkey_kind_name turns into words.
    if (key == pause_break_key || contains(hotkeys.pause, key)) return 1;
    if (contains(hotkeys.fullscreen, key)) return 2;
    if (contains(hotkeys.port_menu, key)) return 3;
    return 0;
}

const char* hotkey_kind_name(int kind) {
    switch (kind) {
        case 1:
            return "pause";
        case 2:
            return "fullscreen";
        case 3:
            return "port_menu";
        default:
            return "none";
    }
}

// Lists where the bindings use a reserved key and changes nothing. With P reserved, the default
// tables give "bind.menu.start: P" and "bind.play.start: P".
std::vector<std::string> hotkey_binding_conflicts(const KeyBindingSet& set,
                                                  const KeyList& reserved) {
    // Buttons by index, then per direction the two sticks and menu_dpad, then walk.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < kPadButtonCount; ++i) order.push_back(i);
    for (std::size_t d = 0; d < 4; ++d) {
        order.push_back(kStickLeftUp + d);
        order.push_back(kStickRightUp + d);
        order.push_back(kMenuDpadUp + d);
    }
    order.push_back(kWalkInput);
    std::vector<std::string> texts;
    for (const auto& [name, profile] :
         {std::pair<const char*, const KeyBindingProfile*>{"menu", &set.menu},
          std::pair<const char*, const KeyBindingProfile*>{"play", &set.play}}) {
        for (std::size_t index : order) {
            for (std::uint8_t k : profile->inputs[index]) {
                // Adds one text for each input that holds the key, so an arrow key bound to both
                // the left stick and menu_dpad is named twice.
                if (contains(reserved, k)) {
                    texts.push_back("bind." + std::string(name) + "." + binding_input_name(index) +
                                    ": " + key_name(k));
                }
            }
        }
    }
    return texts;
}

}  // namespace tovik
