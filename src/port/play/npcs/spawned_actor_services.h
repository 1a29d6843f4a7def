#pragma once
// The console services of spawned NPCs: console routines that the play
// session runs on a spawned NPC's private memory image (its construction when
// an NPC is reset, its teardown) ask for further console services by address.
// The NPC AI's spawned-actor host answers the ones it handles itself and
// hands every other address to `spawned_actor_services`, one table by console
// address. Also here: the port's constructor of a spawned NPC object (console
// 001b8130) and the agent record services. Game thread only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "spawned_actor_image.h"

namespace tovik {

class LevelLoadMemory;
class SpawnedActorHost;
struct AgentData;

// The service at `address` with its argument words; 0 for services without
// a result. A wrong number of arguments is std::invalid_argument with the
// service's own message ("ZH strlen requires one argument"); an address the
// table lacks is "Spawned actor: unhosted ZH service at 00123456".
std::uint32_t spawned_actor_services(SpawnedActorHost& host, LevelLoadMemory& memory,
                                     std::uint32_t address, std::span<const std::uint32_t> args);

// Console 001b8130 on nine argument words: a0 the new object's address, a6
// its role (only 2), a8 the spawning parent record. Every console routine it
// names goes through `host`. Gives a0.
std::uint32_t construct_spawned_actor(SpawnedActorHost& host, LevelLoadMemory& memory,
                                      std::span<const std::uint32_t> args);

// The agent record at `record` in the image: word `index` of the table at
// +1C8 (-1: the record's current index, the word at +1D8).
std::uint32_t agent_record_word(LevelLoadMemory& memory, std::uint32_t record, std::int32_t index);
// Unlock flag `flag` (its low 8 bits) of the eighteen words at +B08: 1 or 0.
std::uint32_t agent_unlock_test(LevelLoadMemory& memory, std::uint32_t record, std::uint32_t flag);

// The same test on a native agent record, the flag number taken modulo 256.
bool agent_unlock_bit(const AgentData& agent, std::uint32_t flag);

// One row of an unlock table: its name, the unlock flag (0..575) and the value
// it grants.
struct AgentUnlockRow {
    std::string name;
    std::int32_t flag = 0;
    std::uint32_t value = 0;
};

// The values of the rows whose flag is set, in table order; a row whose flag
// lies outside 0..575 stops the walk with "00332ac0: unlock row <name> bit
// <flag> outside +b08..+b4f".
std::vector<std::uint32_t> agent_unlock_row(const AgentData& agent,
                                            std::span<const AgentUnlockRow> table);

}  // namespace tovik
