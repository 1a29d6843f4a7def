// The local player's targeting as the other consoles read it: the target,
// the aimed-at point and the selected slot, written into the player's
// network state through the console's own setters.

#include <bit>

#include "human_sync.h"
#include "lan_net_core.h"
#include "lan_net_humans.h"

namespace tovik::lan {
namespace {

constexpr std::uint32_t kTargetingState = 0x01D43A00;
constexpr std::uint32_t kTargetingPlayer = 0x01D40000;
// The words the setters read the target from.
constexpr std::uint32_t kTargetWords = 0x01D43D00;
// The player's slot table: six 16-byte slots whose ids start at +8, the
// selected slot's byte at +0x84 (6: none), and the player's pointer to it.
constexpr std::uint32_t kTargetSlotTable = 0x01D43C00;
constexpr std::uint32_t kTargetSlotIds = kTargetSlotTable + 8;
constexpr std::uint32_t kSelectedTargetSlot = kTargetSlotTable + 0x84;
constexpr std::uint32_t kTargetSlotPointer = 0x01D43524;
constexpr std::uint32_t kTargetSlotCount = 6;
constexpr std::uint32_t kNoTargetSlot = 6;
constexpr std::uint32_t kFreeTargetSlot = 0xFFFFFFFFu;

}  // namespace

void LanHumans::publish_local_target(std::uint32_t key, std::uint8_t flag) {
    core_.memory.write(kTargetWords, 4, key);
    state_set_object_target(core_.memory, kTargetingState, kTargetingPlayer, key, kTargetWords, flag);
    state_set_weapon_flag(core_.memory, kTargetingState, kTargetingPlayer, 1);
}

void LanHumans::clear_local_target() {
    state_set_weapon_flag(core_.memory, kTargetingState, kTargetingPlayer, 0);
}

void LanHumans::publish_local_aim_point(float x, float y, float z) {
    core_.memory.write(kTargetWords, 4, std::bit_cast<std::uint32_t>(x));
    core_.memory.write(kTargetWords + 4, 4, std::bit_cast<std::uint32_t>(y));
    core_.memory.write(kTargetWords + 8, 4, std::bit_cast<std::uint32_t>(z));
    core_.memory.write(kTargetWords + 12, 4, std::bit_cast<std::uint32_t>(1.0f));
    state_set_position_target(core_.memory, kTargetingState, kTargetingPlayer, kTargetWords);
}

void LanHumans::select_local_target_slot(std::int32_t id) {
    if (!local_target_slots_ready) {
        for (std::uint32_t slot = 0; slot < kTargetSlotCount; ++slot) core_.memory.write(kTargetSlotIds + 16 * slot, 4, kFreeTargetSlot);
        core_.memory.write(kSelectedTargetSlot, 1, kNoTargetSlot);
        core_.memory.write(kTargetSlotPointer, 4, kTargetSlotTable);
        state_publish_current_weapon(core_.memory, kTargetingState, kTargetingPlayer);
        local_target_slots_ready = true;
    }
    std::uint32_t chosen = kNoTargetSlot;
    if (id != -1) {
        const auto word = static_cast<std::uint32_t>(id);
        std::optional<std::uint32_t> holding;
        std::optional<std::uint32_t> free;
        for (std::uint32_t slot = 0; slot < kTargetSlotCount; ++slot) {
            const std::uint32_t held = core_.memory.read(kTargetSlotIds + 16 * slot, 4);
            if (held == word) holding = slot;
            if (held == kFreeTargetSlot && !free) free = slot;
        }
        chosen = holding ? *holding : free ? *free : 0;
        core_.memory.write(kTargetSlotIds + 16 * chosen, 4, word);
    }
    core_.memory.write(kSelectedTargetSlot, 1, chosen);
    state_publish_current_weapon(core_.memory, kTargetingState, kTargetingPlayer);
}

}  // namespace tovik::lan
