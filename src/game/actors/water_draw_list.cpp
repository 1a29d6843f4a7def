/*
 * Collects a water-effect set's slots, then has the ring and ripple builders append to one local
 * list that is returned by value; both share the caller's frame map, so slot order also orders its
 * changes.
 */
#include "water_draw_list.h"

#include <array>

#include "water_effects.h"

namespace tovik {

std::vector<WaterDrawRecord> gather_water_draw_records(const WaterEffectSet& set,
                                                       WaterTextureFrames& frames) {
    // Every slot is fetched before the first record is built.
    std::array<const WaterEffectRecord*, WaterEffectSet::kSlots> slots{};
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = set.slot(i);
    std::vector<WaterDrawRecord> list;
    for (const WaterEffectRecord* slot : slots) {
        if (slot == nullptr) continue;
        append_ring_draw_record(*slot, frames, list);
        append_ripple_draw_records(*slot, frames, list);
    }
    return list;
}

}  // namespace tovik
