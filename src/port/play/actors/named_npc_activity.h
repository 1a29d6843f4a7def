#pragma once
// The level's named script NPCs as the step reports follow them: each
// entry's name, object ID, actor slot and AI controller, and whether it was
// last seen enabled. An NPC is drawn from the step its actor is enabled, so
// the report names the step each one starts and stops being drawn; trace.json
// lists the marked ones with their positions.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace tovik {
class ActorWorld;
class NpcAiController;
struct SoloActorFrame;
}  // namespace tovik

namespace tovik::play {

struct NamedScriptNpc {
    std::string name;
    std::uint32_t object_id = 0;
    std::uint64_t actor = 0;
    NpcAiController* controller = nullptr;  // null for an NPC the AI does not drive
    bool active = false;
};

// One "npcs" entry of a trace record: the object ID and working position;
// with --npc-trace and a controller also the AI state (mode, pending mode,
// team, pending node, mode object, move state, held weapon, travel speed,
// shots of the burst) and the actor's status mode word, movement mode and
// its navigation request's flag and arrival bytes.
struct NpcTraceEntry {
    std::uint32_t object_id = 0;
    std::array<float, 3> position{};
    bool detailed = false;
    std::array<std::int32_t, 7> ai_words{};
    float travel_speed = 0.0f;
    std::int32_t burst_fired = 0;
    std::array<std::uint32_t, 4> actor_words{};
};

// Marks each entry enabled in this step and clears the mark of one no longer
// enabled, with a line each on `out` (none when null), in registry order.
// Deleted actors count as not enabled. Each entry's controller becomes the
// one driving its actor now (none for a deleted actor). With `out`, each entry's line is
// followed by what the step delivered to it: its EnableMsgs and DisableMsgs
// with their outcome, its type-3 boxes' GOBJTriggerEventMsgs, its object
// action and, under its AI, the AIWeaponFiredMsgs offered to its scripts
// (the shooter named "player" by `player_handle`). `results` holds the
// step's frame records by actor slot.
void report_named_npc_activity(std::vector<NamedScriptNpc>& npcs, const ActorWorld& world,
                               std::span<const SoloActorFrame> results, std::uint64_t player_handle,
                               std::uint32_t frame, std::ostream* out);

// The marked entries, in registry order.
std::vector<NpcTraceEntry> named_npc_trace(const std::vector<NamedScriptNpc>& npcs, ActorWorld& world,
                                           bool detailed);

}  // namespace tovik::play
