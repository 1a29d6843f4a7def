#pragma once
// The records of remote humans that both a part's queue and the journal's
// event hold: the event carries them by value, so they stand apart from the
// humans', the journal's and the world receives' parts, and a file that
// reads the journal's events brings none of those parts in.

#include "lan_net_core_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tovik::lan {

// A remote human as its creation message made it.
struct RemoteHuman {
    std::uint32_t key = 0;
    std::uint32_t block = 0;
    // The six item words its creation message carried.
    std::array<std::uint16_t, 6> items{};
    // The incarnation its construction bound the key to, and where and
    // with what health it was placed; the play session materialises the
    // human from these in the journal's order.
    std::uint64_t token = 0;
    std::array<float, 3> position{};
    std::int32_t hit_points = 0;
    // The 1088-byte appearance block its creation expanded from the
    // message's compact bytes; absent without a part cache or when those
    // bytes were not readable here.
    std::optional<std::array<std::uint8_t, 1088>> appearance{};
    // The remote human entry: block << 32 | key.
    std::uint64_t entry() const { return std::uint64_t{block} << 32 | key; }
};

// What the core keeps of a remote human whose client left.
struct RemoteHumanRemoval {
    std::uint16_t client = 0;
    std::uint32_t key = 0;
    std::uint32_t object = 0;
    std::uint64_t entry = 0;
    std::string text;
    std::uint8_t backpack_released = 0;
};

// A change of the held item the routine reports: the human's token (0
// without one), its key and block, the item (-1 puts the weapon away),
// and whether it was forced on the human.
struct HeldItemChange {
    std::uint64_t token = 0;
    std::uint32_t key = 0;
    std::uint32_t block = 0;
    std::int32_t item = 0;
    bool forced = false;
    bool operator==(const HeldItemChange&) const = default;
};

// A message the console game would deliver to an actor, kept for the
// play session.
struct CapturedActorMessage {
    std::uint32_t target_key = 0;
    std::uint32_t target_object = 0;
    std::uint32_t kind = 0;
    std::uint8_t subkind = 0;
    std::uint8_t post_flags = 0;
    std::uint32_t word1 = 0;
    std::uint32_t word2 = 0;
    std::uint32_t word3 = 0;
    std::uint8_t byte1 = 0;
    std::uint32_t vector[4] = {};
    std::uint32_t word4 = 0;
    std::uint64_t npc_object = 0;
    bool journaled = false;  // an event of kind 16 carries it too
};

// A received MSGGAME_RESPAWN (`respawn` set) or MSGGAME_NOTIFY_CHECKPOINT
// for a player; `stamp` is the rebuilt console message's.
struct RemoteRespawn {
    std::uint16_t client = 0;
    bool respawn = false;
    std::uint32_t key = 0;
    std::uint32_t value = 0;
    std::uint32_t stamp = 0;
    // The respawn's target as it stands at receipt; `journaled` when it
    // names a block and so has its journal event.
    QueuedActorTarget target;
    bool journaled = false;
    friend bool operator==(const RemoteRespawn&, const RemoteRespawn&) = default;
};

}  // namespace tovik::lan
