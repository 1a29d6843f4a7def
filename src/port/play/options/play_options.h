#pragma once
// PlayOptions: one field per option of the play session's command line,
// named after the option (dashes dropped, hyphens as underscores). The
// parsers fill it once per session; every later phase reads it.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

}  // namespace tovik::play
