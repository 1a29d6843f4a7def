/*
 * Fills and reads a level's table of four agent slots. coop_set_up_agent_slots empties the table
 * and refills it through coop_assign_agent_slot, which finishes its checks before it writes, so
 * that path cannot give one actor two slots. Each partner is then bound through the callback under
 * the same slot number, and the finished table is logged and turned into a list of object ids. The
 * coop_agent_slot accessors check only the index and return a reference into the caller's table.
 */
#include "coop_agent_slots.h"

#include <ostream>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

[[noreturn]] void agent_slot_out_of_range(std::uint64_t slot) {
    throw std::runtime_error("Agent slots: slot " + std::to_string(slot) + " out of range");
}

}  // namespace

const char* coop_agent_slot_kind_name(std::uint32_t kind) {
    switch (kind & 0xffu) {
        case 0: return "empty";
        case 1: return "local pad";
        case 2: return "CPU partner";
        case 3: return "remote";
        default: return "?";
    }
}

void coop_assign_agent_slot(CoopAgentSlotTable& table, std::uint64_t slot, CoopAgentSlotKind kind,
                            std::uint64_t actor, std::int32_t object) {
    if (slot >= table.size()) agent_slot_out_of_range(slot);
    if (kind == CoopAgentSlotKind::Empty) throw std::runtime_error("Agent slots: assign needs a driver");
    if (table[slot].kind != CoopAgentSlotKind::Empty) {
        throw std::runtime_error("Agent slots: slot " + std::to_string(slot) + " is occupied");
    }
    for (const CoopAgentSlot& other : table) {
        // An empty slot also holds actor 0, the player's number, so without the kind test the
        // player could not be given slot 0 in a fresh table.
        if (other.kind != CoopAgentSlotKind::Empty && other.actor == actor) {
            throw std::runtime_error("Agent slots: actor " + std::to_string(actor) +
                                     " already has a slot");
        }
    }
    table[slot] = {kind, actor, object};
}

CoopAgentSlot& coop_agent_slot(CoopAgentSlotTable& table, std::uint64_t slot) {
    if (slot >= table.size()) agent_slot_out_of_range(slot);
    return table[slot];
}

const CoopAgentSlot& coop_agent_slot(const CoopAgentSlotTable& table, std::uint64_t slot) {
    if (slot >= table.size()) agent_slot_out_of_range(slot);
    return table[slot];
}

std::array<std::optional<std::int32_t>, kCoopAgentSlotCount> coop_set_up_agent_slots(
    CoopAgentSlotTable& table, std::int32_t player_object,
    const std::vector<CoopAgentRecord>& partners,
    const std::function<void(int slot, std::uint64_t actor)>& bind_actor_slot, std::ostream& out) {
    // Without clearing, a second set-up on the same table would throw at slot 0 as occupied.
    table = {};
    coop_assign_agent_slot(table, 0, CoopAgentSlotKind::LocalPad, 0, player_object);
    // Partner k takes slot k + 1: the third lands in slot 3, and a fourth would ask for slot 4 and
    // throw with the first three already assigned and bound.
    for (std::size_t k = 0; k < partners.size(); ++k) {
        const std::uint64_t slot = k + 1;
        coop_assign_agent_slot(table, slot, CoopAgentSlotKind::CpuPartner, partners[k].actor,
                               partners[k].object);
        // Binding follows the assignment, so a partner refused with an exception is not bound.
        if (bind_actor_slot) bind_actor_slot(static_cast<int>(slot), partners[k].actor);
    }
    std::array<std::optional<std::int32_t>, kCoopAgentSlotCount> objects{};
    for (std::size_t n = 0; n < table.size(); ++n) {
        const CoopAgentSlot& entry = table[n];
        out << "Agent slot " << n << " (port-only): "
            << coop_agent_slot_kind_name(static_cast<std::uint32_t>(entry.kind));
        if (entry.kind != CoopAgentSlotKind::Empty) {
            out << ", actor " << entry.actor << ", object " << entry.object;
            objects[n] = entry.object;
        }
        out << "\n";
    }
    return objects;
}

}  // namespace tovik
