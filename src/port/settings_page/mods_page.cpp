// The MODS page: every mod of the mods folder in load order, switched in the
// settings ("mods", "mod.<name>") and moved by rewriting the priorities of
// the mods' manifests. Everything applies at the next level; a mod whose
// state will change then shows " (NEXT)".

#include <algorithm>
#include <exception>

#include "mod_priority_move.h"
#include "mod_set.h"
#include "port_settings_page.h"

namespace tovik {
namespace {

// Above seven mods the list is shown in windows: items 1 to 6 hold mods and item 7 becomes the
// window row. With seven or fewer, item 7 is an ordinary mod row.
constexpr std::size_t kModsPerWindow = 6;
constexpr std::size_t kModsWithoutWindows = 7;
constexpr std::size_t kNameLimit = 17;

std::string on_off(bool on) {
    return on ? "ON" : "OFF";
}

// The mod's number among the enabled mods with a manifest before it, the
// order the next level loads them in.
std::size_t enabled_position(const std::vector<mods::ModStatus>& list, std::size_t index) {
    // Counts only entries ahead of the index, so for A on, B off, C on the call for C gives 1.
    std::size_t position = 0;
    for (std::size_t i = 0; i < index; ++i)
        if (list[i].manifest && list[i].enabled) ++position;
    return position;
}

// Whether the next level changes this mod: switched on or off against the
// set in effect, or loading at another place.
bool changes_next_level(const std::vector<mods::ModStatus>& list, std::size_t index) {
    const mods::ModSet* active = mods::active_mod_set();
    const std::string name = mods::upper_ascii(list[index].name);
    std::optional<std::size_t> in_effect;
    // Without an active set in_effect stays empty, so an enabled mod then counts as changing.
    if (active) {
        for (std::size_t i = 0; i < active->mods.size(); ++i) {
            if (mods::upper_ascii(active->mods[i].name) == name) {
                in_effect = i;
                break;
            }
        }
    }
    if (list[index].enabled != in_effect.has_value()) return true;
    // Past the check above, an enabled mod has in_effect filled and a disabled one stops at the
    // first operand, so the dereference never meets an empty value. With A, B, C in effect and B
    // switched off, C moves from place 2 to 1 and counts as changing too.
    return list[index].enabled && enabled_position(list, index) != *in_effect;
}

}  // namespace

std::filesystem::path PortSettingsPage::mods_folder() const {
    try {
        return mods::mods_folder(store_->settings(), mods_folder_override_.value_or(""));
    } catch (const std::exception&) {
        return "mods";
    }
}

// Reads the folder on the first call after drop_mod_list and then serves the cached list. The
// reference lasts only until the next drop, so callers must not use it after commit or a move.
const std::vector<mods::ModStatus>& PortSettingsPage::mod_list() const {
    if (!mod_list_cache_) {
        mods::ModSwitches switches;
        try {
            for (const ModSwitch& entry : store_->settings().mod_switches())
                switches.emplace(entry.name, entry.enabled);  // the first entry of a name counts
        } catch (const std::exception&) {
            switches.clear();
        }
        mod_list_cache_ = mods::list_managed_mods(mods_folder(), switches);
    }
    return *mod_list_cache_;
}

int PortSettingsPage::mod_rows() const {
    const std::size_t n = mod_list().size();
    if (n == 0) return 3;
    // The two extra rows are PAGE and ALL MODS: 7 mods need 9 rows, while 8 mods switch to windows
    // and fill the screen.
    return n <= kModsWithoutWindows ? static_cast<int>(n) + 2 : kScreenRows;
}

std::string PortSettingsPage::mod_row_label(int item) const {
    const std::vector<mods::ModStatus>& list = mod_list();
    if (item == 0) return "ALL MODS";
    if (list.empty()) return item == 1 ? "NO MODS FOUND" : std::string();
    if (list.size() > kModsWithoutWindows && item == 7) return "MORE MODS";
    // With an offset of 6, item 2 is mod number 8, list index 7. Items past the end of the last
    // window come out empty.
    const std::size_t number = static_cast<std::size_t>(item) + mods_offset_;
    if (item < 1 || number > list.size()) return {};
    const mods::ModStatus& mod = list[number - 1];
    std::string name = mods::upper_ascii(mod.manifest ? mod.manifest->name : mod.name);
    if (name.size() > kNameLimit) name = name.substr(0, 16) + ".";
    return name;
}

std::string PortSettingsPage::mod_row_value(int item) const {
    try {
        const std::vector<mods::ModStatus>& list = mod_list();
        if (item == 0) return on_off(store_->settings().mods_enabled());
        if (list.empty()) return item == 1 ? mods_folder().filename().string() : std::string();
        const std::size_t n = list.size();
        // For 8 mods and an offset of 6 this reads "7-8 OF 8".
        if (n > kModsWithoutWindows && item == 7)
            return std::to_string(mods_offset_ + 1) + "-" +
                   std::to_string(std::min(mods_offset_ + kModsPerWindow, n)) + " OF " +
                   std::to_string(n);
        const std::size_t number = static_cast<std::size_t>(item) + mods_offset_;
        if (item < 1 || number > n) return {};
        const mods::ModStatus& mod = list[number - 1];
        if (!mod.manifest) return "INVALID";
        // The number is the place in the whole list, switched-off and invalid mods included, not
        // the load position that changes_next_level compares.
        return "#" + std::to_string(number) + " " + on_off(mod.enabled) +
               (changes_next_level(list, number - 1) ? " (NEXT)" : "");
    } catch (const std::exception&) {
        return "?";
    }
}

// Item 0 toggles whatever the action. On a mod, action 0 moves it up, 2 switches it and others
// move it down; on the window row 0 goes back and others go forward. Returns true only when the
// action was carried out.
bool PortSettingsPage::activate_mod_row(int item, int action) {
    if (item == 0) {
        const PortSettings before = store_->settings();
        PortSettings settings = before;
        const bool on = !settings.mods_enabled();
        settings.set_mods_enabled(on);
        commit(before, settings,
               "ALL MODS " + on_off(on) + " (mods=" + (on ? "1" : "0") +
                   "; applies at the next level)");
        return true;
    }
    const std::vector<mods::ModStatus>& list = mod_list();
    const std::size_t n = list.size();
    if (n == 0) return false;
    if (n > kModsWithoutWindows && item == 7) {
        const std::size_t windows = (n + kModsPerWindow - 1) / kModsPerWindow;
        // Going back adds windows - 1 instead of subtracting 1, which would wrap the unsigned
        // value at window 0. With 13 mods there are 3 windows, and back from the first gives (0 +
        // 2) % 3 = 2, offset 12.
        mods_offset_ =
            ((mods_offset_ / kModsPerWindow + (action == 0 ? windows - 1 : 1)) % windows) *
            kModsPerWindow;
        ++revision_;
        return true;
    }
    const std::size_t number = static_cast<std::size_t>(item) + mods_offset_;
    if (item < 1 || number > n) return false;
    const std::size_t index = number - 1;
    // A copy, because commit and drop_mod_list destroy the list the reference points into, and the
    // name is still needed after the move.
    const mods::ModStatus mod = list[index];
    if (!mod.manifest) {
        log("mod " + mod.name + " has no valid manifest (" + mod.error + ")");
        ++revision_;
        return false;
    }
    if (action == 2) {
        const PortSettings before = store_->settings();
        PortSettings settings = before;
        const bool on = !mod.enabled;
        try {
            settings.set_mod_switch(mod.name, on);
        } catch (const std::exception&) {
            log("mod folder '" + mod.name + "' cannot be named in the settings");
            ++revision_;
            return false;
        }
        commit(before, settings,
               "MOD " + mod.name + " " + on_off(on) + " (mod." + mod.name + "=" + (on ? "1" : "0") +
                   "; applies at the next level)");
        return true;
    }
    const int direction = action == 0 ? -1 : 1;
    std::vector<mods::PriorityChange> plan;
    try {
        plan = mods::plan_priority_move(list, index, direction);
        // An empty plan leaves every manifest as it is, so neither a log line nor a reload
        // follows.
        if (plan.empty()) return false;
        mods::set_manifest_priority(plan);
    } catch (const std::exception& e) {
        log("mod " + mod.name + " not moved (" + e.what() + ")");
        drop_mod_list();
        ++revision_;
        return false;
    }
    std::string changes;
    for (const mods::PriorityChange& change : plan) {
        if (!changes.empty()) changes += ", ";
        changes += change.mod_name + " priority " + std::to_string(change.old_priority) + " -> " +
                   std::to_string(change.new_priority);
    }
    log("MOD " + mod.name + (action == 0 ? " UP" : " DOWN") + " (" + changes +
        "; applies at the next level)");
    drop_mod_list();
    const std::vector<mods::ModStatus>& moved = mod_list();
    if (moved.size() > kModsWithoutWindows) {
        for (std::size_t i = 0; i < moved.size(); ++i) {
            if (moved[i].name != mod.name) continue;
            // The window follows the moved mod: going from index 5 to 6 with offset 0, the offset
            // becomes 6. Inside the current window the offset stays.
            if (i < mods_offset_ || i >= mods_offset_ + kModsPerWindow)
                mods_offset_ = (i / kModsPerWindow) * kModsPerWindow;
            break;
        }
    }
    ++revision_;
    return true;
}

}  // namespace tovik
