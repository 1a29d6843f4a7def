// The NPCs a level authors (as opposed to those its generators spawn): each
// needs an NPC block and an entry in the console game's network state on
// every console. Three ways in: constructed early, before the session
// declares itself ready; registered on a joiner; and a named NPC's record as
// the play session knows it.

#include "lan_net_core.h"
#include "lan_net_engine_objects.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

#include <bit>
#include <stdexcept>
#include <string>

namespace tovik::lan {
namespace {

// While this byte is 0, early construction is allowed and apply_named_npc only fills the block;
// once it is nonzero, that method also announces, spawns and tells other clients.
constexpr std::uint32_t kAuthoredReadyByte = 0x005721D0;
// One state byte per client, indexed by client number; a client is told of a named NPC when its
// byte is 2.
constexpr std::uint32_t kAuthoredClientStates = 0x0055C780;
// The length includes the closing zero, so the longest name accepted has 31 characters.
constexpr std::uint32_t kAuthoredNameField = 32;

}  // namespace

// Records the key as early, which makes apply_named_npc skip its own announcement and spawn for
// it. A second call for the same key returns false and changes nothing, but a block made by
// another path is an error.
bool LanNpcControl::construct_early_authored_npc(std::uint32_t key, bool spawn) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN authored NPC construction during background load pump");
    if (core_.memory.read(kAuthoredReadyByte, 1) != 0)
        throw std::logic_error("Early authored NPC construction after SetNetReady");
    if (early_authored.contains(key)) return false;
    if (core_.object_manager().npc_blocks.contains(key))
        throw std::logic_error("Early authored NPC already constructed by another path");
    core_.object_manager().register_npc(key, 0);
    // register_npc has to come first, because at() throws when no block stands under the key.
    const std::uint32_t block = core_.object_manager().npc_blocks.at(key);
    core_.memory.write(block + 0x10, 4, 0xFFFFFFFFu);
    core_.memory.write(block + 0x14, 1, 1);
    // The next two writes go through the pointer held at +0x58, not to offsets of the block.
    const std::uint32_t controller = core_.memory.read(block + 0x58, 4);
    core_.memory.write(controller + 0x14, 1, 1);
    core_.memory.write(controller + 0x159, 1, 1);
    core_.npc_transfer().add_npc_info_object(key);
    if (spawn) core_.npc_transfer().call_npc_spawn_virtual(key);
    early_authored.insert(key);
    // The set answers lookups by key; this list keeps the order of construction.
    early_authored_order.push_back(key);
    return true;
}

// Here a block that already exists is no error: the call returns false before it touches anything,
// whichever path made the block.
bool LanNpcControl::register_authored_npc(std::uint32_t key) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN authored NPC registration during the background load pump");
    if (early_authored.contains(key) || authored_registered.contains(key) ||
        core_.object_manager().npc_blocks.contains(key))
        return false;
    core_.object_manager().register_npc(key, 0);
    core_.npc_transfer().add_npc_info_object(key);
    const std::uint32_t block = core_.object_manager().npc_blocks.at(key);
    const std::uint32_t registration[] = {block, key};
    core_.call(core_.memory, 0x00185940, registration);
    const std::uint16_t owner = core_.object_manager().local_client_index();
    // The word at +0x10 is read after 00185940 has run, so it is passed on as that call left it.
    const std::uint32_t enter[] = {core_.memory.read(block + 0x10, 4), owner, block};
    core_.call(core_.memory, 0x003FB650, enter);
    authored_registered.insert(key);
    core_.log_lines.push_back("001856d0 (134lt9): authored NPC +c 0x" + hex8_text(key) +
                        " registered (00185940, 003fb650 owner " + std::to_string(owner) +
                        "), AI controller 0x004d9380");
    return true;
}

// May run again for the same key: the block is reused and its fields are overwritten, while the
// announcement and the message to the clients are guarded against repeats.
void LanNpcControl::apply_named_npc(const NamedNpcRecord& record) {
    if (core_.load_pump_running())
        throw std::runtime_error(
            "LAN named NPC access during background load pump; defer until stop_load_pump");
    if (record.key == 0) throw std::runtime_error("LAN named NPC: zero object ID");
    if (record.name.size() >= kAuthoredNameField)
        throw std::runtime_error("LAN named NPC: name exceeds the retail 32-byte field");
    const std::uint32_t key = record.key;
    if (!core_.object_manager().npc_blocks.contains(key)) {
        core_.object_manager().register_npc(key, 0);
        core_.npc_transfer().add_npc_info_object(key);
    }
    const std::uint32_t block = core_.object_manager().npc_blocks.at(key);
    core_.memory.write(block + 0x2C, 1, record.first_live_byte != 0 ? 1 : 0);
    core_.memory.write(block + 0x2D, 1, record.named_flag != 0 ? 1 : 0);
    core_.memory.write(block + 0x2E, 1, record.third_live_byte != 0 ? 1 : 0);
    core_.memory.write(block + 0x50, 4, block + 0x3A40);
    core_.memory.write(block + 0x3A90, 1, 0);
    // Sixteen floats, bit for bit, fill +0x3A50 to +0x3A8F; the byte cleared just before lies
    // directly behind them.
    for (std::uint32_t i = 0; i < 16; ++i)
        core_.memory.write(block + 0x3A50 + 4 * i, 4, std::bit_cast<std::uint32_t>(record.placement[i]));
    // The whole field is cleared first, so a shorter name leaves no tail of an older one and a
    // zero always follows the text.
    for (std::uint32_t i = 0; i < kAuthoredNameField; ++i) core_.memory.write(block + 0x3318 + i, 1, 0);
    for (std::uint32_t i = 0; i < record.name.size(); ++i)
        core_.memory.write(block + 0x3318 + i, 1, static_cast<std::uint8_t>(record.name[i]));
    core_.memory.write(block + 0x40, 4, std::bit_cast<std::uint32_t>(static_cast<float>(record.health)));
    core_.memory.write(block + 0x3590, 1, record.state_byte);
    // Weapon numbers are sign-extended into words 16 bytes apart: -1 in slot 1 becomes 0xFFFFFFFF
    // at +0x3C18.
    for (std::uint32_t j = 0; j < record.weapons.size(); ++j)
        core_.memory.write(block + 0x3C08 + 16 * j, 4,
                     static_cast<std::uint32_t>(static_cast<std::int32_t>(record.weapons[j])));
    core_.memory.write(block + 0x3C84, 1, record.weapons[0] < 0 ? 6 : 0);
    if (core_.memory.read(kAuthoredReadyByte, 1) == 0) return;

    // Announced once to the NPC info objects; an early NPC already was.
    if (!early_authored.contains(key) && named_after_ready.insert(key).second)
        core_.npc_transfer().add_generated_npc_info(key);
    const bool remote = core_.engine_objects().controller_kind(block) == 2;
    if (!early_authored.contains(key) && !remote && core_.memory.read(block + 0x14, 1) == 0)
        core_.npc_transfer().call_npc_spawn_virtual(key);
    // The last flag seen is kept per key, so the clients are told on a change from off to on and
    // not at each repeated record.
    const auto known = named_npc_flags.find(key);
    const bool old = known != named_npc_flags.end() && known->second;
    named_npc_flags[key] = record.named_flag != 0;
    if (record.named_flag == 0 || old || core_.memory.read(block + 0x14, 1) == 0) return;
    const std::uint16_t local = core_.object_manager().local_client_index();
    for (std::uint32_t client = 0; client < 4; ++client) {
        if (client == local || core_.memory.read(kAuthoredClientStates + client, 1) != 2) continue;
        const std::uint32_t tell[] = {block, client};
        core_.call(core_.memory, 0x00185A30, tell);
    }
}

}  // namespace tovik::lan
