#pragma once
// Who drives each of a level's four agents: slot 0 is the first player,
// slots 1 to 3 the partners. Slot n here and the actor world's agent slot n
// always name the same actor; the play session owns one table per level and
// the partner logic reads it (slot 0's object is where a partner is sent to
// reach the player).
//
// Error texts (std::runtime_error):
//   "Agent slots: slot <n> out of range"
//   "Agent slots: assign needs a driver"
//   "Agent slots: slot <n> is occupied"
//   "Agent slots: actor <a> already has a slot"

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <vector>

namespace tovik {

enum class CoopAgentSlotKind : std::uint8_t {
    Empty = 0,
    LocalPad = 1,
    CpuPartner = 2,
    Remote = 3,
};

struct CoopAgentSlot {
    CoopAgentSlotKind kind = CoopAgentSlotKind::Empty;
    std::uint64_t actor = 0;  // 0 is the player's actor
    std::int32_t object = 0;  // the script object id of the agent's level record
};

inline constexpr int kCoopAgentSlotCount = 4;
using CoopAgentSlotTable = std::array<CoopAgentSlot, kCoopAgentSlotCount>;

// "empty", "local pad", "CPU partner", "remote", or "?"; only the low 8
// bits of `kind` count.
const char* coop_agent_slot_kind_name(std::uint32_t kind);

// Fills one slot; on any violation the table is left as it was.
void coop_assign_agent_slot(CoopAgentSlotTable& table, std::uint64_t slot, CoopAgentSlotKind kind,
                            std::uint64_t actor, std::int32_t object);

CoopAgentSlot& coop_agent_slot(CoopAgentSlotTable& table, std::uint64_t slot);
const CoopAgentSlot& coop_agent_slot(const CoopAgentSlotTable& table, std::uint64_t slot);

// One agent of the co-op set-up: its actor and its level record's object.
struct CoopAgentRecord {
    std::uint64_t actor = 0;
    std::int32_t object = 0;
};

// The co-op set-up at the level start: clears the table, gives slot 0 to
// the local pad (actor 0, `player_object`) and slots 1.. to the partners in
// order, calling `bind_actor_slot` for each partner's slot (the actor
// world's agent slot), then logs one line per slot. Answers each slot's
// object for the HUD overlay's four agent entries (empty for a free slot).
std::array<std::optional<std::int32_t>, kCoopAgentSlotCount> coop_set_up_agent_slots(
    CoopAgentSlotTable& table, std::int32_t player_object,
    const std::vector<CoopAgentRecord>& partners,
    const std::function<void(int slot, std::uint64_t actor)>& bind_actor_slot, std::ostream& out);

}  // namespace tovik
