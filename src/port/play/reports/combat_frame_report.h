#pragma once
// The combat report of a --combat run: one line per combat result of a frame
// in a fixed order of sections (the session's messages, fire requests, the
// actors' fire, hits and bullets, flashlights, water, HUD notices, backpacks
// made in the frame, then with
// the throws their starts, melee, stuns, the air taser, launches, one-shot
// ends, model slot resets, thrown items and their areas, white-outs and the
// IR switch; damage and kills, burning, the HUD's values), so that two runs
// compare line by line. Kills are printed once per actor and level; the memory of
// what was printed lives as long as the level.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tovik {
class ActorWorld;
class CombatPlaySession;
class HudObject;
struct CombatPlayFrame;
struct HudWeaponStateInput;
}  // namespace tovik

namespace tovik::play {

struct CombatReportMemory {
    std::set<std::uint64_t> killed;                   // actor indices whose kill was printed
    std::map<std::uint64_t, std::uint8_t> burning;    // the burning byte printed last
    std::map<std::uint64_t, std::string> upper_body;  // the upper-body text printed last
    std::string hud_text;                             // the HUD text printed last
    // Fire emitters whose fade was printed: a fading emitter is faded again
    // every frame until it goes.
    std::set<std::uint32_t> faded_emitters;
};

// Prints the frame's lines to `out` and posts its HUD notices to the HUD's
// ticker when the level has a HUD. `actor_ids` holds the level's object ID of
// each actor by actor index; an event of an actor outside it raises
// std::out_of_range. `hud_weapon` is what the HUD's ammo text is read with.
// The last section is the HUD's values (lock, aim, markers, meter, ammo and
// the two meters), printed whenever they differ from those printed last.
void print_combat_frame_report(const CombatPlayFrame& frame, CombatPlaySession& session,
                               ActorWorld& world, const std::vector<std::int32_t>& actor_ids,
                               const HudWeaponStateInput& hud_weapon, CombatReportMemory& memory,
                               std::uint32_t frame_number, std::ostream& out,
                               HudObject* hud = nullptr);

// "none" for 0; the object ID of the world actor with that identity handle;
// else "object " and the handle.
std::string combat_target_label(const ActorWorld& world, const std::vector<std::int32_t>& actor_ids,
                                std::uint64_t handle);

}  // namespace tovik::play
