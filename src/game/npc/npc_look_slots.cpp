/*
 * Hands out entries of the system's shared look_slots table and takes them back; the component
 * keeps only an index.
 */
#include "npc_look_slots.h"

#include <stdexcept>

#include "npc_ai_system.h"

namespace tovik {

void acquire_look_slot(NpcAiComponent& c, NpcAiSystem& system) {
    // The first free slot wins; with none free, slot 0 is taken over and reset.
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < system.look_slots.size(); ++i) {
        if (system.look_slots[i].in_use == 0) {
            chosen = i;
            break;
        }
    }
    NpcLookSlot& slot = system.look_slots[chosen];
    slot.in_use = 1;
    slot.look_points.clear();
    slot.shots_since_notice = 0;
    slot.notice_frame = 0;
    c.look_slot = static_cast<std::int32_t>(chosen);
}

void release_look_slot(NpcAiComponent& c, NpcAiSystem& system) {
    // A negative index means no slot is held, so there is nothing to give back.
    if (c.look_slot < 0) return;
    if (c.look_slot >= static_cast<std::int32_t>(system.look_slots.size())) {
        throw std::runtime_error("NPC AI: the look slot +1b8 is read before Activate assigned one");
    }
    NpcLookSlot& slot = system.look_slots[static_cast<std::size_t>(c.look_slot)];
    slot.look_points.clear();
    slot.in_use = 0;
}

}  // namespace tovik
