// The KEY BINDINGS pages: the "bind." lines of the play and menu profiles and
// the three window hotkeys as rows of key lists, edited one captured key at
// a time; also the end of every key capture (bindings, hotkeys and the frame
// overlay key).

#include <algorithm>
#include <array>
#include <stdexcept>

#include "display_settings.h"
#include "mod_set.h"
#include "port_settings_page.h"

namespace tovik {
namespace {

// The play profile has 32 rows and the menu profile 16, which fill four and two pages exactly. One
// more play row would need a fifth page, while binding_rows counts the menu pages from the fourth
// page after the first.
constexpr std::size_t kRowsPerPage = 8;

// The input is the tail of the settings key and must match a name from binding_input_name, or
// bound_keys throws; the label is what the page shows.
struct PadRow {
    const char* input;
    const char* label;
};

// The pad inputs in row order, shared by both profiles.
constexpr std::array<PadRow, 16> kPadRows = {{{"cross", "CROSS"},
                                              {"circle", "CIRCLE"},
                                              {"square", "SQUARE"},
                                              {"triangle", "TRIANGLE"},
                                              {"l1", "L1"},
                                              {"r1", "R1"},
                                              {"l2", "L2"},
                                              {"r2", "R2"},
                                              {"l3", "L3"},
                                              {"r3", "R3"},
                                              {"select", "SELECT"},
                                              {"start", "START"},
                                              {"up", "D-PAD UP"},
                                              {"down", "D-PAD DOWN"},
                                              {"left", "D-PAD LEFT"},
                                              {"right", "D-PAD RIGHT"}}};
// Used in step with kDirectionLabels by index, so the two must keep the same order.
constexpr std::array<const char*, 4> kDirections = {"up", "down", "left", "right"};
constexpr std::array<const char*, 4> kDirectionLabels = {"UP", "DOWN", "LEFT", "RIGHT"};

// Builds the full list that binding_rows cuts into pages, so the order here decides which page a
// row lands on. The menu profile ends after the pad inputs.
std::vector<BindingRow> profile_rows(bool play) {
    const std::string prefix = play ? "bind.play." : "bind.menu.";
    std::vector<BindingRow> rows;
    for (const PadRow& row : kPadRows) rows.push_back({prefix + row.input, row.label, false});
    if (!play) return rows;
    for (std::size_t d = 0; d < 4; ++d)
        rows.push_back({prefix + "stick_left." + kDirections[d],
                        std::string("MOVE ") + kDirectionLabels[d], false});
    for (std::size_t d = 0; d < 4; ++d)
        rows.push_back({prefix + "stick_right." + kDirections[d],
                        std::string("LOOK ") + kDirectionLabels[d], false});
    rows.push_back({prefix + "walk", "WALK", false});
    for (std::size_t d = 0; d < 4; ++d)
        rows.push_back({prefix + "menu_dpad." + kDirections[d],
                        std::string("MENU ") + kDirectionLabels[d], false});
    // The hotkeys belong to neither profile. They are appended to the play list only, so they
    // appear once, and their keys lack the "bind." prefix that bound_keys strips.
    rows.push_back({"hotkey.pause", "PAUSE KEY", false});
    rows.push_back({"hotkey.fullscreen", "FULLSCREEN KEY", false});
    rows.push_back({"hotkey.port_menu", "PORT MENU KEY", false});
    return rows;
}

bool contains(const KeyList& keys, std::uint8_t code) {
    return std::find(keys.begin(), keys.end(), code) != keys.end();
}

}  // namespace

// Decides whether a captured code may be bound. Apart from the codes refused outright, a key must
// survive being written as a name and read back.
bool is_capturable_key(std::uint8_t code) {
    if (code == 0 || code == 8 || code == pause_break_key || code == 27 || code == kF11Key)
        return false;
    const std::string name = key_name(code);
    if (name.starts_with("VK")) return false;
    const std::optional<std::uint8_t> back = key_from_name(name);
    // Settings store names, not codes, so a name that reads back as a different code would bind
    // another key than the one pressed.
    return back && *back == code;
}

// Shows at most two names and counts the rest: five keys end in " +3". This is for display only;
// key_list_value writes the complete list.
std::string key_list_text(const KeyList& keys) {
    if (keys.empty()) return "NONE";
    std::string text = key_name(keys[0]);
    if (keys.size() >= 2) text += ", " + key_name(keys[1]);
    if (keys.size() > 2) text += " +" + std::to_string(keys.size() - 2);
    return mods::upper_ascii(text);
}

// An empty list becomes the word "none", so removing the last key still leaves an explicit value.
// Two keys named A and B give "A,B".
std::string key_list_value(const KeyList& keys) {
    if (keys.empty()) return "none";
    std::string value;
    for (const std::uint8_t code : keys) {
        if (!value.empty()) value += ",";
        value += key_name(code);
    }
    return value;
}

std::vector<BindingRow> PortSettingsPage::binding_rows(int page) {
    if (page < kPagePlayKeys1 || page > kPageMenuKeys2) return {};
    const bool play = page < kPagePlayKeys1 + 4;
    const std::vector<BindingRow> all = profile_rows(play);
    // Pages count from the start of their own profile. The third play page starts at 2 x 8 = 16
    // and so shows the MOVE and LOOK rows, 16 to 23.
    const std::size_t first =
        static_cast<std::size_t>(page - (play ? kPagePlayKeys1 : kPagePlayKeys1 + 4)) *
        kRowsPerPage;
    const std::size_t last = std::min(all.size(), first + kRowsPerPage);
    return {all.begin() + static_cast<std::ptrdiff_t>(first),
            all.begin() + static_cast<std::ptrdiff_t>(last)};
}

KeyList PortSettingsPage::bound_keys(const PortSettings& settings, const BindingRow& row) {
    // Such a row holds a single key, which is wrapped in a list of one, or none when unset, so
    // that callers can treat all rows alike.
    if (row.keyboard_only) {
        const DisplaySettings display = parse_display_settings(settings);
        if (!display.frame_overlay_key_set) return {};
        return {display.frame_overlay_key};
    }
    if (row.key.starts_with("hotkey.")) {
        const WindowHotkeys hotkeys = parse_hotkeys(settings);
        if (row.key == "hotkey.pause") return hotkeys.pause;
        if (row.key == "hotkey.fullscreen") return hotkeys.fullscreen;
        // The fallback takes any other "hotkey." name, so a further hotkey row would need its own
        // test above.
        return hotkeys.port_menu;
    }
    const KeyBindingSet set = parse_key_bindings(settings);
    const KeyBindingProfile& profile = row.key.starts_with("bind.play.") ? set.play : set.menu;
    // Both profile prefixes are ten characters long, so one cut serves either:
    // "bind.play.stick_left.up" leaves "stick_left.up".
    const std::string input = row.key.size() > 10 ? row.key.substr(10) : std::string();
    for (std::size_t i = 0; i < kBindingInputCount; ++i)
        if (binding_input_name(i) == input) return profile.inputs[i];
    throw std::logic_error("port settings page: no sv2 button " + input);
}

std::string PortSettingsPage::binding_text(const PortSettings& settings,
                                           const BindingRow& row) const {
    // The prompt replaces the key list just for the row being captured, and not while the capture
    // is a typed one.
    if (capture_ && !capture_->typed && capture_->key == row.key)
        return capture_->add ? "ADD A KEY" : "PRESS A KEY";
    return key_list_text(bound_keys(settings, row));
}

// Actions 2 and 1 start a capture, and any other value removes the last key of the list. With
// nothing to remove it returns false and commits nothing.
bool PortSettingsPage::activate_binding(const BindingRow& row, int action) {
    if (action == 2) return start_key_capture(row, false);
    if (action == 1) return start_key_capture(row, true);
    const PortSettings before = store_->settings();
    PortSettings settings = before;
    KeyList keys = bound_keys(settings, row);
    if (keys.empty()) return false;
    const std::uint8_t removed = keys.back();
    keys.pop_back();
    const std::string value = key_list_value(keys);
    settings.set_value(row.key, value, false);
    commit(before, settings,
           row.label + " - " + key_name(removed) + " = " + value + " (" + row.key + ")");
    return true;
}

// Ends a running capture with the pressed key, so capture_ must hold a value on entry. Depending
// on the row and the capture's mode the key replaces the list or joins it.
void PortSettingsPage::assign_key(std::uint8_t code) {
    const PortSettings before = store_->settings();
    PortSettings settings = before;
    // The row and the mode are copied out first, because the reset below destroys the capture they
    // come from.
    const BindingRow row{capture_->key, capture_->label, capture_->keyboard_only};
    const bool add = capture_->add;
    capture_.reset();
    swallow_input_ = true;
    const std::string name = key_name(code);
    if (row.key.starts_with("hotkey.")) {
        // Replacing starts from an empty list. Adding a key the hotkey already has leaves the list
        // as it was and still commits, whereas the binding branch below logs and stops.
        KeyList keys = add ? bound_keys(settings, row) : KeyList{};
        if (!contains(keys, code)) keys.push_back(code);
        const std::string value = key_list_value(keys);
        settings.set_value(row.key, value, false);
        std::string reason;
        if (code < 8) {
            reason = "a hotkey is a keyboard key";
        } else {
            // A trial parse of the edited copy: if the parser throws, its message becomes the
            // logged reason, and the store is untouched because nothing has been committed yet.
            try {
                (void)parse_hotkeys(settings);
            } catch (const std::runtime_error& e) {
                reason = e.what();
            }
        }
        if (!reason.empty()) {
            log(row.label + " not set to " + name + " (" + reason + ")");
            // No setting changed, but the end of the capture turns the row's prompt back into its
            // key list, so the revision advances all the same.
            ++revision_;
            return;
        }
        commit(before, settings, row.label + " = " + value + " (" + row.key + ")");
        return;
    }
    if (add) {
        KeyList keys = bound_keys(settings, row);
        // Refusing a duplicate keeps the stored list free of repeats, so removing a key later
        // takes away its only entry.
        if (contains(keys, code)) {
            log(row.label + " already has " + name);
            ++revision_;
            return;
        }
        keys.push_back(code);
        const std::string value = key_list_value(keys);
        settings.set_value(row.key, value, false);
        commit(before, settings, row.label + " + " + name + " = " + value + " (" + row.key + ")");
        return;
    }
    // Replacing writes the one name as the whole value, which drops all keys the row had before.
    settings.set_value(row.key, name, false);
    commit(before, settings, row.label + " = " + name + " (" + row.key + ")");
}

}  // namespace tovik
