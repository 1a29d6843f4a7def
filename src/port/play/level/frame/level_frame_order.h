#pragma once
// The order of a displayed frame's stages, in one list: the frame head, the
// step pass (run once per world step), what follows each pass, and the frame
// tail. Every stage a level installs takes its place here by name; the loop
// walks this list and nothing else decides the order.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tovik::play {

enum class FramePhase { head, step, after_step, tail };

struct FrameOrderEntry {
    std::string_view id;    // the stage's number in the frame's structure
    std::string_view name;  // what installers register it by
    FramePhase phase;
    bool built_in;  // run by the loop itself; a level cannot install it
    std::string_view what;  // what it does, for the wiring listing
};

// One line a stage, so that the order reads down the page.
// clang-format off
inline constexpr std::array level_frame_order{
    // The frame head.
    FrameOrderEntry{"H1-H2", "window_input", FramePhase::head, true, "the game window's input events and keys"},
    FrameOrderEntry{"H3-H6", "test_hooks_and_close", FramePhase::head, true, "the window and level-end test hooks and the window's close"},
    FrameOrderEntry{"H7", "running_check", FramePhase::head, true, "the loop's end before anything of the frame runs"},
    FrameOrderEntry{"H6", "application_pause", FramePhase::head, true, "the application pause the window thread holds"},
    FrameOrderEntry{"H9", "window_state", FramePhase::head, true, "the window's minimised state and focus"},
    FrameOrderEntry{"H10", "pads", FramePhase::head, true, "the frame's pads, keyboard and controller in use"},
    FrameOrderEntry{"H11", "mouse_capture", FramePhase::head, true, "the mouse motion and the frame's step count"},
    // A step pass.
    FrameOrderEntry{"S1", "step_dt", FramePhase::step, true, "the step's dt"},
    FrameOrderEntry{"S2", "script_clock", FramePhase::step, false, "the mission script clock and its events"},
    FrameOrderEntry{"S2", "god", FramePhase::step, true, "the --god invulnerability"},
    FrameOrderEntry{"S3", "input_script", FramePhase::step, true, "the input script's commands and values"},
    FrameOrderEntry{"S4", "pilot", FramePhase::step, true, "the pilot's commands"},
    FrameOrderEntry{"S4", "control_merge", FramePhase::step, true, "the control merge of keys, pads and the recorder"},
    FrameOrderEntry{"S8", "mouse_look", FramePhase::step, true, "the mouse look of the step"},
    FrameOrderEntry{"S5", "coop_menus", FramePhase::step, false, "the co-op partners' command menu and sections, or a LAN game's quick chat"},
    FrameOrderEntry{"S7", "loadout_pad", FramePhase::step, false, "the loadout screen's pad input"},
    FrameOrderEntry{"S6", "port_menu", FramePhase::step, false, "the port menu and the pausing menus' hold of the world"},
    FrameOrderEntry{"S7", "loadout", FramePhase::step, false, "the loadout screen's hold of the world and its done path"},
    FrameOrderEntry{"S8", "input_record", FramePhase::step, true, "the player's input record"},
    FrameOrderEntry{"S8", "level_end_fade", FramePhase::step, false, "the level-end fade of the step"},
    FrameOrderEntry{"S9", "test_entries", FramePhase::step, true, "the step's test entries"},
    FrameOrderEntry{"H8", "lan_frame", FramePhase::step, false, "the LAN game's frame"},
    FrameOrderEntry{"H8", "lan_global_timer", FramePhase::step, false, "the host's global timer, shared with the humans the LAN frame brought"},
    FrameOrderEntry{"H8", "lan_agent_stats", FramePhase::step, false, "the agent records and statistics the LAN frame's players are sent"},
    FrameOrderEntry{"S10", "world_step", FramePhase::step, true, "the world step"},
    FrameOrderEntry{"S11", "after_step", FramePhase::step, true, "the sense events, pad requests and the start-menu toggle after the step"},
    FrameOrderEntry{"S11", "spawned_npc_flush", FramePhase::step, false, "the flush of spawned NPCs that left the traversal"},
    FrameOrderEntry{"S11", "body_requests", FramePhase::step, false, "the step's deferred body switches"},
    FrameOrderEntry{"S11", "team_relations", FramePhase::step, true, "the report of the scripts' team relations"},
    FrameOrderEntry{"S11", "coop_shots", FramePhase::step, false, "the partners' read of the step's shots"},
    FrameOrderEntry{"S11", "tanks", FramePhase::step, false, "the mission's script tanks and their reports"},
    FrameOrderEntry{"S11", "combat_end", FramePhase::step, false, "the combat frame's close, the hands' tracking and the ejected shells' flight"},
    FrameOrderEntry{"S11", "coop_signals", FramePhase::step, false, "the partners' combat signals"},
    FrameOrderEntry{"S13", "stealth", FramePhase::step, false, "the stealth pass"},
    FrameOrderEntry{"S13", "script_report", FramePhase::step, false, "the mission scripts' step report"},
    FrameOrderEntry{"S14", "camera", FramePhase::step, false, "the player camera step"},
    FrameOrderEntry{"S14", "vision_lights", FramePhase::step, false, "the goggle mode's held lights around the player"},
    FrameOrderEntry{"S14", "lighting", FramePhase::step, false, "the lighting step"},
    FrameOrderEntry{"S14", "stealth_light", FramePhase::step, false, "the stealth light table of the step"},
    FrameOrderEntry{"S14", "vision_light_state", FramePhase::step, false, "the held lights given back, their state kept for the draw"},
    FrameOrderEntry{"S15", "trace_record", FramePhase::step, true, "the step's trace record"},
    FrameOrderEntry{"S15", "level_end", FramePhase::step, false, "the level-end check"},
    FrameOrderEntry{"S15", "zone_presence", FramePhase::step, false, "the zone presence"},
    FrameOrderEntry{"S12", "water", FramePhase::step, false, "the water effects of the step"},
    FrameOrderEntry{"S15", "hud", FramePhase::step, false, "the HUD step"},
    FrameOrderEntry{"S16", "material_animations", FramePhase::step, false, "the level's scrolling and frame-stepping materials"},
    FrameOrderEntry{"S16", "step_counters", FramePhase::step, true, "the frame counters and the frame limit"},
    // After each step pass, told whether it was the frame's last.
    FrameOrderEntry{"S16", "vision_state", FramePhase::after_step, false, "the vision modes' switch, flair and noise clock"},
    FrameOrderEntry{"S16", "pad_vibration", FramePhase::after_step, false, "the pad vibration's clock"},
    FrameOrderEntry{"S15", "trace_write", FramePhase::after_step, true, "the step's trace record's write"},
    // The frame tail.
    FrameOrderEntry{"T", "simulation_time", FramePhase::tail, true, "the frame's simulation time"},
    FrameOrderEntry{"T", "frame_sound", FramePhase::tail, false, "the frame's sound"},
    FrameOrderEntry{"T2-T8", "gui_frame", FramePhase::tail, false, "the in-level GUI's frame"},
    FrameOrderEntry{"T1-T10", "draw", FramePhase::tail, false, "the frame's draw"},
    FrameOrderEntry{"T10", "render_thread_end", FramePhase::tail, true, "the render thread's end of frame"},
};
// clang-format on

inline constexpr std::size_t kFrameOrderSize = level_frame_order.size();

// Where `name` stands in the frame order; none when it has no place there.
constexpr std::optional<std::size_t> frame_order_index(std::string_view name) {
    for (std::size_t i = 0; i < level_frame_order.size(); ++i) {
        if (level_frame_order[i].name == name) return i;
    }
    return std::nullopt;
}

}  // namespace tovik::play
