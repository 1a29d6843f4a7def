#pragma once
// The port's own settings file ("local/port_settings.txt"): key=value lines
// with comments, read and written by the game and by tovik_mod_tool.
//
// Reading: blank lines and "#" comments are skipped, every other line must
// hold "=" after a non-empty key; keys may repeat. Four keys are typed fields
// (coop_partner, fullscreen, vsync, window); all others stay as raw entries,
// in file order with repeats, and are read on demand by the typed getters.
//
// Writing keeps the player's comments, blank lines, order and unknown keys.
// Every load and save holds the process's settings mutex and an advisory lock
// on "<file>.lock" beside the file, so the game and the mod tool never see or
// make a half-written file; a save writes "<file>.tmp" and renames it over
// the file, so a failed write leaves the old file whole. Writers that change
// a few keys use update_port_settings, which applies their change to a fresh
// read under the lock, so keys another program wrote meanwhile stay.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "verified_image.h"

namespace tovik {

// The stored window rectangle (key "window": left,top,right,bottom).
struct PortWindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const PortWindowRect&) const = default;
};

// "mod.<name>=0/1": NAME is upper-cased.
struct ModSwitch {
    std::string name;
    bool enabled = false;
    bool operator==(const ModSwitch&) const = default;
};

// "mod_volume.<name>=0..400": NAME is upper-cased.
struct ModVolume {
    std::string name;
    std::uint32_t percent = 0;
    bool operator==(const ModVolume&) const = default;
};

struct OnlineServerAddress {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const OnlineServerAddress&) const = default;
};

struct MouseSettings {
    bool look = true;
    float sensitivity = 1.0f;
    bool invert_y = false;
    bool operator==(const MouseSettings&) const = default;
};

// One character the player may play as ("play_as").
struct PlayAsCharacter {
    std::string_view name;          // as written in the settings, lower case
    std::string_view display_name;  // as the settings pages show it
    std::string_view skeleton_file;
    std::string_view level_tag;
    bool operator==(const PlayAsCharacter&) const = default;
};

using PortSettingEntry = std::pair<std::string, std::string>;

// The settings file in memory; a value type. Getters validate their key on
// every call and throw std::runtime_error with the key's exact message.
struct PortSettings {
    bool coop_partner = false;
    bool fullscreen = false;
    bool vsync = true;
    PortWindowRect window;
    bool has_window = false;
    // Every setting line but the four above, in file order, repeats kept.
    std::vector<PortSettingEntry> entries;

    bool background_audio() const;
    // True unless a controller_prompt=0 line says the keyboard takes over at
    // once when the pad in use is removed.
    bool controller_prompt() const;
    bool lan_play() const;
    bool mods_enabled() const;
    bool online_platform_badges() const;
    bool online_upnp() const;
    bool partner_friendly_fire() const;
    bool partner_pickups() const;
    bool pause_menu_extras() const;
    // True when a window_units=pixels line exists: the stored window is in
    // physical pixels rather than 96-per-inch units.
    bool window_units() const;

    int coop_partners() const;  // 1..3
    // How many card backups are retained, 0..100 (0: none); 10 without a line.
    int card_backups() const;

    std::string lan_mod_policy() const;
    std::string mods_folder() const;
    std::string online_game_password() const;
    std::string online_relay() const;
    std::string partner_loadout() const;
    std::string play_as() const;  // "off" or a character name

    std::vector<ModSwitch> mod_switches() const;
    std::vector<ModVolume> mod_volumes() const;

    // Absent when the file has no such line; the reader keeps its default.
    std::optional<std::uint32_t> mods_texture_cap() const;  // MB
    std::optional<bool> online_chat_filter() const;

    std::uint16_t online_game_port() const;
    OnlineServerAddress online_server() const;
    MouseSettings mouse_settings() const;

    // "worker_threads" through the worker pool's own reader: -1 for auto.
    int worker_threads() const;

    // The first non-empty "iso" value as a path; none without one.
    std::optional<std::filesystem::path> iso() const;
    // The first "iso" (or "iso_verified") line takes the new value, later
    // ones stay; without one the line is appended.
    void set_iso(const std::filesystem::path& image);
    void set_iso_verified(const VerifiedImage& record);

    // Sets every coop_partners line (or appends one); count must be 1..3.
    void set_coop_partners(int count);
    // Marks the stored window rectangle as physical pixels.
    void set_window_units_pixels();

    // Sets one key of `entries`: the first line whose key matches (exactly,
    // or without regard to ASCII case) takes this key's spelling and the
    // value, later matching lines go, and a key no line holds is appended.
    // A key or value that would not read back as this one line (an empty
    // key, "=" in the key, a line break anywhere) is refused with
    // std::invalid_argument before anything changes.
    void set_value(std::string_view key, std::string_view value, bool case_insensitive);
    // Removes every line whose key begins with prefix (exactly, case kept);
    // returns how many went.
    std::size_t erase_prefix(std::string_view prefix);
    // "mod.<name>" to 1 or 0, matched without regard to case. Refuses a name
    // that cannot form a key: "the folder name '<name>' cannot be a settings
    // key".
    void set_mod_switch(std::string_view name, bool on);
    // "mod_volume.<name>" to the percent, matched without regard to case;
    // the same names are refused, and a percent above 400 with "an audio
    // volume is 0..400 percent, not <percent>".
    void set_mod_volume(std::string_view name, std::uint32_t percent);
    // "mods" to 1 or 0, matched exactly.
    void set_mods_enabled(bool on);

    bool operator==(const PortSettings&) const = default;
};

// Carries one writer's edit onto settings that may have changed since that
// writer read them: each key whose lines (values and order, the key spelled
// exactly) differ between before and after takes after's lines in current,
// where its first line stands or else at the end; each of the four typed
// fields is carried the same way. Keys the edit left alone keep current's
// lines, so another writer's change stays.
void carry_settings_edit(PortSettings& current, const PortSettings& before,
                         const PortSettings& after);

// The first line of a file the program creates.
inline constexpr std::string_view port_settings_header =
    "# Port-only settings (tovik_play; docs/playing.md \"Port settings\")";

// Removes spaces, tabs and carriage returns from both ends.
std::string trim_setting_text(std::string_view text);

// Exactly "1" or "0".
bool parse_setting_flag(std::string_view key, std::string_view value);

// "left,top,right,bottom" with right > left and bottom > top.
PortWindowRect parse_window_rect(std::string_view key, std::string_view value);

// The whole file's bytes; a malformed line fails the whole text.
PortSettings parse_port_settings(std::string_view text);

// The new text of an existing file: its layout kept, values from settings.
std::string rewrite_port_settings_text(std::string_view old_text, const PortSettings& settings);

// The text of a file the program creates.
std::string new_port_settings_text(const PortSettings& settings);

// A missing or unreadable file gives the defaults silently.
PortSettings load_port_settings(const std::filesystem::path& path);

// Writes the settings into the file (creating its folder), keeping the
// file's layout; the values are exactly the caller's, so keys the caller
// lacks are removed. Prefer update_port_settings when changing a few keys.
void save_port_settings(const std::filesystem::path& path, const PortSettings& settings);

// One locked read, change and write: change runs on the file's current
// settings and what it leaves is saved. Returns the saved settings. change
// must not load or save settings itself (the settings mutex is held).
PortSettings update_port_settings(const std::filesystem::path& path,
                                  const std::function<void(PortSettings&)>& change);

// The characters of the play_as table, in the order the settings pages step
// through them.
std::span<const PlayAsCharacter> play_as_table();
// The first row of the play_as table named exactly text; none for "off".
std::optional<PlayAsCharacter> find_play_as_character(std::string_view text);
// The display name of the character a play_as value names, as the settings
// pages show it; "OFF" for "off" or a value that names no character.
std::string play_as_text(std::string_view value);

// The settings of one process, shared by the front end, the play program and
// the settings pages. With a path, every call reads the file again, so edits
// by other writers are seen at once; with an empty path the settings live
// only in memory.
class PortSettingsStore {
public:
    explicit PortSettingsStore(std::filesystem::path settings_path);

    const std::filesystem::path& settings_path() const { return settings_path_; }

    PortSettings settings() const;
    void save(const PortSettings& settings);
    PortSettings update(const std::function<void(PortSettings&)>& change);

private:
    std::filesystem::path settings_path_;
    mutable std::mutex in_memory_mutex_;
    PortSettings in_memory_;
};

}  // namespace tovik
