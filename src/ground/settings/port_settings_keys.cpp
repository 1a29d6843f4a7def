// The typed getters and setters of the settings' raw entries. Every line of a
// key is validated, so a bad line fails even when a later one is good; the
// last line gives the value.

#include "port_settings.h"

#include "worker_pool.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace tovik {

namespace {

// Turns the raw key and value lines of a PortSettings into typed values, and writes typed values
// back as lines. Getters scan the entries anew at each call, most of them through last_checked, so
// nothing is cached and an edit shows at the next read; a missing key gives a default. Setters
// change the entries in memory only, and saving them is the caller's step. Mod keys are matched
// without regard to ASCII case when read and when set. carry_settings_edit replays one edit onto
// settings that may have changed meanwhile.
constexpr std::array<PlayAsCharacter, 6> play_as_characters = {{
    {"dorn", "DORN", "DORN_COMBAT.SKL", "MNTNEGR1"},
    {"sefa", "SEFA", "SEFA_COMBAT.SKL", "TOKYO"},
    {"tavel", "TAVEL", "ITALY_TAVEL.SKL", "ITALY"},
    {"dravin", "DRAVIN", "CHECHNYA_DRAVIN.SKL", "CHECHNYA"},
    {"ilvra", "ILVRA", "MONTENEGRO_ILVRALACE.SKL", "MNTNEGR1"},
    {"oskeb", "OSKEB", "TOR2_OSKEB.SKL", "TORONTO2"},
}};

// Calls check(value) on every entry with key and returns the last result.
template <typename T, typename Check>
T last_checked(const PortSettings& settings, std::string_view key, T fallback, Check&& check) {
    // The fallback is returned unchecked when no line has the key, so it may be a value that check
    // itself never gives, such as the empty optional of mods_texture_cap. Its type also fixes T,
    // the type every check result is converted to.
    T result = std::move(fallback);
    for (const PortSettingEntry& entry : settings.entries) {
        if (entry.first == key) {
            // An exception from check leaves the scan at once, so with two bad lines the error
            // names the earlier one.
            result = check(entry.second);
        }
    }
    return result;
}

// The key is handed on to parse_setting_flag so that its error can name the setting at fault.
bool flag_key(const PortSettings& settings, std::string_view key, bool fallback) {
    return last_checked(settings, key, fallback,
                        [&](const std::string& value) { return parse_setting_flag(key, value); });
}

// A whole unsigned decimal number as the C library converts it: an optional
// "+", or "-" that leaves only zero in range; none when the text is not one or
// it does not fit in 32 bits.
std::optional<std::uint32_t> whole_decimal(std::string_view text) {
    // Just one sign is taken off: "+5" gives 5, while "+-5" leaves "-5", whose minus then fails
    // the digit test.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches both an empty text and a lone sign, which would otherwise pass the loop untouched
    // and come out as 0.
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after every digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and the 64-bit sum cannot overflow however long the text is. "4294967295" passes;
        // "4294967296" reaches 429496729 * 10 + 6 and is refused.
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    if (negative && value != 0) {
        return std::nullopt;  // wraps to a huge number, which no key accepts
    }
    return static_cast<std::uint32_t>(value);
}

// Changes the letters a to z alone and ignores the locale, so the bytes of UTF-8 letters outside
// ASCII stay as they are and such letters still differ by case.
std::string upper_ascii_copy(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// The pairs of keys prefix + name: one per upper-cased name at its first
// line's position, a later line replacing the value.
template <typename Pair, typename Convert>
std::vector<Pair> named_values(const PortSettings& settings, std::string_view prefix,
                               Convert&& convert) {
    std::vector<Pair> pairs;
    for (const PortSettingEntry& entry : settings.entries) {
        // A key that is just the prefix has no name and is skipped. The prefix itself is compared
        // with its case: "mod.a" counts, "MOD.a" does not, and "mod_volume.a" is no "mod." key
        // because its fourth character differs.
        if (entry.first.size() <= prefix.size() ||
            entry.first.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        Pair pair{upper_ascii_copy(std::string_view(entry.first).substr(prefix.size())), {}};
        // Converted before the search for an earlier pair, so a bad line throws even if another
        // line of the same name would replace it.
        convert(entry, pair);
        bool replaced = false;
        for (Pair& existing : pairs) {
            if (existing.name == pair.name) {
                // Assigning in place keeps the order of first appearance: mod.Abc=1, mod.x=0,
                // mod.ABC=0 gives ABC off, then X off.
                existing = std::move(pair);
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            pairs.push_back(std::move(pair));
        }
    }
    return pairs;
}

// The comparison is exact, so "Auto" is not "auto". The rejected value is appended straight to
// message, which therefore has to end in a space. The fallback is not compared with the accepted
// list.
std::string one_of(const PortSettings& settings, std::string_view key, std::string_view fallback,
                   std::initializer_list<std::string_view> accepted, std::string_view message) {
    return last_checked(settings, key, std::string(fallback), [&](const std::string& value) {
        for (const std::string_view good : accepted) {
            if (value == good) {
                return value;
            }
        }
        throw std::runtime_error(std::string(message) + value);
    });
}

// Accepts the same two values as parse_setting_flag; the difference is the error text, which
// leaves the rejected value out.
bool mouse_flag(std::string_view key, std::string_view value) {
    if (value == "0" || value == "1") {
        return value == "1";
    }
    throw std::runtime_error("port settings: " + std::string(key) + " must be 0 or 1");
}

float mouse_sensitivity(std::string_view value) {
    const auto bad = [] {
        return std::runtime_error(
            "port settings: mouse_sensitivity must be a number from 0.05 to 20");
    };
    std::string_view number = value;
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);  // the C conversion takes a plus sign
        // Without this test "+-1" would lose its plus and be read as -1, and "++1" would be
        // reported only by the conversion below.
        if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
            throw bad();
        }
    }
    float result = 0.0f;
    const char* end = number.data() + number.size();
    const auto [stop, error] =
        std::from_chars(number.data(), end, result, std::chars_format::general);
    // The whole text has to be consumed, so "1.5x" fails, while "1e1" is a valid 10. from_chars
    // also reads "inf" and "nan", which isfinite turns away. Both bounds are included, since
    // "0.05" converts to the same float as the literal.
    if (number.empty() || error != std::errc() || stop != end || !std::isfinite(result) ||
        !(result >= 0.05f) || !(result <= 20.0f)) {
        throw bad();
    }
    return result;
}

}  // namespace

// The plain flag getters differ only in key and fallback; the fallback decides what a settings
// file without the key means, so changing one changes the behaviour of every such file.
bool PortSettings::background_audio() const {
    return flag_key(*this, "background_audio", false);
}
bool PortSettings::lan_play() const {
    return flag_key(*this, "lan_play", false);
}
bool PortSettings::mods_enabled() const {
    return flag_key(*this, "mods", true);
}
bool PortSettings::online_platform_badges() const {
    return flag_key(*this, "online_platform_badges", false);
}
bool PortSettings::online_upnp() const {
    return flag_key(*this, "online_upnp", true);
}
bool PortSettings::partner_friendly_fire() const {
    return flag_key(*this, "partner_friendly_fire", false);
}
bool PortSettings::partner_pickups() const {
    return flag_key(*this, "partner_pickups", true);
}

bool PortSettings::pause_menu_extras() const {
    return last_checked(*this, "pause_menu_extras", false, [](const std::string& value) {
        if (value != "0" && value != "1") {
            throw std::runtime_error("port settings: pause_menu_extras must be 0 or 1");
        }
        return value == "1";
    });
}

bool PortSettings::controller_prompt() const {
    return last_checked(*this, "controller_prompt", true, [](const std::string& value) {
        if (value != "0" && value != "1") {
            throw std::runtime_error("port settings: controller_prompt must be 0 or 1");
        }
        return value == "1";
    });
}

// The key has a single legal value, so the result really tells whether the line is there: false is
// given only when no line has the key, and there is no text that stands for it.
bool PortSettings::window_units() const {
    return last_checked(*this, "window_units", false, [](const std::string& value) {
        if (value != "pixels") {
            throw std::runtime_error("Port settings: window_units must be pixels, not " + value);
        }
        return true;
    });
}

int PortSettings::card_backups() const {
    return last_checked(*this, "card_backups", 10, [](const std::string& value) {
        const std::optional<std::uint32_t> count = whole_decimal(value);
        // The test for an empty optional comes first because reading *count without a value is
        // undefined. 0 and 100 are both accepted.
        if (!count || *count > 100) {
            throw std::runtime_error("Port settings: card_backups=" + value + " (needs 0..100)");
        }
        return static_cast<int>(*count);
    });
}

int PortSettings::coop_partners() const {
    return last_checked(*this, "coop_partners", 1, [](const std::string& value) {
        // Whole strings are compared, so "+2" and "02" fail here although whole_decimal would take
        // them. That also guarantees one character for the digit subtraction below: '3' - '0' is
        // 3.
        if (value != "1" && value != "2" && value != "3") {
            throw std::runtime_error("Port settings: coop_partners must be 1, 2 or 3, not " +
                                     value);
        }
        return value[0] - '0';
    });
}

std::string PortSettings::lan_mod_policy() const {
    return one_of(
        *this, "lan_mod_policy", "gameplay", {"gameplay", "any", "cosmetic", "none", "equal"},
        "Port settings: lan_mod_policy must be gameplay, any, cosmetic, none or equal, not ");
}

// Any text is accepted as it stands, and an empty string means either no line or a line with
// nothing after "=".
std::string PortSettings::mods_folder() const {
    return last_checked(*this, "mods_folder", std::string(),
                        [](const std::string& value) { return value; });
}

std::string PortSettings::online_game_password() const {
    return last_checked(*this, "online_game_password", std::string(), [](const std::string& value) {
        // size() counts bytes: 31 pass and 32 fail, and a UTF-8 letter outside ASCII uses two or
        // more of them. The error does not repeat the value.
        if (value.size() >= 32) {
            throw std::runtime_error(
                "port settings: online_game_password is longer than 31 characters");
        }
        return value;
    });
}

std::string PortSettings::online_relay() const {
    return one_of(*this, "online_relay", "auto", {"auto", "off", "force"},
                  "port settings: online_relay must be auto, off or force, not ");
}

std::string PortSettings::partner_loadout() const {
    return one_of(*this, "partner_loadout", "auto", {"auto", "copy", "record"},
                  "Port settings: partner_loadout must be auto, copy or record, not ");
}

// The lookup is called only for the exception it throws on an unknown name; its result is dropped
// and the text itself is returned, "off" included.
std::string PortSettings::play_as() const {
    return last_checked(*this, "play_as", std::string("off"), [](const std::string& value) {
        (void)find_play_as_character(value);
        return value;
    });
}

std::vector<ModSwitch> PortSettings::mod_switches() const {
    return named_values<ModSwitch>(*this, "mod.",
                                   [](const PortSettingEntry& entry, ModSwitch& pair) {
                                       // The key is passed as spelled in the file, so an error
                                       // shows the player's own line and not the upper-cased name.
                                       pair.enabled = parse_setting_flag(entry.first, entry.second);
                                   });
}

std::vector<ModVolume> PortSettings::mod_volumes() const {
    return named_values<ModVolume>(
        *this, "mod_volume.", [](const PortSettingEntry& entry, ModVolume& pair) {
            const std::string value = trim_setting_text(entry.second);
            std::uint32_t percent = 0;
            // Three characters at most keep percent at 999 or below for digits. The loop goes on
            // after a bad character, but good stays false from then on and percent is not used. A
            // sign is refused, so "+50" fails while "050" is 50.
            bool good = !value.empty() && value.size() <= 3;
            for (const char c : value) {
                good = good && c >= '0' && c <= '9';
                percent = percent * 10 + static_cast<std::uint32_t>(c - '0');
            }
            if (!good || percent > 400) {
                throw std::runtime_error("port settings: " + entry.first +
                                         " takes a percent 0..400, not '" + entry.second + "'");
            }
            pair.percent = percent;
        });
}

// An empty result means that no line sets a cap, which callers can tell apart from a line that
// sets it to 0.
std::optional<std::uint32_t> PortSettings::mods_texture_cap() const {
    return last_checked(*this, "mods_texture_cap", std::optional<std::uint32_t>(),
                        [](const std::string& value) {
                            const std::optional<std::uint32_t> cap = whole_decimal(value);
                            if (!cap || *cap > 65536) {
                                throw std::runtime_error("port settings: mods_texture_cap '" +
                                                         value + "' is not 0..65536 (MB)");
                            }
                            return cap;
                        });
}

// Three outcomes: on, off, or empty when the player has no line for it. A plain bool would lose
// the last one.
std::optional<bool> PortSettings::online_chat_filter() const {
    return last_checked(
        *this, "online_chat_filter", std::optional<bool>(), [](const std::string& value) {
            return std::optional<bool>(parse_setting_flag("online_chat_filter", value));
        });
}

std::uint16_t PortSettings::online_game_port() const {
    return last_checked(*this, "online_game_port", std::uint16_t{3658},
                        [](const std::string& value) {
                            const std::optional<std::uint32_t> port = whole_decimal(value);
                            // 0 is accepted here, unlike in the port of online_server. The upper
                            // bound keeps the cast to 16 bits from cutting the number.
                            if (!port || *port > 65535) {
                                throw std::runtime_error("port settings: online_game_port '" +
                                                         value + "' is not 0..65535");
                            }
                            return static_cast<std::uint16_t>(*port);
                        });
}

OnlineServerAddress PortSettings::online_server() const {
    return last_checked(
        *this, "online_server", OnlineServerAddress{"127.0.0.1", 10075},
        [](const std::string& value) {
            // The port set here stays when the value has no colon; a colon makes a port required,
            // so "host:" fails on its empty port instead of falling back.
            OnlineServerAddress address{value, 10075};
            // The last colon splits the value and both sides are trimmed: "example : 8000" gives
            // host "example" and port 8000.
            const std::size_t colon = value.rfind(':');
            if (colon != std::string::npos) {
                address.host = trim_setting_text(std::string_view(value).substr(0, colon));
                const std::string port_text =
                    trim_setting_text(std::string_view(value).substr(colon + 1));
                const std::optional<std::uint32_t> port = whole_decimal(port_text);
                if (!port || *port < 1 || *port > 65535) {
                    throw std::runtime_error("port settings: online_server port '" + port_text +
                                             "' is not 1..65535");
                }
                address.port = static_cast<std::uint16_t>(*port);
            } else {
                address.host = trim_setting_text(value);
            }
            // Tested after trimming and for both branches, so an empty value and ":8000" both end
            // here.
            if (address.host.empty()) {
                throw std::runtime_error("port settings: online_server needs a host, not '" +
                                         value + "'");
            }
            return address;
        });
}

// One pass serves three keys. Each assignment overwrites the one before, which makes the last line
// win, and a key without a line keeps the default of MouseSettings.
MouseSettings PortSettings::mouse_settings() const {
    MouseSettings mouse;
    for (const PortSettingEntry& entry : entries) {
        if (entry.first == "mouse_look") {
            mouse.look = mouse_flag(entry.first, entry.second);
        } else if (entry.first == "mouse_invert_y") {
            mouse.invert_y = mouse_flag(entry.first, entry.second);
        } else if (entry.first == "mouse_sensitivity") {
            mouse.sensitivity = mouse_sensitivity(entry.second);
        }
    }
    return mouse;
}

// The -1 goes out only when there is no line; every value in the file passes through
// parse_worker_threads_setting.
int PortSettings::worker_threads() const {
    return last_checked(*this, "worker_threads", -1, [](const std::string& value) {
        return parse_worker_threads_setting(value);
    });
}

void PortSettings::set_coop_partners(int count) {
    if (count < 1 || count > 3) {
        throw std::runtime_error("Port settings: coop_partners must be 1, 2 or 3");
    }
    // The range test above is what makes one character enough: for 2, '0' + 2 is '2'.
    const std::string digit(1, static_cast<char>('0' + count));
    bool found = false;
    for (PortSettingEntry& entry : entries) {
        if (entry.first == "coop_partners") {
            // Every line of the key is rewritten, not just the last, because coop_partners()
            // checks them all and one bad leftover would still make it throw.
            entry.second = digit;
            found = true;
        }
    }
    if (!found) {
        entries.emplace_back("coop_partners", digit);
    }
}

void PortSettings::set_window_units_pixels() {
    for (PortSettingEntry& entry : entries) {
        if (entry.first == "window_units") {
            entry.second = "pixels";
            return;
        }
    }
    entries.emplace_back("window_units", "pixels");
}

// Leaves exactly one line for the key: the first match takes the new spelling and value at its old
// position, and later matches are removed. With case ignored, setting mod.abc to 1 over mod.Abc=1
// and mod.ABC=0 leaves the single line mod.abc=1.
void PortSettings::set_value(std::string_view key, std::string_view value, bool case_insensitive) {
    // The file is line-based: a line break would add a line of its own, and
    // "=" in a key would read back as another key.
    if (key.empty() || key.find_first_of("=\r\n") != std::string_view::npos ||
        value.find_first_of("\r\n") != std::string_view::npos) {
        throw std::invalid_argument("port settings: '" + std::string(key) + "=" +
                                    std::string(value) + "' cannot be a settings line");
    }
    const std::string wanted = case_insensitive ? upper_ascii_copy(key) : std::string(key);
    bool replaced = false;
    std::erase_if(entries, [&](PortSettingEntry& entry) {
        const bool matches =
            case_insensitive ? upper_ascii_copy(entry.first) == wanted : entry.first == key;
        if (!matches) {
            return false;
        }
        // Reached by the second and later matches; returning true removes them, so no older value
        // can follow the new one and win on reading.
        if (replaced) {
            return true;
        }
        entry.first = key;
        entry.second = value;
        replaced = true;
        return false;
    });
    if (!replaced) {
        entries.emplace_back(key, value);
    }
}

// Returns the number of lines removed. The match respects case, and an empty prefix matches every
// line. "mod." leaves the "mod_volume." lines alone.
std::size_t PortSettings::erase_prefix(std::string_view prefix) {
    return std::erase_if(entries, [&](const PortSettingEntry& entry) {
        return std::string_view(entry.first).starts_with(prefix);
    });
}

// Applies to current only what differs between before and after, so changes made to current in the
// meantime survive. With before A=1 B=2, after A=5 B=2 and current B=9 A=1, the result is B=9 A=5.
// current has to be a separate object from the other two, whose entries are being walked while its
// own are erased.
void carry_settings_edit(PortSettings& current, const PortSettings& before,
                         const PortSettings& after) {
    if (after.coop_partner != before.coop_partner) current.coop_partner = after.coop_partner;
    if (after.fullscreen != before.fullscreen) current.fullscreen = after.fullscreen;
    if (after.vsync != before.vsync) current.vsync = after.vsync;
    // The flag and the rectangle travel together, so current never mixes a has_window from one
    // side with a window from the other.
    if (after.has_window != before.has_window || after.window != before.window) {
        current.has_window = after.has_window;
        current.window = after.window;
    }
    // Keys are compared as spelled: an edit that respelled a mod key removes
    // the old spelling and adds the new, and the mod readers take the last.
    const auto lines_of = [](const PortSettings& settings, const std::string& key) {
        std::vector<PortSettingEntry> lines;
        for (const PortSettingEntry& entry : settings.entries)
            if (entry.first == key) lines.push_back(entry);
        return lines;
    };
    std::vector<std::string> checked;
    const auto carry_keys_of = [&](const PortSettings& side) {
        for (const PortSettingEntry& entry : side.entries) {
            const std::string& key = entry.first;
            // A key may have several lines and may stand on both sides; it is handled once, with
            // all of its lines at a time.
            if (std::find(checked.begin(), checked.end(), key) != checked.end()) continue;
            checked.push_back(key);
            const std::vector<PortSettingEntry> wanted = lines_of(after, key);
            // The lists are compared in order, so a changed count or order of duplicate lines is
            // an edit too. An empty wanted list means the edit removed the key, and the code below
            // then only erases.
            if (lines_of(before, key) == wanted) continue;
            // The edited lines take the place of the key's first line now, or
            // go at the end when no line holds it any more.
            const auto first =
                std::find_if(current.entries.begin(), current.entries.end(),
                             [&](const PortSettingEntry& line) { return line.first == key; });
            // Kept as an index because erasing invalidates iterators. It stays right, since no
            // line of the key lies before the first one, so nothing in front of it moves. When the
            // key is absent, it equals the size and the insertion appends.
            const std::ptrdiff_t at = first - current.entries.begin();
            std::erase_if(current.entries,
                          [&](const PortSettingEntry& line) { return line.first == key; });
            current.entries.insert(current.entries.begin() + at, wanted.begin(), wanted.end());
        }
    };
    // The walk over before finds the keys the edit removed, and the walk over after finds those it
    // added; neither alone would see both.
    carry_keys_of(before);
    carry_keys_of(after);
}

namespace {

// A mod's folder name as the last part of a "mod." or "mod_volume." key.
// Control characters are refused too: a line break would write a setting
// line of the folder name's choosing, and a tab is trimmed on reading.
void check_mod_key_name(std::string_view name) {
    const bool has_control = std::any_of(name.begin(), name.end(), [](char c) {
        // The cast matters where char is signed: the bytes of UTF-8 letters would be negative
        // there and be refused as control characters.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    // An "=" would end the key early on reading, and a space at the end would be trimmed away, so
    // the name read back would not be the one written.
    if (name.empty() || has_control || name.find_first_of("=#") != std::string_view::npos ||
        name.front() == ' ' || name.back() == ' ') {
        throw std::invalid_argument("the folder name '" + std::string(name) +
                                    "' cannot be a settings key");
    }
}

}  // namespace

void PortSettings::set_mod_switch(std::string_view name, bool on) {
    check_mod_key_name(name);
    // Ignoring case matches mod_switches, which upper-cases names: two spellings of one folder
    // name are a single mod and share one line.
    set_value("mod." + std::string(name), on ? "1" : "0", true);
}

void PortSettings::set_mod_volume(std::string_view name, std::uint32_t percent) {
    check_mod_key_name(name);
    // The same limit as in mod_volumes, so a volume that was set can be read back.
    if (percent > 400) {
        throw std::runtime_error("an audio volume is 0..400 percent, not " +
                                 std::to_string(percent));
    }
    set_value("mod_volume." + std::string(name), std::to_string(percent), true);
}

void PortSettings::set_mods_enabled(bool on) {
    set_value("mods", on ? "1" : "0", false);
}

// The span refers to a constant with static storage, so it stays valid for the whole run and
// callers need not copy the rows.
std::span<const PlayAsCharacter> play_as_table() {
    return play_as_characters;
}

std::optional<PlayAsCharacter> find_play_as_character(std::string_view text) {
    // An empty result means "off" alone. An unknown name throws instead, so a misspelling is not
    // mistaken for the feature being off.
    if (text == "off") {
        return std::nullopt;
    }
    for (const PlayAsCharacter& row : play_as_characters) {
        // Case counts: "dorn" is found, "DORN" is not and ends in the exception.
        if (row.name == text) {
            return row;
        }
    }
    std::string names = "off";
    for (const PlayAsCharacter& row : play_as_characters) {
        names += ", ";
        names += row.name;
    }
    throw std::runtime_error("Port settings: play_as must be one of " + names + ", not " +
                             std::string(text));
}

// Does not throw, unlike find_play_as_character: "off" and any unknown name both show as "OFF".
std::string play_as_text(std::string_view value) {
    for (const PlayAsCharacter& row : play_as_characters) {
        if (row.name == value) {
            return std::string(row.display_name);
        }
    }
    return "OFF";
}

namespace {

// The first line with exactly this key takes the value; without one the
// line is appended after every other.
void set_first_entry(PortSettings& settings, std::string_view key, std::string value) {
    // Later lines with the same key stay untouched, which suits iso(), where the first filled line
    // gives the value.
    for (PortSettingEntry& entry : settings.entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    settings.entries.emplace_back(std::string(key), std::move(value));
}

}  // namespace

std::optional<std::filesystem::path> PortSettings::iso() const {
    for (const PortSettingEntry& entry : entries) {
        // Here the first line with a value wins, not the last, and empty ones are passed over:
        // "iso=" followed by "iso=game.iso" gives game.iso.
        if (entry.first == "iso" && !entry.second.empty()) {
            // Building the path from a u8string marks the bytes as UTF-8; from a plain string,
            // Windows would read them in its own code page and garble other letters. set_iso makes
            // the reverse conversion.
            return std::filesystem::path(std::u8string(entry.second.begin(), entry.second.end()));
        }
    }
    return std::nullopt;
}

void PortSettings::set_iso(const std::filesystem::path& image) {
    const std::u8string text = image.u8string();
    set_first_entry(*this, "iso", std::string(text.begin(), text.end()));
}

void PortSettings::set_iso_verified(const VerifiedImage& record) {
    set_first_entry(*this, "iso_verified", format_iso_verified(record));
}

}  // namespace tovik
