#pragma once
// The level's 16 look slots: each active NPC holds one from activation to
// deactivation; its look points and the count of weapon-fired notices live
// there. A seventeenth NPC shares slot 0.

#include <cstdint>
#include <vector>

namespace tovik {

struct NpcAiComponent;
struct NpcAiSystem;

// A node the look-around turns to: its key (0xE0000000 + node index), the
// node's ID word when it was added, how long to look, how many points were
// found already in view while this one was the best candidate, and whether
// it was dealt with.
struct NpcLookPoint {
    std::uint64_t key = 0;
    std::uint32_t node_id = 0;
    float time = 0.0f;
    std::int32_t count = 0;
    std::uint8_t done = 0;
    bool operator==(const NpcLookPoint&) const = default;
};

struct NpcLookSlot {
    std::vector<NpcLookPoint> look_points;
    std::int32_t shots_since_notice = 0;
    std::int32_t notice_frame = 0;
    std::uint8_t in_use = 0;
};

void acquire_look_slot(NpcAiComponent& c, NpcAiSystem& system);
void release_look_slot(NpcAiComponent& c, NpcAiSystem& system);

}  // namespace tovik
