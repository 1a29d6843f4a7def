#pragma once
// The table through which the front-end session reaches the disc image and
// the application: the disc's members are filled by FrontendDisc::services,
// the rest by the application (sound, waits, the options rows, LAN and the
// online lobby). Every member may be empty; the session tests a member before
// it calls it and refuses with its own error.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_host.h"

namespace tovik {

struct GuiFile;
struct Texture;
struct ProfileAwards;
class GameSoundManager;
class WeaponModelLibrary;
struct AgentPartCache;
struct GuiDecoIe;
class FrontendLobby;

namespace movie {
class MovieStream;
}

namespace gui {
class GuiRuntime;
class PortSettingsScreen;
struct Widget;
}  // namespace gui

// A string-table key to its text; none for an unknown key.
using TextLookup = std::function<std::optional<std::string>(const std::string& key)>;

struct FrontendServices {
    TextLookup text_for_key;                                     // GUI host slot 1
    std::function<std::uint32_t(const std::string& font)> font_handle;  // slot 2
    std::int32_t default_font = 12;                              // slot 31
    std::function<std::uint8_t(std::int32_t handle)> font_height;  // slot 32
    std::function<std::int32_t(std::int32_t handle, const std::string& text, std::int32_t count)>
        text_width;                                              // slot 33
    std::vector<std::string> screen_archives;                    // members of NTSC.HOG
    std::function<std::vector<std::uint8_t>(const std::string& screen)> gui_file;  // slot 29
    // A decorator's interface-element file by name (the LAN lobby's
    // IALOBBYN among them) with the textures it binds.
    std::function<std::optional<GuiDecoIe>(const std::string& name)> decor;
    // Whether a screen's archive holds its interface-element file: a
    // screen without one has nothing for its decorators to draw.
    std::function<bool(const std::string& name)> decor_present;
    const ProfileAwards* boot = nullptr;
    std::optional<std::vector<std::uint8_t>> char_map;           // QKV_CHAR.MAP
    std::filesystem::path card_folder;
    std::function<std::unique_ptr<movie::MovieStream>(const std::string& name)> open_movie;
    std::vector<std::string> movie_names;                        // members of ZMOVIES.HOG
    std::function<std::optional<std::vector<std::uint8_t>>(const std::string& name)> movie_subtitles;
    GameSoundManager* sound = nullptr;
    std::function<void(const std::string& level)> sound_level;
    std::function<std::int32_t(const std::string& name)> ziri_find;                  // slots 212, 213
    std::function<gui::GuiHost::BitmapTexture(const std::string& name)> ziri_load;   // slot 216
    std::function<void(std::int32_t slot)> release_texture;                          // slot 217
    // The GUI texture table: every decoded picture by its texture slot. The
    // level's debrief draws with it, as its pages load their pictures here.
    std::function<const std::map<std::int32_t, Texture>*()> texture_table;
    std::function<void()> nested_frame;
    std::function<gui::GuiHost::BitmapTexture(const std::string& name)> mantex_load;  // slot 216
    std::function<std::int32_t(const std::string& key)> string_id;                   // slot 290
    std::function<std::optional<std::string>(std::int32_t id)> string_text;          // slot 291
    std::function<std::vector<std::uint8_t>(const std::string& path)> frontend_file;  // slot 293
    std::function<WeaponModelLibrary*()> weapons;                                     // slots 233, 234
    std::function<AgentPartCache*()> agent_parts;                                     // slots 286, 288
    // Called for every .GUI file parsed, with its name without extension,
    // before the file is cached and its screen built.
    std::function<void(const std::string& name, GuiFile& file)> port_settings_gui;
    // Host slot 99: the options screen woke in the front end.
    std::function<void(gui::GuiRuntime& runtime, gui::Widget& screen)> port_settings_activate;
    // Host slot 100: a widget of the options screen that the screen does not
    // handle itself was activated; true when the hook handled it.
    std::function<bool(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* activated)>
        port_settings_input;
    // Host slot 284; null when the process has no port settings page.
    std::shared_ptr<gui::PortSettingsScreen> port_settings_page;
    bool lan_play = false;                                                            // slot 101
    std::function<std::vector<gui::OnlineServerProfile>()> online_servers;            // slots 102, 103
    std::function<bool(std::int32_t index)> select_online_server;                     // slot 104
    std::function<bool(std::int32_t index, const std::string&, const std::string&)> edit_online_server;  // 105
    bool has_port_menu = false;
    std::function<bool(const gui::GuiHost::LanHostRequest&)> lan_host;                // slot 198
    std::function<bool()> lan_hosting;                                                // 196
    std::function<bool()> lan_retained;                                               // 197
    std::function<void(bool)> lan_browse;                                             // 199
    std::function<std::vector<gui::GuiHost::LanGame>()> lan_games;                    // 200
    std::function<bool(std::uint64_t)> lan_join;                                      // 201
    std::function<gui::GuiHost::LanJoin()> lan_join_state;                            // 202
    std::function<void()> lan_close_join;                                             // 203
    std::function<std::optional<std::string>()> lan_refusal;                          // 204
    std::function<void()> lan_poll;                                                   // 205
    std::function<std::int64_t()> lan_clock;                                          // 206
    // The online lobby the online screens' slots go to (106 to 192, 314 to
    // 316) and its clock in milliseconds for a join's wait (160); without a
    // lobby those slots keep the GUI host's own answers.
    std::shared_ptr<FrontendLobby> lobby;
    std::function<std::uint64_t()> lobby_clock_ms;
    // For a run that builds its lobby only once the player chooses online
    // play: fills `lobby` and its members above, called once, the first
    // time a lobby slot is reached in online (not LAN) mode. Offline play
    // never builds one.
    std::function<void(FrontendServices&)> open_lobby;
};

// The lookup's text for key; empty when there is no lookup or it has none.
std::string frontend_text(const TextLookup& lookup, const std::string& key);

}  // namespace tovik
