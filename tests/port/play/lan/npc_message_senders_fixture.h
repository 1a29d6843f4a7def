#pragma once
// A session host whose actor 3 is the spawned NPC 0x01000007 and actor 4
// the spawned NPC 0x01000008, with the NPC message senders over it; the
// console's clone of each message object delivered to an NPC's block is
// kept, so a test reads the fields the senders filled.

#include <cstdint>
#include <set>
#include <sstream>
#include <vector>

#include "lan_actor_keys.h"
#include "lan_core_fixture.h"
#include "npc_message_senders.h"

namespace tovik::play_lan_test {

// The cNetNPCMsgs fields of a message object: type (+2c), routing (+20),
// words a, b and c (+30, +34, +38).
struct NpcMessageFields {
    std::uint32_t type = 0;
    std::uint32_t routing = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
    bool operator==(const NpcMessageFields&) const = default;
};

class MadeUpNpcActors final : public play::netbind::LanActorStates {
public:
    bool deleted(std::uint64_t actor) const override { return gone.contains(actor); }
    bool traversable(std::uint64_t) const override { return true; }
    std::uint64_t handle(std::uint64_t actor) const override { return 0x100000 + actor; }
    std::set<std::uint64_t> gone;
};

class NpcSenderConsole : public lan::test::BuiltCore {
public:
    static constexpr std::uint32_t kNpc = 0x01000007;
    NpcSenderConsole();
    // The clones taken since the last clear, 0x40 bytes each.
    const std::vector<std::vector<std::uint8_t>>& clones() const;
    NpcMessageFields fields(std::size_t index) const;
    void clear();

    play::netbind::NetworkRosters rosters;
    MadeUpNpcActors actors;
    std::vector<std::uint32_t> object_ids;
    std::ostringstream out;
    std::unique_ptr<play::netbind::LanActorKeys> keys;
    play::NpcMessageSenders senders;
};

}  // namespace tovik::play_lan_test
