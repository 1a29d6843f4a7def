#include "lan_net_targeting.h"

#include <bit>

#include "human_sync.h"
#include "lan_net_core.h"

namespace tovik::lan {
namespace {

constexpr std::uint32_t kTargetingState = 0x01D43A00;
constexpr std::uint32_t kTargetingPlayer = 0x01D40000;
// The words the setters read the target from.
constexpr std::uint32_t kTargetWords = 0x01D43D00;

}  // namespace

void publish_local_target(LanNetCore& core, std::uint32_t key, std::uint8_t flag) {
    core.memory.write(kTargetWords, 4, key);
    state_set_object_target(core.memory, kTargetingState, kTargetingPlayer, key, kTargetWords, flag);
    state_set_weapon_flag(core.memory, kTargetingState, kTargetingPlayer, 1);
}

void clear_local_target(LanNetCore& core) {
    state_set_weapon_flag(core.memory, kTargetingState, kTargetingPlayer, 0);
}

void publish_local_aim_point(LanNetCore& core, float x, float y, float z) {
    core.memory.write(kTargetWords, 4, std::bit_cast<std::uint32_t>(x));
    core.memory.write(kTargetWords + 4, 4, std::bit_cast<std::uint32_t>(y));
    core.memory.write(kTargetWords + 8, 4, std::bit_cast<std::uint32_t>(z));
    core.memory.write(kTargetWords + 12, 4, std::bit_cast<std::uint32_t>(1.0f));
    state_set_position_target(core.memory, kTargetingState, kTargetingPlayer, kTargetWords);
}

}  // namespace tovik::lan
