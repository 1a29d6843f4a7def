// The NPCs a level authors (as opposed to those its generators spawn): each
// needs an NPC block and an entry in the console game's network state on
// every console. Three ways in: constructed early, before the session
// declares itself ready; registered on a joiner; and a named NPC's record as
// the play session knows it.

#include "lan_net_core.h"

#include <bit>
#include <stdexcept>
#include <string>

namespace tovik::lan {
namespace {

constexpr std::uint32_t kAuthoredReadyByte = 0x005721D0;
constexpr std::uint32_t kAuthoredClientStates = 0x0055C780;
constexpr std::uint32_t kAuthoredNameField = 32;

}  // namespace

bool LanNetCore::construct_early_authored_npc(std::uint32_t key, bool spawn) {
    if (load_pump_running())
        throw std::runtime_error("LAN authored NPC construction during background load pump");
    if (memory.read(kAuthoredReadyByte, 1) != 0)
        throw std::logic_error("Early authored NPC construction after SetNetReady");
    if (early_authored.contains(key)) return false;
    if (npc_blocks.contains(key))
        throw std::logic_error("Early authored NPC already constructed by another path");
    register_npc(key, 0);
    const std::uint32_t block = npc_blocks.at(key);
    memory.write(block + 0x10, 4, 0xFFFFFFFFu);
    memory.write(block + 0x14, 1, 1);
    const std::uint32_t controller = memory.read(block + 0x58, 4);
    memory.write(controller + 0x14, 1, 1);
    memory.write(controller + 0x159, 1, 1);
    add_npc_info_object(key);
    if (spawn) call_npc_spawn_virtual(key);
    early_authored.insert(key);
    early_authored_order.push_back(key);
    return true;
}

bool LanNetCore::register_authored_npc(std::uint32_t key) {
    if (load_pump_running())
        throw std::runtime_error("LAN authored NPC registration during the background load pump");
    if (early_authored.contains(key) || authored_registered.contains(key) ||
        npc_blocks.contains(key))
        return false;
    register_npc(key, 0);
    add_npc_info_object(key);
    const std::uint32_t block = npc_blocks.at(key);
    const std::uint32_t registration[] = {block, key};
    call(memory, 0x00185940, registration);
    const std::uint16_t owner = local_client_index();
    const std::uint32_t enter[] = {memory.read(block + 0x10, 4), owner, block};
    call(memory, 0x003FB650, enter);
    authored_registered.insert(key);
    log_lines.push_back("001856d0 (134lt9): authored NPC +c 0x" + hex8_text(key) +
                        " registered (00185940, 003fb650 owner " + std::to_string(owner) +
                        "), AI controller 0x004d9380");
    return true;
}

void LanNetCore::apply_named_npc(const NamedNpcRecord& record) {
    if (load_pump_running())
        throw std::runtime_error(
            "LAN named NPC access during background load pump; defer until stop_load_pump");
    if (record.key == 0) throw std::runtime_error("LAN named NPC: zero object ID");
    if (record.name.size() >= kAuthoredNameField)
        throw std::runtime_error("LAN named NPC: name exceeds the retail 32-byte field");
    const std::uint32_t key = record.key;
    if (!npc_blocks.contains(key)) {
        register_npc(key, 0);
        add_npc_info_object(key);
    }
    const std::uint32_t block = npc_blocks.at(key);
    memory.write(block + 0x2C, 1, record.first_live_byte != 0 ? 1 : 0);
    memory.write(block + 0x2D, 1, record.named_flag != 0 ? 1 : 0);
    memory.write(block + 0x2E, 1, record.third_live_byte != 0 ? 1 : 0);
    memory.write(block + 0x50, 4, block + 0x3A40);
    memory.write(block + 0x3A90, 1, 0);
    for (std::uint32_t i = 0; i < 16; ++i)
        memory.write(block + 0x3A50 + 4 * i, 4, std::bit_cast<std::uint32_t>(record.placement[i]));
    for (std::uint32_t i = 0; i < kAuthoredNameField; ++i) memory.write(block + 0x3318 + i, 1, 0);
    for (std::uint32_t i = 0; i < record.name.size(); ++i)
        memory.write(block + 0x3318 + i, 1, static_cast<std::uint8_t>(record.name[i]));
    memory.write(block + 0x40, 4, std::bit_cast<std::uint32_t>(static_cast<float>(record.health)));
    memory.write(block + 0x3590, 1, record.state_byte);
    for (std::uint32_t j = 0; j < record.weapons.size(); ++j)
        memory.write(block + 0x3C08 + 16 * j, 4,
                     static_cast<std::uint32_t>(static_cast<std::int32_t>(record.weapons[j])));
    memory.write(block + 0x3C84, 1, record.weapons[0] < 0 ? 6 : 0);
    if (memory.read(kAuthoredReadyByte, 1) == 0) return;

    // Announced once to the NPC info objects; an early NPC already was.
    if (!early_authored.contains(key) && named_after_ready.insert(key).second)
        add_generated_npc_info(key);
    const bool remote = controller_kind(block) == 2;
    if (!early_authored.contains(key) && !remote && memory.read(block + 0x14, 1) == 0)
        call_npc_spawn_virtual(key);
    const auto known = named_npc_flags.find(key);
    const bool old = known != named_npc_flags.end() && known->second;
    named_npc_flags[key] = record.named_flag != 0;
    if (record.named_flag == 0 || old || memory.read(block + 0x14, 1) == 0) return;
    const std::uint16_t local = local_client_index();
    for (std::uint32_t client = 0; client < 4; ++client) {
        if (client == local || memory.read(kAuthoredClientStates + client, 1) != 2) continue;
        const std::uint32_t tell[] = {block, client};
        call(memory, 0x00185A30, tell);
    }
}

}  // namespace tovik::lan
