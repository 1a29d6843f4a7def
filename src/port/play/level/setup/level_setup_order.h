/*
 * Fixes the build order of a level's objects as a constant table, and turns a step's name into its
 * row index. LevelSetupSteps keeps one slot a row under that same index: its add looks the name up
 * here, its walk goes from index 0 upwards and asks about each row's gate as it reaches it. Moving
 * a row therefore changes when its step runs, which pointers it finds filled, and when its objects
 * are released, since the pass tears them down in reverse. The array's size is deduced from the
 * rows, so a new row widens the slot table by itself.
 */
#pragma once
// The order of a level's setup, in one list: every object the level plays
// with is built at its row, under its row's gate, and lent what the rows
// above it built. Each room adds the steps it owns by name; the setup walks
// this list and nothing else decides the order. The numbers are the setup's
// own step numbers (a row whose number stands out of turn says why).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tovik::play {

// What a row needs to run; a closed gate skips the row.
enum class SetupGate {
    // Open under any options. An always row below the mission, such as mission_frame, also runs
    // when the mission rows were skipped, and then finds the MissionSetUp pointers they fill still
    // null. A new gate needs its own case in set_up_level's switch, which otherwise ends in false
    // and skips the row without an error.
    always,
    // Judged by whether LevelSetup's lan pointer is set at the moment the walk reaches the row.
    // That pointer starts null, so lan_session itself has to stand under always: under this gate
    // it would be skipped, and the LAN rows after it with it.
    lan,              // a LAN or online game (the LAN core is present)
    // Read from the options alone, so it answers the same for every row of one walk. With it
    // closed the walk goes from lan_session straight to the rows after the mission, unless a LAN
    // session opens lan_blasts first.
    mission_scripts,  // --mission-scripts
    // Needs both the option and a LAN session made by a row above. A network level without
    // --mission-scripts skips these rows but still runs the plain lan ones, such as lan_finish.
    mission_lan,      // --mission-scripts in a LAN game
    // Needs both options: --combat on its own leaves combat and host_objects closed. The other
    // mission rows do not look at --combat, so a step such as tanks can run with no combat session
    // and has to take a null combat pointer.
    combat,           // --mission-scripts with --combat
};

// One row of the order. Its texts are views, not copies, so they must point at storage that lives
// as long as the table, as the string literals below do. The fields are filled by position, and
// the four text fields share one type, so swapping two of them still compiles.
struct SetupOrderEntry {
    // Not a key. It is text because of numbers like "1-2", and rows share it: damage_rules and
    // coop are both "1", while "14" runs from mission_timers to environment_boxes with the
    // combat's "13" in between. Lookups go by name.
    std::string_view id;    // the setup's step number
    // Matched letter for letter by setup_order_index, and it must be unique. With two rows of one
    // name every lookup would stop at the first, the second row's slot could never be filled, and
    // check_complete would refuse the setup.
    std::string_view name;  // what the rooms add the step by
    // Decides only whether the step runs, not whether it must exist. A solo level still needs
    // lan_finish added, because check_complete looks at every slot before the walk asks about the
    // first gate.
    SetupGate gate;
    // Text for people; neither adding a step nor walking the order reads it, so a change here
    // cannot alter the setup.
    std::string_view what;  // what it builds, for the listing
    // Also text only. The part of the order that is enforced is the list of needs a room passes to
    // add, which throws when a needed row does not stand above. A dependency told only here is not
    // checked, so read it before moving a row.
    std::string_view why;   // why it stands where it does in the order
};

// One row a step, with why it stands there, so that the order reads down the
// page. A row whose number stands out of turn says why.
// clang-format off
inline constexpr std::array level_setup_order{
    // Before the mission: the damage rules, the LAN session's humans and NI receivers.
    SetupOrderEntry{"1", "damage_rules", SetupGate::always, "the actor world's damage rules and the LAN shared endings' check",
        "first: the damage rules hold from the first hit a later row can cause, and a refused shared-endings option stops the level before anything is built"},
    SetupOrderEntry{"1-2", "lan_session", SetupGate::always, "the LAN session of a network level: its remote humans, keys and receivers",
        "before the mission: the scripts, NPCs and receivers below reach the remote humans, keys and receivers it makes"},
    // Steps 4 to 15, behind --mission-scripts.
    SetupOrderEntry{"4", "mission_scripts", SetupGate::mission_scripts, "the script images, the script world, the lifts and the port's NPCs",
        "first behind the gate: every row of the mission reads the scripts, the script world and the port's NPCs it makes"},
    SetupOrderEntry{"5", "generators", SetupGate::mission_scripts, "the generator world and its step",
        "after the scripts, whose world the generators spawn into and whose generator list they read"},
    SetupOrderEntry{"5", "lan_mission_scripts", SetupGate::mission_lan, "the scripts and generators of a network game, and the pathed objects' bindings",
        "after the scripts and the generators, which it binds to the network"},
    SetupOrderEntry{"7", "particle_state", SetupGate::mission_scripts, "the level particle state, the effect table and the water and vision effects",
        "after the scripts, whose world its particle handlers and water and vision effects reach"},
    SetupOrderEntry{"8", "ni_event_world", SetupGate::mission_scripts, "the NI event world, its network receivers and the script objects' places",
        "after the particle state, which keeps the event world it makes and whose callbacks it fills"},
    SetupOrderEntry{"9", "hud", SetupGate::mission_scripts, "the HUD services, the GAMEGUI screens and the HUD object",
        "after the scripts, whose interface script it reports; before the sound layer, which lends the HUD its sounds"},
    SetupOrderEntry{"10", "sound_layer", SetupGate::mission_scripts, "the sound library host, the game sound manager and the sound objects",
        "after the HUD and the particle state: it gives the HUD its sounds and fills the particle state's sound manager"},
    SetupOrderEntry{"11", "hud_report", SetupGate::mission_scripts, "the HUD object report and its reticles",
        "after the sound layer, so the HUD's report and reticles follow the sound's lines as the level's start gives them"},
    SetupOrderEntry{"14", "mission_timers", SetupGate::mission_scripts, "the HUD timer host and value timers, made before the combat",
        "out of its turn (14), before the combat (13): the level's objects are released in the reverse of their making, so the timers the script host's timer calls reach are released after the combat session and its teardown, as the pass's release report gives it"},
    SetupOrderEntry{"13", "combat", SetupGate::combat, "the combat play session, its crates, its network links and the loadout",
        "after the HUD, the particle state and the generators, which the combat session links to"},
    SetupOrderEntry{"13", "lan_method_targets", SetupGate::mission_lan, "the event objects the network's method calls reach without the combat",
        "after the combat, whose absence it stands in for: without one the network's method calls reach the event objects here"},
    SetupOrderEntry{"14", "tanks", SetupGate::mission_scripts, "the mission's script tanks and their network bodies",
        "after the combat and the timers, whose session and deferred runs the tanks take"},
    SetupOrderEntry{"14", "lan_npc_hooks", SetupGate::mission_lan, "the network hooks of the NPCs, sound and objects, and the received SpecFx",
        "after the particle state, whose effect service and particles the received SpecFx effects start"},
    SetupOrderEntry{"14", "npc_reset", SetupGate::mission_scripts, "the rebuild of an authored NPC for ResetNpc",
        "after the combat, whose stealth pass a rebuilt NPC's light level is cleared in"},
    SetupOrderEntry{"14", "world_pump", SetupGate::mission_scripts, "the world pump, its router and the interact triggers",
        "after the HUD, the particle state, the sound layer and the combat, which its router and frame services link"},
    SetupOrderEntry{"14", "host_objects", SetupGate::combat, "the combat's host objects: placed objects, event objects, hotboxes and sound objects",
        "after the world pump, the sound layer and the event world, whose objects the combat's host objects resolve to"},
    SetupOrderEntry{"14", "world_effects", SetupGate::mission_scripts, "the scripts' smoke field, weather and broken panes",
        "after the world pump and the timers: the smoke field, weather and panes hang on the pump and run on the timers' deferred calls"},
    SetupOrderEntry{"14", "level_events", SetupGate::mission_scripts, "the network's level events, or the backpack takes of a solo level",
        "after the world pump and the broken panes, which the network's level events and the backpack takes reach"},
    SetupOrderEntry{"14", "mission_start", SetupGate::mission_scripts, "the zones' links, the mission's level start and the NPCs' world queries",
        "last of the mission: the zones link the sound, particles and combat above, and the scripts start on a world that has them all"},
    // After the mission.
    SetupOrderEntry{"14", "lan_blasts", SetupGate::lan, "the network's blasts and ignitions",
        "after the mission, whose combat blasts and throws the network's blasts and ignitions reach"},
    SetupOrderEntry{"14", "environment_boxes", SetupGate::always, "the type-5 boxes that switch the level's environment",
        "after the mission, whose scripts' zones the environment boxes switch with"},
    SetupOrderEntry{"16", "activate_all", SetupGate::always, "--activate-all",
        "after the mission, so every AI actor it made is activated too"},
    SetupOrderEntry{"1", "coop", SetupGate::always, "the co-op partners' level records, which need the mission's NPCs",
        "out of its turn (1), after the mission: the partners' records list the level's NPC figures, the port's NPCs the mission's scripts made among them"},
    SetupOrderEntry{"17", "player_model", SetupGate::always, "the player's motion set",
        "after the actors are settled, before the frame loop that steps the player's motion set"},
    // Step 18: the frame loop's records and what its stages reach.
    SetupOrderEntry{"18", "frame_loop", SetupGate::always, "the frame loop's records and the scripts' chooser watch",
        "first of the frame's rows: every row below adds to the loop's records"},
    SetupOrderEntry{"18", "mission_frame", SetupGate::always, "the frame stages of the mission's scripts, world pump, zones, partners and combat",
        "after the loop, into whose stages the mission's scripts, pump, zones, partners and combat go"},
    SetupOrderEntry{"18", "frame_stages", SetupGate::always, "the frame stages of the bodies, node moves, tanks, water, HUD and sound",
        "after the loop, whose stages it adds to; the body switches it makes are lent the combat above"},
    SetupOrderEntry{"18", "frame_records", SetupGate::always, "the loop's input records, the game window and the scripted run",
        "after the loop and the mission, whose timers the window and whose combat and generators the pilot reach; a window closed during the load ends the run here"},
    SetupOrderEntry{"18", "test_entries", SetupGate::always, "the frame's test entries and the pacer",
        "after the frame records, whose window and input the test entries drive"},
    SetupOrderEntry{"18", "player_camera", SetupGate::always, "the player camera and what follows it",
        "after the loop's records, whose player and window the camera follows"},
    SetupOrderEntry{"18", "frame_draw", SetupGate::always, "the frame draw, its characters, models, coronas, particles and bullets",
        "after the camera and the frame records, whose view and window the draw takes"},
    SetupOrderEntry{"18", "effect_draws", SetupGate::always, "the broken panes', named effects', decals' and water's draws, and the level reset",
        "after the frame draw, into which the panes', effects', decals' and water's draws go"},
    SetupOrderEntry{"18", "lighting", SetupGate::always, "the lighting step and the stealth pass",
        "after the camera and the frame draw, which the lighting step and the stealth pass light"},
    SetupOrderEntry{"18", "colour_patches", SetupGate::always, "the level start's light objects and the colour patch walks of the level lights",
        "after the lighting step, whose level lights the colour patch walks read"},
    SetupOrderEntry{"18", "gui_overlay", SetupGate::always, "the in-level GUI and the loadout screen",
        "after the frame draw, over which the in-level GUI and the loadout screen draw"},
    SetupOrderEntry{"18", "level_start_options", SetupGate::always, "the pad vibration, the teardown's records, the PDA quip and the global timer",
        "after the camera and the frame records, whose player and window the vibration, quip and timer reach"},
    SetupOrderEntry{"18", "lan_finish", SetupGate::lan, "the LAN session's frame, its global timer and its notices",
        "after the loop is whole, so the LAN session's frame, global timer and notices find every stage and the HUD"},
    SetupOrderEntry{"18", "lan_agent_records", SetupGate::lan, "the network roster, the agent records and the shared endings",
        "after the LAN session's frame, whose roster the agent records and shared endings read"},
    SetupOrderEntry{"18", "scores_display", SetupGate::always, "the scores display",
        "last: the scores display reads the loop and the LAN roster as the rows above left them"},
};
// clang-format on

inline constexpr std::size_t kSetupOrderSize = level_setup_order.size();

// Where `name` stands in the setup order; none when it has no place there.
constexpr std::optional<std::size_t> setup_order_index(std::string_view name) {
    // A plain scan from the top, whose result is the row's position and not its step number:
    // "damage_rules" gives 0, "hud" gives 7 although its id is "9". As 0 is a valid answer,
    // callers must test the optional itself and not the value in it.
    for (std::size_t i = 0; i < level_setup_order.size(); ++i) {
        if (level_setup_order[i].name == name) return i;
    }
    // An unknown name is no error here. LevelSetupSteps::add turns it into one, with a different
    // message for the step's own name and for a name among its needs.
    return std::nullopt;
}

}  // namespace tovik::play
