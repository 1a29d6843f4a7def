// The per-frame exchange of a network NPC's state with its console block:
// the actor's state goes in, the console's network update of the character
// runs, and what the update reported and left in the block comes out. On the
// owner the console publishes the actor's state through the NPC's cNetHuman;
// elsewhere the play makes the actor follow what comes out.

#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_engine_objects.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"

#include <algorithm>
#include <bit>

namespace tovik::lan {
namespace {

// Runs one NPC's network update around its console block in three steps. The actor's state is
// written first, because the update works on the block, and the result is then gathered from the
// block and from the stepped values in humans(). Those stepped values are shared from call to
// call, so they are cleared before each update. The network record's address and claim are sampled
// on both sides of the update, which turns a change of claim into a one-time event for the caller.
constexpr std::uint32_t kSectionSlots = 6;
constexpr std::uint32_t kSectionNoSlot = 6;
constexpr std::uint32_t kSectionEmpty = 0xFFFFFFFFu;

// A zero address counts as unclaimed, so an NPC without a network record needs no separate test.
bool claimed_record(LevelLoadMemory& memory, std::uint32_t human) {
    return human != 0 && memory.read(human + 0x28, 1) != 0;
}

}  // namespace

NpcSectionResult LanLevelNetwork::npc_network_section(std::uint32_t key,
                                                             const NpcSectionInput& input) {
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    // bit_cast stores the 32 bits unchanged; a numeric conversion could alter them.
    core_.memory.write(block + 0x40, 4, std::bit_cast<std::uint32_t>(input.health));
    core_.memory.write(block + 0x33A5, 1, input.flag_33a5 != 0 ? 1 : 0);
    core_.memory.write(block + 0x31B5, 1, input.flag_31b5 != 0 ? 1 : 0);
    if (input.inventory != nullptr) {
        // A weapon message still waiting changes the replica after the
        // snapshot would have: the snapshot waits for the next frame.
        const bool waiting =
            std::any_of(core_.humans().received_weapon_messages.begin(), core_.humans().received_weapon_messages.end(),
                        [key](const RemoteWeaponMessage& m) { return m.target_key == key; });
        if (!waiting) core_.humans().write_inventory_snapshot(block, *input.inventory);
    } else if (const std::uint32_t table = core_.memory.read(block + 0x3524, 4); table != 0) {
        if (input.weapon == -1) {
            // 6 is one past the last slot, 0 to 5, and so selects none; the entries themselves
            // stay as they were.
            core_.memory.write(table + 0x84, 1, kSectionNoSlot);
        } else {
            const auto weapon = static_cast<std::uint32_t>(input.weapon);
            const auto identifier = [&](std::uint32_t e) { return table + 16 * e + 8; };
            std::uint32_t slot = kSectionSlots;
            // The slot is the first entry already holding the weapon, else the first empty one,
            // else slot 0, which is overwritten. With entries 7, empty, 9, empty, weapon 9 takes
            // slot 2 and weapon 5 takes slot 1.
            for (std::uint32_t e = 0; e < kSectionSlots && slot == kSectionSlots; ++e)
                if (core_.memory.read(identifier(e), 4) == weapon) slot = e;
            for (std::uint32_t e = 0; e < kSectionSlots && slot == kSectionSlots; ++e)
                if (core_.memory.read(identifier(e), 4) == kSectionEmpty) slot = e;
            if (slot == kSectionSlots) slot = 0;
            core_.memory.write(identifier(slot), 4, weapon);
            core_.memory.write(table + 0x84, 1, slot);
        }
    }
    const std::uint32_t human = core_.memory.read(block + 0x3584, 4);
    // The state is packed only while the owner byte is set and a record exists. The cast keeps the
    // low eight bits of state_word, so 0x1FF goes in as 0xFF.
    if (human != 0 && core_.memory.read(block + 0x14, 1) != 0)
        core_.engine_objects().pack_character_state(human, input.state_flags, static_cast<std::uint8_t>(input.state_word),
                             input.state_byte_c != 0, input.state_byte_d != 0,
                             input.state_byte_e != 0);
    const bool before = claimed_record(core_.memory, human);

    // Without this reset, a value left by an earlier update would be reported as this NPC's.
    core_.humans().stepped_value_set = false;
    core_.humans().stepped_held_item_set = false;
    core_.humans().stepped_action_43_set = false;
    network_section_running = true;
    try {
        core_.humans().update_character_network_object(block);
    } catch (...) {
        network_section_running = false;
        throw;
    }
    network_section_running = false;
    ++network_sections;

    NpcSectionResult result;
    // Read again because the update may have created, replaced or dropped the record.
    const std::uint32_t after_human = core_.memory.read(block + 0x3584, 4);
    result.owner = core_.memory.read(block + 0x14, 1) != 0;
    result.has_net_human = after_human != 0;
    if (core_.humans().stepped_value_set) result.reported_health = static_cast<std::int32_t>(core_.humans().stepped_value);
    result.flag_33a5 = core_.memory.read(block + 0x33A5, 1) != 0;
    if (core_.humans().stepped_held_item_set) result.reported_weapon = core_.humans().stepped_held_item;
    if (core_.humans().stepped_action_43_set) result.reported_action = core_.humans().stepped_action_43;
    result.state_bits = core_.memory.read(block + 0x3248, 4);
    result.flag_31b3 = core_.memory.read(block + 0x31B3, 1) != 0;
    result.flag_31b4 = core_.memory.read(block + 0x31B4, 1) != 0;
    result.flag_31b5 = core_.memory.read(block + 0x31B5, 1) != 0;
    const bool after = claimed_record(core_.memory, after_human);
    result.claimed = !before && after;
    // The address must be unchanged: a claimed record that vanished or was replaced is not
    // reported as released.
    result.released = before && !after && after_human == human;
    return result;
}

}  // namespace tovik::lan
