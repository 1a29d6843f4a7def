/*
 * Holds a displayed frame's stages as compile-time rows, and turns a stage's name into its
 * position among them. A row's place in the array is its place in the frame, so moving a row
 * changes when that stage runs, while its number and texts only describe it. The rows stand in
 * four unbroken runs, one for each phase, and the row count is taken from the array itself, so a
 * new row needs no size to be updated. A stage is known to other code by its name, which the
 * lookup at the end compares with each row in turn and answers with an index or none. Nothing here
 * changes at run time, so there is no state to set up or guard.
 */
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

// The phases in the order a frame meets them. With three step passes a frame goes through the head
// once, the step rows and then the after_step rows three times, and the tail once; with no pass it
// goes from the head straight to the tail. The after_step phase is not the stage of the same name:
// the row named "after_step" belongs to the step phase and stands right behind "world_step", while
// the phase covers the last rows of a pass, from "vision_state" to "trace_write".
enum class FramePhase { head, step, after_step, tail };

// An aggregate filled by position, so the member order here must match the rows below. Two text
// members stand side by side at each end, and the compiler accepts them swapped: a number and name
// exchanged would still build, but the lookup would then miss the stage. The texts are views that
// own nothing; the rows give them string literals, which live as long as the program, and a row
// built from a temporary string would be left dangling.
struct FrameOrderEntry {
    // Neither unique nor sorted, so it can serve neither as a key nor as a sort order: "S8" stands
    // on three rows, "S12" comes after several "S15" rows, and some rows carry a range such as
    // "T2-T8". Sorting by it would, for one, put the mouse look behind the menus that are meant to
    // read its result.
    std::string_view id;    // the stage's number in the frame's structure
    // The key of the row, which must stay unique: the lookup stops at the first match, so a second
    // row of the same name could never be found by it. A rename here has to be made wherever the
    // name is used as well, since the compiler does not tie the two together.
    std::string_view name;  // what installers register it by
    // Stated for each row because the number does not give it: "lan_frame" is numbered H8 yet runs
    // in the step phase, and S16 rows are found in both step and after_step. A row's phase should
    // agree with the run of rows it stands in.
    FramePhase phase;
    // The lookup does not look at this flag: "god" is built in and still yields its index, 9, so
    // code that installs a stage has to read the flag of the row it found. All the head rows are
    // built in, which leaves a level places in the step, after_step and tail phases.
    bool built_in;  // run by the loop itself; a level cannot install it
    // Descriptive text that takes no part in the order or the lookup, so it can be reworded
    // without changing how a frame runs.
    std::string_view what;  // what it does, for the wiring listing
    // The constraint to check before moving a row. Some reasons lean on another row's, as
    // "coop_menus" does on "mouse_look" and "port_menu" on "loadout_pad", so a move may call for
    // changes to the neighbours' texts too; no check compares these words with the actual order.
    std::string_view why;   // why it stands where it does in the order
};

// One row a stage, with why it stands there, so that the order reads down
// the page. A row whose number stands out of turn says why.
// clang-format off
inline constexpr std::array level_frame_order{
    // The frame head.
    FrameOrderEntry{"H1-H2", "window_input", FramePhase::head, true, "the game window's input events and keys",
        "first: every later stage reads the keys and quit the window queued since the last frame"},
    FrameOrderEntry{"H3-H6", "test_hooks_and_close", FramePhase::head, true, "the window and level-end test hooks and the window's close",
        "after the input, so a test key or close joins what the frame read, and before the running check that acts on it"},
    FrameOrderEntry{"H7", "running_check", FramePhase::head, true, "the loop's end before anything of the frame runs",
        "ahead of the application pause (H6): a quit, Escape or close read above ends the loop without waiting out a pause"},
    FrameOrderEntry{"H6", "application_pause", FramePhase::head, true, "the application pause the window thread holds",
        "after the running check; a close while the window thread holds the pause still ends the loop at once"},
    FrameOrderEntry{"H9", "window_state", FramePhase::head, true, "the window's minimised state and focus",
        "after the pause, so the size, focus and refresh are the ones the frame will run and draw with"},
    FrameOrderEntry{"H10", "pads", FramePhase::head, true, "the frame's pads, keyboard and controller in use",
        "after the window state, whose focus decides whether the keyboard plays"},
    FrameOrderEntry{"H11", "mouse_capture", FramePhase::head, true, "the mouse motion and the frame's step count",
        "last of the head: the motion it takes is shared among the step passes it counts"},
    // A step pass.
    FrameOrderEntry{"S1", "step_dt", FramePhase::step, true, "the step's dt",
        "first of a pass: every stage of the pass steps with this dt"},
    FrameOrderEntry{"S2", "script_clock", FramePhase::step, false, "the mission script clock and its events",
        "right after the dt, so the scripts' clock follows the play clock in held passes too, before anything reads the scripts' state"},
    FrameOrderEntry{"S2", "god", FramePhase::step, true, "the --god invulnerability",
        "after the script clock, whose events may reach the player it makes invulnerable"},
    FrameOrderEntry{"S3", "input_script", FramePhase::step, true, "the input script's commands and values",
        "before the pilot and the merge, which add the live controls to the script's values"},
    FrameOrderEntry{"S4", "pilot", FramePhase::step, true, "the pilot's commands",
        "after the input script, whose prefix it follows; before the merge that adds the keys and pads"},
    FrameOrderEntry{"S4", "control_merge", FramePhase::step, true, "the control merge of keys, pads and the recorder",
        "after the scripted and piloted values, so the keys, pads and the recorder see the pass's whole controls"},
    FrameOrderEntry{"S8", "mouse_look", FramePhase::step, true, "the mouse look of the step",
        "ahead of its turn (S8), beside the merge: the mouse's share goes into the look stick before the menus and the GUI's hold read the pass's controls, and a held pass spends its share there, so no motion made under a menu turns the player after it"},
    FrameOrderEntry{"S5", "coop_menus", FramePhase::step, false, "the co-op partners' command menu and sections, or a LAN game's quick chat",
        "after the merge and the mouse look, whose controls its menus read (mouse_look says why that row stands ahead of it); before the GUI stages that may hold the world"},
    FrameOrderEntry{"S7", "loadout_pad", FramePhase::step, false, "the loadout screen's pad input",
        "ahead of the port menu (S6): the loadout screen takes the pass's controls as its pad even in the passes the port menu holds, and holds the world itself after it"},
    FrameOrderEntry{"S6", "port_menu", FramePhase::step, false, "the port menu and the pausing menus' hold of the world",
        "after the loadout screen's pad (see there); a pausing menu that holds the world ends the pass before the loadout's hold and the world step"},
    FrameOrderEntry{"S7", "loadout", FramePhase::step, false, "the loadout screen's hold of the world and its done path",
        "after the port menu, which may hold the world first; its done path replaces the world step of the pass in which it was accepted"},
    FrameOrderEntry{"S8", "input_record", FramePhase::step, true, "the player's input record",
        "after every stage that may hold the world, so a held pass builds no player record"},
    FrameOrderEntry{"S8", "level_end_fade", FramePhase::step, false, "the level-end fade of the step",
        "after the input record, whose frame the fade's controls cover"},
    FrameOrderEntry{"S9", "test_entries", FramePhase::step, true, "the step's test entries",
        "after the player's record and before the world step, so a test entry's calls run in the step they are made for"},
    FrameOrderEntry{"H8", "lan_frame", FramePhase::step, false, "the LAN game's frame",
        "once a pass just before the world step (not at the head): what the network brought, arrived humans and their records, meets the step that moves them, and a pass the GUI holds still runs it after the hold, so the network goes on under a menu and in the lobby"},
    FrameOrderEntry{"H8", "lan_global_timer", FramePhase::step, false, "the host's global timer, shared with the humans the LAN frame brought",
        "after the LAN frame, which brings the humans that arrived, so the host's global timer reaches their clients too"},
    FrameOrderEntry{"H8", "lan_agent_stats", FramePhase::step, false, "the agent records and statistics the LAN frame's players are sent",
        "after the LAN frame, whose players the statistics and agent records are sent to"},
    FrameOrderEntry{"S10", "world_step", FramePhase::step, true, "the world step",
        "after every input and network stage of the pass: the step takes what they left"},
    FrameOrderEntry{"S11", "after_step", FramePhase::step, true, "the sense events, pad requests and the start-menu toggle after the step",
        "first after the world step: it reads the step's frame records before anything else changes the actors"},
    FrameOrderEntry{"S11", "spawned_npc_flush", FramePhase::step, false, "the flush of spawned NPCs that left the traversal",
        "after the sense events, so an NPC that left the traversal is flushed after its last step's records"},
    FrameOrderEntry{"S11", "body_requests", FramePhase::step, false, "the step's deferred body switches",
        "after the flush, so no deferred body switch dresses a figure the step released"},
    FrameOrderEntry{"S11", "team_relations", FramePhase::step, true, "the report of the scripts' team relations",
        "after the step's own changes, so the report shows the relations the step ended with"},
    FrameOrderEntry{"S11", "coop_shots", FramePhase::step, false, "the partners' read of the step's shots",
        "before the combat frame's close, while the step's shots are still the combat's"},
    FrameOrderEntry{"S11", "tanks", FramePhase::step, false, "the mission's script tanks and their reports",
        "after the world step and before the combat frame's close, so the tanks' shots are part of the step's combat"},
    FrameOrderEntry{"S11", "combat_end", FramePhase::step, false, "the combat frame's close, the hands' tracking and the ejected shells' flight",
        "after every stage that adds to the step's combat; it closes the combat frame"},
    FrameOrderEntry{"S11", "coop_signals", FramePhase::step, false, "the partners' combat signals",
        "after the combat frame's close, whose signals the partners read"},
    FrameOrderEntry{"S13", "stealth", FramePhase::step, false, "the stealth pass",
        "after the step's combat is closed, so the stealth pass sees where the step left the actors"},
    FrameOrderEntry{"S13", "script_report", FramePhase::step, false, "the mission scripts' step report",
        "after the step's combat and stealth, so the scripts' report covers the whole step"},
    FrameOrderEntry{"S14", "camera", FramePhase::step, false, "the player camera step",
        "after everything that moves the player, whom the camera follows"},
    FrameOrderEntry{"S14", "vision_lights", FramePhase::step, false, "the goggle mode's held lights around the player",
        "after the camera, so the goggle mode's lights are held where the player now stands, before the lighting step"},
    FrameOrderEntry{"S14", "lighting", FramePhase::step, false, "the lighting step",
        "after the camera and the held lights, which the lighting step lights the level with"},
    FrameOrderEntry{"S14", "stealth_light", FramePhase::step, false, "the stealth light table of the step",
        "after the lighting step, whose light table it reads"},
    FrameOrderEntry{"S14", "vision_light_state", FramePhase::step, false, "the held lights given back, their state kept for the draw",
        "after the stealth light table, so the held lights go back once the step's lighting is done, their state kept for the draw"},
    FrameOrderEntry{"S15", "trace_record", FramePhase::step, true, "the step's trace record",
        "after the camera and lighting, so the step's record holds where they ended"},
    FrameOrderEntry{"S15", "level_end", FramePhase::step, false, "the level-end check",
        "after the step's record, so the ending step is traced too"},
    FrameOrderEntry{"S15", "zone_presence", FramePhase::step, false, "the zone presence",
        "after the level-end check (a level that ends steps no zones), before the HUD that shows the zones' objects"},
    FrameOrderEntry{"S15", "colour_patches", FramePhase::step, false, "the colour patch walks the step's light switches queued",
        "after the zone presence and the step's hotboxes, whose light switches queue the walks, before the draw that shows the models they colour"},
    FrameOrderEntry{"S12", "water", FramePhase::step, false, "the water effects of the step",
        "out of turn (S12) after the zone presence, where the loop has always run it: the level runs' water lines follow the zone lines in their reports"},
    FrameOrderEntry{"S15", "hud", FramePhase::step, false, "the HUD step",
        "after the zones, water and camera of the step, whose objects and view the HUD shows"},
    FrameOrderEntry{"S16", "material_animations", FramePhase::step, false, "the level's scrolling and frame-stepping materials",
        "at the step's end with the game clocks, so the materials advance once a step"},
    FrameOrderEntry{"S16", "sky_drift", FramePhase::step, false, "the drawn sky's drifting layers",
        "with the materials, so the sky's layers drift once a step"},
    FrameOrderEntry{"S16", "step_counters", FramePhase::step, true, "the frame counters and the frame limit",
        "last of a pass: the frame counters advance and the frame limit is checked once the pass is done"},
    // After each step pass, told whether it was the frame's last.
    FrameOrderEntry{"S16", "vision_state", FramePhase::after_step, false, "the vision modes' switch, flair and noise clock",
        "after each pass, told whether it was the frame's last, so the vision modes' clock runs with the steps"},
    FrameOrderEntry{"S16", "pad_vibration", FramePhase::after_step, false, "the pad vibration's clock",
        "after the vision modes, on the same per-pass clock"},
    FrameOrderEntry{"S15", "trace_write", FramePhase::after_step, true, "the step's trace record's write",
        "after the step's end stages (S16), so the written record holds what the whole pass did"},
    // The frame tail.
    FrameOrderEntry{"T", "simulation_time", FramePhase::tail, true, "the frame's simulation time",
        "first of the tail: the frame's simulation time ends where the passes do"},
    FrameOrderEntry{"T", "frame_sound", FramePhase::tail, false, "the frame's sound",
        "after the passes, so the sound frame mixes what every step asked for"},
    FrameOrderEntry{"T2-T8", "gui_frame", FramePhase::tail, false, "the in-level GUI's frame",
        "after the sound and before the draw, so the draw shows the GUI's frame"},
    FrameOrderEntry{"T1-T10", "draw", FramePhase::tail, false, "the frame's draw",
        "after the GUI's frame, which its overlay draws (the GUI part of T2-T8 runs first)"},
    FrameOrderEntry{"T10", "render_thread_end", FramePhase::tail, true, "the render thread's end of frame",
        "last: the frame's command lists go to the render thread when everything is drawn"},
};
// clang-format on

inline constexpr std::size_t kFrameOrderSize = level_frame_order.size();

// Where `name` stands in the frame order; none when it has no place there.
constexpr std::optional<std::size_t> frame_order_index(std::string_view name) {
    // A plain scan from the frame's first stage, short enough at 57 rows to need no index beside
    // it. It can also run at compile time, so a fixed name can be checked in a constant
    // expression.
    for (std::size_t i = 0; i < level_frame_order.size(); ++i) {
        // Compares the whole text, case included, so a shared beginning is no match: "loadout"
        // passes over "loadout_pad" at 15 and is found at 17. The index counts through the entire
        // list and does not start again at each phase: "step_dt", the first step row, is 7.
        if (level_frame_order[i].name == name) return i;
    }
    // Reached for an empty or misspelled name, and for a stage number given in place of a name:
    // "S10" yields none where "world_step" yields 24. Callers should test whether a value is
    // present, not whether it is nonzero, because 0 is the valid position of "window_input".
    return std::nullopt;
}

}  // namespace tovik::play
