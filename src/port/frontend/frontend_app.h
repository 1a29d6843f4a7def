#pragma once
// The front end as the main program sees it: the options the main program
// decided before the front end starts, the application that lives for the
// run, and what one pass of the front end returns.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "port_settings.h"
#include "volume_state.h"

namespace tovik {

namespace lan {
class LanNetCore;
}

struct DiscImage;
struct Texture;
class HostWindow;
class ControllerDevice;
class ControllerTracker;
class SimulatedPads;
class PortSettingsStore;
class PortSettingsPage;
struct KeyBindingSet;

// Front-end frame numbers; a test tied to frame N acts in the loop iteration
// in which the session's frame counter plus one equals N.
using FrontendFrames = std::set<std::uint64_t>;

// Copied once into the application and never changed afterwards. Pointers are
// borrowed: the main program keeps what they point to alive for the run.
struct FrontendOptions {
    std::filesystem::path iso;
    std::filesystem::path card_folder = "local/frontend_card";
    std::filesystem::path card_image;
    std::filesystem::path script;
    std::filesystem::path capture_folder;
    FrontendFrames capture_frames;
    bool hidden = false;
    bool audio = true;
    std::string audio_device_test;
    bool memory_report = false;
    // The level the first pass hands off at once, without the title and the
    // command centre; after its end the front end starts at its title.
    std::optional<std::string> start_level;
    std::filesystem::path audio_wav;
    bool unlock_all_levels = false;
    bool unlock_all = false;
    std::string card_simulation;
    std::filesystem::path settings_path;
    HostWindow* window = nullptr;
    bool vsync = true;
    bool frame_pacing = true;
    bool frame_cadence = true;
    std::filesystem::path frame_times;
    FrontendFrames device_lost_frames;
    FrontendFrames device_lost_sweep_frames;
    FrontendFrames window_capture_frames;
    double profile_ms = 0.0;
    std::int64_t minimize_frame = -1;
    std::int64_t minimize_frames = 0;
    std::int64_t close_frame = -1;
    std::string crash_kind;
    std::int64_t crash_frame = -1;
    std::int64_t focus_loss_frame = -1;
    std::int64_t focus_loss_frames = 0;
    std::vector<std::uint64_t> alt_enter_frames;
    ControllerDevice* controller_device = nullptr;
    ControllerTracker* active_controller = nullptr;
    const KeyBindingSet* bindings = nullptr;
    std::string test_pads;
    SimulatedPads* simulated_pads = nullptr;
    std::string test_pad_devices;
    std::shared_ptr<PortSettingsStore> settings_store;
    PortSettingsPage* port_settings_page = nullptr;
    bool frame_overlay = false;
    std::optional<std::uint8_t> overlay_key = std::uint8_t{0x72};  // F3
    FrontendFrames overlay_key_frames;
    FrontendFrames port_menu_frames;
    bool lan_play = false;
    bool lan_loopback = false;
    std::optional<std::uint32_t> loopback_peer_mission;
    std::optional<std::string> online_server;
    std::optional<std::string> online_game_password;
    std::optional<std::string> online_relay;
    std::optional<std::uint16_t> online_game_port;
    std::optional<bool> online_upnp;
    std::optional<std::string> portmap_test;
    std::optional<std::uint32_t> lan_address;
    std::optional<std::uint16_t> lan_game_port;
    std::optional<std::uint16_t> lan_discovery_port;
    std::optional<std::uint64_t> lan_session;
    std::int64_t lan_clock_offset_ms = 0;
    std::optional<std::string> lan_impair;
    std::optional<std::string> lan_mod_policy;
};

struct FrontendResult {
    std::optional<std::string> level;  // the level to load; none when the pass ended without one
    bool window_closed = false;
    std::uint64_t frames = 0;
    std::vector<std::string> captures;  // every capture written since the front end started
};

class FrontendSession;

// Built once per run on the opened disc image; each run() is one pass of the
// front-end loop, which ends at a level hand-off, a closed window or the end
// of the script. The session, its agent and card, the sound and the disc
// services persist from pass to pass.
class FrontendApp {
public:
    FrontendApp(DiscImage& disc, const FrontendOptions& options);
    ~FrontendApp();
    FrontendApp(const FrontendApp&) = delete;
    FrontendApp& operator=(const FrontendApp&) = delete;

    FrontendResult run();
    // Gives the session back after a level end (its state and the previous
    // state) and runs a pass. `retain` keeps a torn-down network level for
    // the next network mission; a front end without one refuses it.
    FrontendResult resume_after_level(std::uint8_t state, std::uint8_t previous, bool retain);
    // Destroys the network level's core, then ends the game session that
    // carried it; without a core only a retention is forgotten.
    void release_network_level();
    // At a network level's end: the player's side leaves the game session
    // (once per level), which makes the level impossible to retain.
    void leave_network_game_session(std::span<const std::uint8_t> statistics, bool completed);
    // The network level's core; none outside a network level.
    lan::LanNetCore* network_core();
    // Console 002ca640 (the lobby's destroy) while a network level runs,
    // when the level's core lost its lobby: a bound lobby session is reset,
    // the online game left first.
    void lobby_destroy_in_level(std::int32_t value);
    // Once a frame of an online game's level: the reports of the game in
    // progress to the lobby, and the lobby's connection notices since the
    // last call; none outside an online game.
    std::vector<std::string> send_lobby_reports();
    // The platform tag shown beside a player's name in an online game whose
    // lobby shows platforms; none otherwise.
    std::optional<std::string> player_platform_badge(const std::string& name);
    // The front end's decoded pictures by texture slot, with which the
    // level's debrief pages draw the pictures they load.
    const std::map<std::int32_t, Texture>& decoded_pictures();
    // The sound library's volumes (group masters, ducking, the play mode)
    // of the front end's sound host: read for a level's host at its start,
    // and taken back from the level's host at its end.
    snd743::VolumeState level_sound_state() const;
    void adopt_level_sound_state(const snd743::VolumeState& state);
    // A network level's core, a LAN session or the online lobby exists.
    bool network_session_open() const;
    // This run opened a network game: a network level's core, a LAN session
    // hosted or joined, or the online lobby host.
    bool opened_network_session() const;
    // The settings as the Port Settings rows read them, the settings file
    // they come from ("memory (no settings file)" without one), and the
    // vsync switch the Port Settings page may have turned.
    PortSettings current_port_settings();
    std::string settings_source();
    bool vsync() const;
    // The session the passes run; the level-end resume works on it.
    FrontendSession& session();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// One pass in a front end built for it; the front end is gone afterwards,
// also when the pass fails.
FrontendResult run_frontend_once(DiscImage& disc, const FrontendOptions& options);

// "private P KB, handles H" of the process, or "memory unavailable": on
// Windows its extended memory counters and handle count, on Linux the
// anonymous resident memory of /proc/self/status and the open descriptors.
std::string memory_summary();

// The short name of a front-end screen type (its low byte); "SCREEN" for the
// types without one.
const char* screen_type_name(std::uint32_t type);

}  // namespace tovik
