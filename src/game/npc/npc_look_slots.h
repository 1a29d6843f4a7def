#pragma once
// The level's 16 look slots: each active NPC holds one from activation to
// deactivation; its look points and the count of weapon-fired notices live
// there. A seventeenth NPC shares slot 0.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik {

struct NpcAiComponent;
struct NpcAiSystem;

struct NpcLookSlot {
    std::vector<std::array<float, 4>> look_points;
    std::int32_t shots_since_notice = 0;
    std::int32_t notice_frame = 0;
    std::uint8_t in_use = 0;
};

void acquire_look_slot(NpcAiComponent& c, NpcAiSystem& system);
void release_look_slot(NpcAiComponent& c, NpcAiSystem& system);

}  // namespace tovik
