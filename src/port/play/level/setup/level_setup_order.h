#pragma once
// The order of a level's setup, in one list: every object the level plays
// with is built at its row, under its row's gate, and lent what the rows
// above it built. Each room adds the steps it owns by name; the setup walks
// this list and nothing else decides the order. The numbers are the setup's
// own step numbers (a row whose number stands out of turn keeps the place
// the level's reports have always followed).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tovik::play {

// What a row needs to run; a closed gate skips the row.
enum class SetupGate {
    always,
    lan,              // a LAN or online game (the LAN core is present)
    mission_scripts,  // --mission-scripts
    mission_lan,      // --mission-scripts in a LAN game
    combat,           // --mission-scripts with --combat
};

struct SetupOrderEntry {
    std::string_view id;    // the setup's step number
    std::string_view name;  // what the rooms add the step by
    SetupGate gate;
    std::string_view what;  // what it builds, for the listing
};

// One line a step, so that the order reads down the page.
// clang-format off
inline constexpr std::array level_setup_order{
    // Before the mission: the damage rules, the LAN session's humans and NI receivers.
    SetupOrderEntry{"1", "damage_rules", SetupGate::always, "the actor world's damage rules and the LAN shared endings' check"},
    SetupOrderEntry{"1-2", "lan_session", SetupGate::always, "the LAN session of a network level: its remote humans, keys and receivers"},
    // Steps 4 to 15, behind --mission-scripts.
    SetupOrderEntry{"4", "mission_scripts", SetupGate::mission_scripts, "the script images, the script world, the lifts and the port's NPCs"},
    SetupOrderEntry{"5", "generators", SetupGate::mission_scripts, "the generator world and its step"},
    SetupOrderEntry{"5", "lan_mission_scripts", SetupGate::mission_lan, "the scripts and generators of a network game, and the pathed objects' bindings"},
    SetupOrderEntry{"7", "particle_state", SetupGate::mission_scripts, "the level particle state, the effect table and the water and vision effects"},
    SetupOrderEntry{"8", "ni_event_world", SetupGate::mission_scripts, "the NI event world, its network receivers and the script objects' places"},
    SetupOrderEntry{"9", "hud", SetupGate::mission_scripts, "the HUD services, the GAMEGUI screens and the HUD object"},
    SetupOrderEntry{"10", "sound_layer", SetupGate::mission_scripts, "the sound library host, the game sound manager and the sound objects"},
    SetupOrderEntry{"11", "hud_report", SetupGate::mission_scripts, "the HUD object report and its reticles"},
    SetupOrderEntry{"14", "mission_timers", SetupGate::mission_scripts, "the HUD timer host and value timers, made before the combat"},
    SetupOrderEntry{"13", "combat", SetupGate::combat, "the combat play session, its crates, its network links and the loadout"},
    SetupOrderEntry{"13", "lan_method_targets", SetupGate::mission_lan, "the event objects the network's method calls reach without the combat"},
    SetupOrderEntry{"14", "tanks", SetupGate::mission_scripts, "the mission's script tanks and their network bodies"},
    SetupOrderEntry{"14", "lan_npc_hooks", SetupGate::mission_lan, "the network hooks of the NPCs, sound and objects, and the received SpecFx"},
    SetupOrderEntry{"14", "npc_reset", SetupGate::mission_scripts, "the rebuild of an authored NPC for ResetNpc"},
    SetupOrderEntry{"14", "world_pump", SetupGate::mission_scripts, "the world pump, its router and the interact triggers"},
    SetupOrderEntry{"14", "host_objects", SetupGate::combat, "the combat's host objects: placed objects, event objects, hotboxes and sound objects"},
    SetupOrderEntry{"14", "world_effects", SetupGate::mission_scripts, "the scripts' smoke field, weather and broken panes"},
    SetupOrderEntry{"14", "level_events", SetupGate::mission_scripts, "the network's level events, or the backpack takes of a solo level"},
    SetupOrderEntry{"14", "mission_start", SetupGate::mission_scripts, "the zones' links, the mission's level start and the NPCs' world queries"},
    // After the mission.
    SetupOrderEntry{"14", "lan_blasts", SetupGate::lan, "the network's blasts and ignitions"},
    SetupOrderEntry{"14", "environment_boxes", SetupGate::always, "the type-5 boxes that switch the level's environment"},
    SetupOrderEntry{"16", "activate_all", SetupGate::always, "--activate-all"},
    SetupOrderEntry{"1", "coop", SetupGate::always, "the co-op partners' level records, which need the mission's NPCs"},
    SetupOrderEntry{"17", "player_model", SetupGate::always, "the player's motion set"},
    // Step 18: the frame loop's records and what its stages reach.
    SetupOrderEntry{"18", "frame_loop", SetupGate::always, "the frame loop's records and the scripts' chooser watch"},
    SetupOrderEntry{"18", "mission_frame", SetupGate::always, "the frame stages of the mission's scripts, world pump, zones, partners and combat"},
    SetupOrderEntry{"18", "frame_stages", SetupGate::always, "the frame stages of the bodies, node moves, tanks, water, HUD and sound"},
    SetupOrderEntry{"18", "frame_records", SetupGate::always, "the loop's input records, the game window and the scripted run"},
    SetupOrderEntry{"18", "test_entries", SetupGate::always, "the frame's test entries and the pacer"},
    SetupOrderEntry{"18", "player_camera", SetupGate::always, "the player camera and what follows it"},
    SetupOrderEntry{"18", "frame_draw", SetupGate::always, "the frame draw, its characters, models, coronas, particles and bullets"},
    SetupOrderEntry{"18", "effect_draws", SetupGate::always, "the broken panes', named effects', decals' and water's draws, and the level reset"},
    SetupOrderEntry{"18", "lighting", SetupGate::always, "the lighting step and the stealth pass"},
    SetupOrderEntry{"18", "colour_patches", SetupGate::always, "the level start's light objects and the colour patch walks of the level lights"},
    SetupOrderEntry{"18", "gui_overlay", SetupGate::always, "the in-level GUI and the loadout screen"},
    SetupOrderEntry{"18", "level_start_options", SetupGate::always, "the pad vibration, the teardown's records, the PDA quip and the global timer"},
    SetupOrderEntry{"18", "lan_finish", SetupGate::lan, "the LAN session's frame, its global timer and its notices"},
    SetupOrderEntry{"18", "lan_agent_records", SetupGate::lan, "the network roster, the agent records and the shared endings"},
    SetupOrderEntry{"18", "scores_display", SetupGate::always, "the scores display"},
};
// clang-format on

inline constexpr std::size_t kSetupOrderSize = level_setup_order.size();

// Where `name` stands in the setup order; none when it has no place there.
constexpr std::optional<std::size_t> setup_order_index(std::string_view name) {
    for (std::size_t i = 0; i < level_setup_order.size(); ++i) {
        if (level_setup_order[i].name == name) return i;
    }
    return std::nullopt;
}

}  // namespace tovik::play
