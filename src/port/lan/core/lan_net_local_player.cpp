// The local player in console memory: the translated network code tells the
// peers about the player by reading the block 0x01d40000, so the play session
// publishes the player's placement, health, appearance, animation fields and
// floor into it every frame. Beside it, the health and death fields that the
// play mirrors back into the blocks of remote humans and NPCs.

#include "lan_net_core.h"

#include "message_list.h"
#include "net_game_object.h"
#include "net_sending.h"
#include "lan_net_engine_objects.h"
#include "lan_net_humans.h"
#include "lan_net_npc_control.h"
#include "lan_net_object_manager.h"

#include <bit>

namespace tovik::lan {
namespace {

// The player block and its satellite blocks sit at fixed console addresses, and the player block
// points at them by address. Code that moves one has to keep the others clear of it: the player
// block is written as far as offset 0x4064, which is 0x01D44064, just below the floor cell.
constexpr std::uint32_t kPubPlayer = 0x01D40000;
constexpr std::uint32_t kPubCharacterClass = 0x004DA690;
constexpr std::uint32_t kPubTag = 0xBEBAAFDE;
constexpr std::uint32_t kPubPlacement = 0x01D43600;
constexpr std::uint32_t kPubSecond = 0x01D43700;
constexpr std::uint32_t kPubReplica = 0x01D43C00;
constexpr std::uint32_t kPubFlagCell = 0x01D43D40;
constexpr std::uint32_t kPubFloorCell = 0x01D44080;
// The same value as kPubTag. The local block is stamped with it on first publication, and
// set_remote_human_health requires it in a remote block before writing there.
constexpr std::uint32_t kPubLiveTag = 0xBEBAAFDE;

// Reinterprets the bits and does not convert the number: 1.0f becomes 0x3F800000, not 1.
std::uint32_t float_word(float value) { return std::bit_cast<std::uint32_t>(value); }

}  // namespace

// Runs in two modes, told apart by local_human_bound. The first call also stamps the tag,
// initialises the list head and assigns an incarnation, while later calls only refresh the values.
void LanHumans::publish_local_player(const std::array<float, 3>& position,
                                      const std::array<std::array<float, 3>, 3>& rotation,
                                      float health,
                                      const std::optional<std::array<std::uint32_t, 4>>& floor) {
    core_.memory.write(kPubPlayer, 4, kPubCharacterClass);
    // One-time setup. Initialising the list head again on a later frame would discard whatever had
    // been linked to it since.
    if (!local_human_bound) {
        core_.memory.write(kPubPlayer + 0x04, 4, kPubTag);
        init_list_head(core_.memory, kPubPlayer + 0x20);
    }
    const std::uint32_t key = core_.object_manager().local_player_key();
    core_.memory.write(kPubPlayer + 0x0C, 4, key);
    core_.memory.write(kPubPlayer + 0x10, 4, key);
    core_.memory.write(kPubPlayer + 0x2C, 1, 1);
    core_.memory.write(kPubPlayer + 0x2D, 1, 1);
    core_.memory.write(kPubPlayer + 0x2E, 1, 0);
    core_.memory.write(kPubPlayer + 0x40, 4, float_word(health));
    core_.memory.write(kPubPlayer + 0x50, 4, kPubPlacement);
    core_.memory.write(kPubPlayer + 0x58, 4, kPubSecond);
    // The replica pointer stays null until the local inventory has been applied, so code that
    // follows it finds nothing before then.
    core_.memory.write(kPubPlayer + 0x3524, 4, local_inventory_applied ? kPubReplica : 0);
    core_.memory.write(kPubPlacement, 4, 0x01D38100);
    core_.memory.write(kPubSecond, 4, 0x01D38300);
    core_.memory.write(kPubPlacement + 0x50, 1, 0);
    // Each rotation row takes four words, three values and a zero, so rows are 16 bytes apart. Row
    // 1, column 2 lands at 0x10 + 16 + 8 = 0x28 in the placement block.
    for (std::uint32_t r = 0; r < 3; ++r) {
        for (std::uint32_t c = 0; c < 3; ++c)
            core_.memory.write(kPubPlacement + 0x10 + 16 * r + 4 * c, 4, float_word(rotation[r][c]));
        core_.memory.write(kPubPlacement + 0x10 + 16 * r + 12, 4, 0);
    }
    for (std::uint32_t c = 0; c < 3; ++c)
        core_.memory.write(kPubPlacement + 0x40 + 4 * c, 4, float_word(position[c]));
    // The fourth word of the position row is 1.0f, where the rotation rows end in 0, which
    // completes a 4x4 matrix with the translation in its last row.
    core_.memory.write(kPubPlacement + 0x4C, 4, 0x3F800000u);
    set_local_player(core_.memory, kPubPlayer);
    // Back link from the second block to the player block, which itself points here at +0x58.
    core_.memory.write(kPubSecond + 0x30, 4, kPubPlayer);
    local_floor_record = floor;
    // The incarnation is taken once per binding. The counter is raised before it is stored, so a
    // new binding gets a number different from the one handed out before it. The flag must be set
    // after this test, or the first call would be taken for a later one.
    if (!local_human_bound) core_.object_manager().incarnations[key] = ++core_.object_manager().incarnation_counter;
    local_human_bound = true;
}

// The span's fixed extent makes the block length part of the type, so the loop covers exactly
// kAppearanceBlockSize bytes from +0xA0.
void LanHumans::publish_local_appearance(std::span<const std::uint8_t, kAppearanceBlockSize> block) {
    for (std::uint32_t i = 0; i < block.size(); ++i) core_.memory.write(kPubPlayer + 0xA0 + i, 1, block[i]);
}

// Offset 0x3269 is also where set_remote_human_health and apply_queued_death_state put their state
// byte, so the local and remote blocks share this layout.
void LanHumans::set_local_state_byte(std::uint8_t value) {
    core_.memory.write(kPubPlayer + 0x3269, 1, value);
}

void LanHumans::publish_local_character_state(std::int32_t a, std::int32_t b, std::uint8_t c,
                                               std::uint8_t d, std::uint8_t e, bool f, bool g,
                                               std::uint8_t h) {
    // The signed values are stored as their bit patterns: -1 is written as 0xFFFFFFFF.
    core_.memory.write(kPubPlayer + 0x3248, 4, static_cast<std::uint32_t>(a));
    core_.memory.write(kPubPlayer + 0x3204, 4, static_cast<std::uint32_t>(b));
    core_.memory.write(kPubPlayer + 0x31B3, 1, c);
    core_.memory.write(kPubPlayer + 0x31B4, 1, d);
    core_.memory.write(kPubPlayer + 0x31B5, 1, e);
    core_.memory.write(kPubPlayer + 0x33A5, 1, h);
    // This flag is reached through a pointer in the player block, so the cell gets its value
    // before the pointer to it is stored.
    core_.memory.write(kPubFlagCell, 1, g ? 1 : 0);
    core_.memory.write(kPubPlayer + 0x33EC, 4, kPubFlagCell);
    // The packed copy is made only once the block holds a non-zero human at +0x3584. It is
    // narrower than the block: b keeps its low 8 bits (0x105 becomes 0x05), c and d shrink to true
    // or false, and e, g and h are not passed on.
    if (const std::uint32_t human = core_.memory.read(kPubPlayer + 0x3584, 4); human != 0)
        core_.engine_objects().pack_character_state(human, a, static_cast<std::uint8_t>(b), c != 0, d != 0, f);
}

// The player block always points at the floor cell. Having no floor is expressed by a 0 inside the
// cell, not by a null pointer to it.
void LanHumans::publish_local_floor(const std::optional<LocalFloor>& floor) {
    core_.memory.write(kPubPlayer + 0x4064, 4, kPubFloorCell);
    core_.memory.write(kPubFloorCell, 4, floor ? core_.object_manager().mirror_placed_object(floor->key, floor->placement) : 0);
}

bool LanHumans::set_remote_human_health(std::uint32_t key, std::uint64_t token, float health,
                                         std::uint8_t h, std::uint8_t state) {
    // The token ties the write to the object currently registered for the key, so a stale caller
    // is turned away. Zero is refused first, because otherwise it could match a lookup that finds
    // nothing and yields 0.
    if (token == 0 || token != core_.object_manager().registered_npc_object(key)) return false;
    for (const RemoteHuman& human : remote_humans) {
        if (human.key != key) continue;
        // The first human with the key decides the outcome. If its block does not carry the live
        // tag, nothing is written and no later entry is tried.
        if (core_.memory.read(human.block + 0x04, 4) != kPubLiveTag) return false;
        core_.memory.write(human.block + 0x40, 4, float_word(health));
        core_.memory.write(human.block + 0x33A5, 1, h);
        core_.memory.write(human.block + 0x3269, 1, state);
        return true;
    }
    return false;
}

// All or nothing: the target is checked before the first write, so a false result means the block
// was left as it was.
bool LanHumans::apply_queued_death_state(const QueuedActorTarget& target, std::int32_t value,
                                          float health, std::uint8_t h, std::uint8_t state) {
    if (!core_.object_manager().queued_body_native_target(target)) return false;
    const std::uint32_t block = target.receiver;
    core_.memory.write(block + 0x3594, 4, static_cast<std::uint32_t>(value));
    core_.memory.write(block + 0x40, 4, float_word(health));
    core_.memory.write(block + 0x33A5, 1, h);
    core_.memory.write(block + 0x3269, 1, state);
    return true;
}

// Unlike the two functions above, which store a float word themselves, this hands the integer
// health to set_object_health together with a 512-byte scratch frame that lives until the call
// returns.
void LanHumans::set_npc_health(std::uint32_t key, std::int32_t health) {
    const std::uint32_t block = core_.npc_control().npc_block_of_key(key);
    const LanNetCore::StackFrame frame(core_, 512);
    set_object_health(core_.memory, core_, block, static_cast<std::uint32_t>(health), 0, frame.top());
}

}  // namespace tovik::lan
