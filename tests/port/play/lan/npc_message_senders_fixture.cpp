/*
 * Swaps the core's clone routine for one that copies each message object's bytes into a list,
 * which the console's accessors then read. That list is shared by the whole file and emptied by
 * each new console, so two consoles alive at once would mix their messages.
 */
#include "npc_message_senders_fixture.h"

#include <span>

#include "lan_net_core.h"
#include "lan_net_object_manager.h"

namespace tovik::play_lan_test {

namespace {

std::vector<std::vector<std::uint8_t>> npc_clones;

// w[0] is the message object's address in the core's memory; its 0x40 bytes are copied out one at
// a time, so later writes there don't change the kept clone.
std::uint32_t keep_npc_clone(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < 0x40; ++i) bytes.push_back(static_cast<std::uint8_t>(m.read(w[0] + i, 1)));
    npc_clones.push_back(bytes);
    return 0;
}

// Ignores its arguments: every object has owner 2.
std::uint32_t npc_owner_two(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) { return 2; }

// Little-endian: bytes 07 00 00 01 give 0x01000007.
std::uint32_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes.at(at)) | static_cast<std::uint32_t>(bytes.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(bytes.at(at + 2)) << 16 | static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

}  // namespace

NpcSenderConsole::NpcSenderConsole() {
    build(true);
    npc_clones.clear();
    core->bind_routine("tovik::lan::clone_npc_msgs", keep_npc_clone);
    core->bind_routine("tovik::lan::object_owner", npc_owner_two);
    core->memory.write(0x005721C8, 1, 1);
    core->memory.write(0x005721D0, 1, 1);
    for (const std::uint32_t key : {kNpc, kNpc + 1}) {
        core->object_manager().register_npc(key, -1);
        play::netbind::SpawnedNpc s;
        s.key = key;
        rosters.add_spawned_npc(key == kNpc ? 3 : 4, s);
    }
    keys = std::make_unique<play::netbind::LanActorKeys>(rosters, core.get(), actors);
    // The senders point at this console's own members, so a test can fill object_ids after
    // construction.
    senders = {core.get(), keys.get(), &actors, &object_ids, &out};
}

const std::vector<std::vector<std::uint8_t>>& NpcSenderConsole::clones() const { return npc_clones; }

// Type and routing are read as single bytes, the other three as words; an index with no clone
// throws.
NpcMessageFields NpcSenderConsole::fields(std::size_t index) const {
    const std::vector<std::uint8_t>& bytes = npc_clones.at(index);
    return {bytes.at(0x2C), bytes.at(0x20), word_at(bytes, 0x30), word_at(bytes, 0x34), word_at(bytes, 0x38)};
}

void NpcSenderConsole::clear() {
    npc_clones.clear();
    out.str("");
}

}  // namespace tovik::play_lan_test
