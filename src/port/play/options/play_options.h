#pragma once
// PlayOptions: one field per option of the play session's command line,
// named after the option (dashes dropped, hyphens as underscores). The
// parsers fill it once per session; every later phase reads it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "partner_loadout_mode.h"
#include "play_value_parsers.h"

namespace tovik::play {

// One entry of the player's part list: a member of "MANSKM.HOG" (--part) or
// of "MORPH.HOG" (--morph-part).
struct PlayPart {
    std::string archive;
    std::string member;
    friend bool operator==(const PlayPart&, const PlayPart&) = default;
};

enum class ModsLod { kAuto, kOff };

// One memory-card command, run before anything else of the session.
enum class CardCommandKind { kExport = 0, kImport = 1, kRestore = 2 };
struct CardCommand {
    CardCommandKind kind = CardCommandKind::kExport;
    std::wstring path;
    friend bool operator==(const CardCommand&, const CardCommand&) = default;
};

// A harness AddPDAQuip call at a frame.
struct PdaQuip {
    std::uint32_t frame = 0;
    std::string name;
    std::string text;
    friend bool operator==(const PdaQuip&, const PdaQuip&) = default;
};

// A harness MoveToNode call before a frame's world step; `teleport` for
// --teleport-to-node.
struct NodeMove {
    std::uint32_t frame = 0;
    std::uint32_t actor = 0;
    std::uint32_t node = 0;
    bool teleport = false;
    friend bool operator==(const NodeMove&, const NodeMove&) = default;
};

// A harness call at a frame: ResetNpc on an actor, a mission script
// function, or an NI event object's Play.
struct FrameActor {
    std::uint32_t frame = 0;
    std::uint32_t actor = 0;
    friend bool operator==(const FrameActor&, const FrameActor&) = default;
};
struct ScriptCall {
    std::string function;
    std::uint32_t frame = 0;
    friend bool operator==(const ScriptCall&, const ScriptCall&) = default;
};
struct NiPlay {
    std::uint32_t frame = 0;
    std::uint32_t event_object = 0;
    friend bool operator==(const NiPlay&, const NiPlay&) = default;
};

// A test that acts from a frame for a number of frames (--test-minimize,
// --test-focus-loss and their front-end and debrief forms).
struct FrameSpan {
    std::int64_t frame = 0;
    std::int64_t count = 0;
    friend bool operator==(const FrameSpan&, const FrameSpan&) = default;
};

// A forced failure for the crash reporter: its kind and frame.
struct CrashTest {
    std::string kind;
    std::int64_t frame = 0;
    friend bool operator==(const CrashTest&, const CrashTest&) = default;
};

// --pacing-probe: the rate in Hz and the frame count, as given.
struct PacingProbeRequest {
    double rate = 0.0;
    std::uint32_t frames = 0;
    friend bool operator==(const PacingProbeRequest&, const PacingProbeRequest&) = default;
};

// The LAN harnesses keyed to frames.
struct LevelEndTest {
    std::int64_t kind = 0;
    std::int64_t frame = 0;
    friend bool operator==(const LevelEndTest&, const LevelEndTest&) = default;
};
struct PersonalTimerTest {
    std::uint32_t frame = 0;
    float seconds = 0.0f;
    friend bool operator==(const PersonalTimerTest&, const PersonalTimerTest&) = default;
};
struct LanMusicTest {
    std::uint32_t play_frame = 0;
    std::uint32_t stop_frame = 0;
    std::string name;
    friend bool operator==(const LanMusicTest&, const LanMusicTest&) = default;
};
struct LanQuipTest {
    std::uint32_t frame = 0;
    std::string name;
    friend bool operator==(const LanQuipTest&, const LanQuipTest&) = default;
};

struct PlayOptions {
    // Level content, assets and mods.
    std::wstring iso;
    std::string mission = "TORONTO1";
    std::wstring graph;
    std::wstring female_graph;
    std::wstring tuning;
    std::string skeleton = "MALE.SKEL";
    std::string motion = "CoreMotions";
    std::vector<PlayPart> parts;
    // One entry per part up to the last --tex; empty where a part has none.
    std::vector<std::string> textures;
    std::string hard_mesh;
    std::wstring navigation_tuning;
    std::wstring port_settings;
    bool objects = false;
    bool textured = false;
    bool first_pass = false;
    bool draw_lod0 = false;
    bool no_coronas = false;
    bool shadows = true;
    bool fog = true;
    bool no_heat_haze = false;
    bool shadow_debug = false;
    std::optional<std::array<float, 4>> start;
    std::optional<std::int32_t> npc_serial;
    std::wstring mods;
    bool no_mods = false;
    bool mods_cpu_skinning = false;
    ModsLod mods_lod = ModsLod::kAuto;
    std::optional<std::uint32_t> mods_texture_cap;

    // Game services, cheats and harness calls.
    bool mission_scripts = false;
    bool script_start_calls = false;
    bool native_flow = false;
    bool activate_all = false;
    bool combat = false;
    bool npc_perception = false;
    bool weapon_models = false;
    // The loadout text as given ("default" or name=value entries), read by
    // the combat session's loadout parser.
    std::optional<std::string> loadout;
    bool loadout_screen = false;
    bool no_loadout_screen = false;
    bool loadout_all_records = false;
    bool gui_overlay = false;
    bool no_cheat_menu = false;
    std::optional<bool> pause_menu_extras;
    bool unlock_all = false;
    bool unlock_all_levels = false;
    std::optional<float> options_gamma;
    std::optional<std::uint32_t> god;
    std::optional<std::int32_t> goggles_item;
    // Frames with the flashlight button held (--flashlight-tap and -hold).
    std::set<std::uint32_t> flashlight_frames;
    std::optional<std::int32_t> waypoint;
    std::optional<std::uint32_t> map_marker;
    std::vector<PdaQuip> pda_quips;
    std::vector<NodeMove> node_moves;
    std::vector<FrameActor> reset_npc;
    std::vector<ScriptCall> debug_script_calls;
    std::set<std::uint32_t> debug_objective_state;
    std::vector<NiPlay> debug_ni_play;
    bool freed_ai_resend_skip = false;

    // Scripted runs, step size, captures, reports and dumps.
    std::wstring script;
    std::uint32_t frames = 0;  // 0: no limit
    std::wstring frames_hold_file;
    std::wstring pilot;
    std::wstring record;
    std::set<std::uint32_t> capture;
    std::wstring output;
    bool hidden = false;
    std::uint32_t shadow_capture = 0;
    std::optional<float> dt;
    std::wstring dt_trace;
    std::int32_t max_steps = 4;
    bool measured_dt = false;
    bool script_live_clock = false;
    std::wstring profile;
    std::wstring frame_times;
    std::wstring collision_dump;
    bool hotbox_survey = false;
    float ledge_survey = 0.0f;  // 0: off
    bool hotbox_list = false;
    bool npc_trace = false;
    bool foot_trace = false;
    // Ids to dump; 0 (the word all) stands for every id of the level.
    std::set<std::uint32_t> node_dump;
    std::set<std::uint32_t> object_dump;
    std::wstring audio_wav;
    bool audio_out = false;
    bool particle_tail = false;

    // Front end, memory card, next level and debrief.
    bool frontend = false;
    bool frontend_only = false;
    bool frontend_hidden = false;
    bool frontend_memory = false;
    // --frontend-level: the front end hands this level off at once, as if
    // it had been chosen, and comes back after its end (the launcher's
    // --level).
    std::string frontend_level;
    std::wstring frontend_card = L"local/frontend_card";
    // The card simulation text as given, read by the memory card's parser.
    std::optional<std::string> frontend_card_sim;
    std::wstring memcard;
    std::wstring frontend_script;
    std::wstring frontend_capture;
    std::set<std::int64_t> frontend_capture_frame;
    std::set<std::int64_t> frontend_window_capture;
    std::int64_t loading_capture_frame = -1;
    std::wstring frontend_audio_wav;
    double frontend_profile = 0.0;
    std::uint32_t next_level_frames = 0;
    std::set<std::uint32_t> next_level_capture;
    std::wstring next_level_script;
    std::wstring next_level_pilot;
    std::wstring next_level_record;
    std::optional<std::uint32_t> next_level_god;
    std::set<std::uint32_t> debrief_capture;
    std::uint32_t debrief_advance = 120;
    std::optional<double> debrief_test_hz;
    std::optional<CardCommand> card_command;
    bool card_replace = false;

    // Display, presentation, pacing and threads. An optional value left
    // empty keeps the settings file's value, then the built-in default.
    bool fullscreen = false;
    std::optional<std::array<std::int32_t, 2>> window_size;
    std::optional<std::int32_t> aspect;  // a kAspect... value
    std::optional<std::int32_t> hud_margin;
    std::optional<bool> movie_fill;      // true: zoom
    std::optional<std::int32_t> movies;  // a kMovies... value
    std::optional<std::int32_t> fov;
    std::optional<float> render_scale;
    std::optional<bool> gameplay_fps;      // true: enhanced 60 Hz
    std::optional<bool> resolution;        // true: scaled to the window
    std::optional<std::uint8_t> renderer;  // 0 Direct3D 11, 1 Vulkan
    bool frame_overlay = false;
    std::optional<bool> vsync;
    std::optional<bool> frame_pacing;
    std::optional<bool> frame_cadence;
    std::optional<std::int32_t> swap_effect;  // 0 flip_discard, 1 flip_sequential, 2 discard
    std::uint32_t frame_latency = 0;          // 0: not given (1)
    bool waitable_swap = false;
    bool present_probe = false;
    std::optional<bool> render_thread;
    std::optional<std::int32_t> worker_threads;  // -1: automatic
    std::optional<bool> tesk_performance;
    // Process-wide switches, applied as soon as the command line is read.
    std::optional<bool> terrain_light_memo;
    std::optional<bool> deferred_skinning;
    std::optional<bool> merge_draws;
    std::optional<PacingProbeRequest> pacing_probe;
    double pacing_probe_work = 0.0;
    std::optional<double> pacing_refresh;

    // Window, device and input tests, and the crash reporter. Play frames
    // unless the name says front end, loading screen or debrief.
    std::set<std::uint32_t> test_device_lost;
    std::set<std::uint32_t> test_device_lost_mid;
    std::set<std::uint32_t> test_device_lost_sweep;
    std::int64_t test_device_lost_loading_sweep = -1;
    std::set<std::int64_t> frontend_test_device_lost;
    std::set<std::int64_t> frontend_test_device_lost_sweep;
    std::optional<FrameSpan> test_minimize;
    std::optional<FrameSpan> frontend_test_minimize;
    std::optional<FrameSpan> debrief_test_minimize;
    std::int64_t test_close = -1;
    std::int64_t frontend_test_close = -1;
    std::int64_t debrief_test_close = -1;
    std::set<std::uint32_t> debrief_test_decline;
    // --debrief-test-press: debrief frame -> the pad button pressed then.
    std::map<std::uint32_t, std::uint32_t> debrief_test_press;
    std::optional<FrameSpan> test_focus_loss;
    std::optional<FrameSpan> frontend_test_focus_loss;
    std::set<std::int64_t> test_alt_enter;
    std::set<std::int64_t> frontend_test_alt_enter;
    std::set<std::uint64_t> test_port_menu;
    std::set<std::int64_t> frontend_test_port_menu;
    std::multimap<std::uint64_t, std::uint8_t> test_window_key;
    std::set<std::uint64_t> test_overlay_key;
    std::set<std::int64_t> frontend_test_overlay_key;
    std::vector<std::uint8_t> port_settings_test_keys;
    // Event scripts kept as text; the start-up and the option checks read them.
    std::string test_pads;
    std::string frontend_test_pads;
    std::string test_pad_devices;
    std::string frontend_test_pad_devices;
    std::string test_mouse;
    std::string test_audio_device;
    std::optional<CrashTest> test_crash;
    std::optional<CrashTest> frontend_test_crash;
    std::wstring crash_dir;

    // Co-op partners and the played character.
    bool coop_partner = false;
    bool no_coop_partner = false;
    std::optional<std::uint32_t> coop_partners;
    std::vector<std::string> coop_roles;  // tasks, cover, hold or follow
    std::optional<bool> partner_stealth;  // not given: on
    std::optional<bool> partner_friendly_fire;
    std::optional<bool> partner_pickups;
    std::optional<PartnerLoadoutMode> partner_loadout;
    bool coop_first_hang_drop = false;
    bool coop_breadcrumbs = true;
    bool coop_link_overlay = true;
    std::optional<std::uint32_t> coop_partner_drop;
    bool no_coop_hud = false;
    std::optional<std::string> play_as;

    // LAN and online play, and the network test harnesses.
    bool lan_play = false;
    bool lan_loopback = false;
    std::optional<std::int32_t> lan_loopback_peer;
    std::optional<std::uint32_t> lan_address;  // host order
    // A run's own ports and session id (the tests'): no other game on the
    // machine answers its browser or is listed there.
    std::optional<std::uint16_t> lan_game_port;
    std::optional<std::uint16_t> lan_discovery_port;
    std::optional<std::uint64_t> lan_session;
    std::optional<std::int64_t> lan_clock_offset;
    std::optional<std::string> lan_impair;  // checked by the impairment parser
    std::optional<std::string> lan_mod_policy;
    bool lan_end_results = false;
    std::optional<std::string> online_server;
    std::optional<std::string> online_game_password;
    std::optional<std::string> online_relay;
    std::optional<std::int32_t> online_game_port;
    std::optional<bool> online_upnp;
    std::optional<std::string> online_portmap_test;
    std::optional<LevelEndTest> test_level_end;
    std::optional<std::uint32_t> test_lan_effects;
    bool test_lan_actor_effects = false;
    std::optional<PersonalTimerTest> test_lan_personal_timer;
    std::optional<LanMusicTest> test_lan_music;
    std::optional<LanQuipTest> test_lan_quip;
};

// The options that name what a level pass loads. Answers whether `argument`
// is one of them; when it is, its values are taken through the cursor and
// stored, or the option's message is raised.
bool parse_level_content_option(std::wstring_view argument, ArgumentCursor& cursor,
                                PlayOptions& options);

// The options that choose the game's services, the test cheats and loadouts
// and the harness calls at chosen frames; as parse_level_content_option.
bool parse_game_service_option(std::wstring_view argument, ArgumentCursor& cursor,
                               PlayOptions& options);

// The options of scripted runs, step size, captures, reports and dumps; as
// parse_level_content_option.
bool parse_run_option(std::wstring_view argument, ArgumentCursor& cursor, PlayOptions& options);

// The options of the front end, the memory card and its commands, the next
// level passes and the debrief; as parse_level_content_option.
bool parse_frontend_option(std::wstring_view argument, ArgumentCursor& cursor,
                           PlayOptions& options);

// The first helper parser of the loop: display, presentation, pacing and
// threads, the window, device and input tests, the crash reporter and the
// LAN harnesses; as parse_level_content_option.
bool parse_play_options(std::wstring_view argument, ArgumentCursor& cursor, PlayOptions& options);

// The second helper parser: co-op partners, the played character, LAN and
// online play; as parse_level_content_option.
bool parse_coop_lan_options(std::wstring_view argument, ArgumentCursor& cursor,
                            PlayOptions& options);

// --online-portmap-test, which the loop takes between the two helpers.
void parse_online_portmap_test(ArgumentCursor& cursor, PlayOptions& options);

}  // namespace tovik::play
