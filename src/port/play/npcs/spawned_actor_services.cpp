#include "spawned_actor_services.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "agent_data.h"
#include "console_address.h"
#include "level_load_memory.h"
#include "spawned_actor_host.h"

namespace tovik {
namespace {

using Args = std::span<const std::uint32_t>;
using Service = std::uint32_t (*)(SpawnedActorHost&, LevelLoadMemory&, Args);

// The agent record's unlock flags: eighteen words from +B08.
constexpr std::uint32_t kUnlockWords = 0xB08;
constexpr std::int32_t kUnlockFlags = 18 * 32;

std::uint32_t zh_strcpy(SpawnedActorHost&, LevelLoadMemory& memory, Args args) {
    const std::uint32_t destination = args[0];
    const std::uint32_t source = args[1];
    for (std::uint32_t i = 0;; ++i) {
        const std::uint32_t byte = spawned_actor_read(memory, source + i, 1);
        spawned_actor_write(memory, destination + i, 1, byte);
        if (byte == 0) break;
    }
    return destination;
}

std::uint32_t zh_strlen(SpawnedActorHost&, LevelLoadMemory& memory, Args args) {
    std::uint32_t length = 0;
    while (spawned_actor_read(memory, args[0] + length, 1) != 0) ++length;
    return length;
}

std::uint32_t ai_player_predicate(SpawnedActorHost&, LevelLoadMemory&, Args) {
    return 0;
}

std::uint32_t agent_record_service(SpawnedActorHost&, LevelLoadMemory& memory, Args args) {
    return agent_record_word(memory, args[0], static_cast<std::int32_t>(args[1]));
}

std::uint32_t npc_3598_accessor(SpawnedActorHost&, LevelLoadMemory& memory, Args args) {
    return spawned_actor_read(memory, args[0] + 0x3598, 1);
}

std::uint32_t item_list_init(SpawnedActorHost&, LevelLoadMemory& memory, Args args) {
    const std::uint32_t list = args[0];
    spawned_actor_write(memory, list + 0x0, 4, 0);
    spawned_actor_write(memory, list + 0x4, 4, 0);
    spawned_actor_write(memory, list + 0x8, 4, 0);
    spawned_actor_write(memory, list + 0xC, 1, 1);
    return list;
}

std::uint32_t reset_actor_constructor(SpawnedActorHost& host, LevelLoadMemory& memory, Args args) {
    return construct_spawned_actor(host, memory, args);
}

std::uint32_t agent_unlock_service(SpawnedActorHost&, LevelLoadMemory& memory, Args args) {
    return agent_unlock_test(memory, args[0], args[1]);
}

struct ServiceRow {
    std::uint32_t address;
    const char* message;  // the argument-count error, which names the service
    std::size_t arguments;
    Service serve;  // null: a routine of the NPC AI's spawned-actor routines
};

// Sorted by address. The rows without a routine here are the NPC AI's
// routines on the spawned actor's image (component and body construction,
// inventory, clips, model attachments, teardown); they are refused by name
// until those routines are built.
constexpr std::array<ServiceRow, 25> kServices{{
    {0x00129360, "ZH strcpy requires two arguments", 2, zh_strcpy},
    {0x001294f8, "ZH strlen requires one argument", 1, zh_strlen},
    {0x0012f370, "AI player predicate requires one argument", 1, ai_player_predicate},
    {0x001314f0, "Agent record accessor requires two arguments", 2, agent_record_service},
    {0x00143c50, "Inventory equip-first requires one argument", 1, nullptr},
    {0x00143df0, "Inventory add requires seven arguments", 7, nullptr},
    {0x00144c70, "Inventory destructor requires two arguments", 2, nullptr},
    {0x00147840, "Weapon record lookup requires two arguments", 2, nullptr},
    {0x00158550, "AI component destructor requires two arguments", 2, nullptr},
    {0x00158bc0, "AI runtime initializer requires two arguments", 2, nullptr},
    {0x0016f5b0, "Spawned actor AI base requires two arguments", 2, nullptr},
    {0x00184cd0, "Spawned NPC +3598 accessor requires one argument", 1, npc_3598_accessor},
    {0x001861f0, "Clips for actor requires two arguments", 2, nullptr},
    {0x001a02c0, "Actor unlink requires one argument", 1, nullptr},
    {0x001ae450, "Spawned actor AI requires four arguments", 4, nullptr},
    // The destructor also reads the stack word 01F00000, which the routine
    // is handed beside its two arguments.
    {0x001b57c0, "Spawned NPC destructor requires two arguments", 2, nullptr},
    {0x001b5fe0, "Spawned NPC body requires ten arguments", 10, nullptr},
    {0x001b6a60, "Item list init requires one argument", 1, item_list_init},
    {0x001b8130, "Reset actor constructor requires nine arguments", 9, reset_actor_constructor},
    {0x002300d0, "AI component binding requires two arguments", 2, nullptr},
    {0x00332f90, "Agent unlock test requires two arguments", 2, agent_unlock_service},
    {0x0038c5e0, "Model attach refresh requires one argument", 1, nullptr},
    {0x0038c7d0, "Model attach requires three arguments", 3, nullptr},
    {0x003cce30, "Actor component attachment requires two arguments", 2, nullptr},
    {0x003ccf30, "Component release requires one argument", 1, nullptr},
}};

static_assert(std::is_sorted(kServices.begin(), kServices.end(),
                             [](const ServiceRow& a, const ServiceRow& b) {
                                 return a.address < b.address;
                             }));

// "ZH strlen requires one argument" names the service "ZH strlen".
std::string service_name(const char* message) {
    const std::string text(message);
    return text.substr(0, text.find(" requires "));
}

}  // namespace

std::uint32_t spawned_actor_services(SpawnedActorHost& host, LevelLoadMemory& memory,
                                     std::uint32_t address, std::span<const std::uint32_t> args) {
    const auto row = std::lower_bound(
        kServices.begin(), kServices.end(), address,
        [](const ServiceRow& r, std::uint32_t wanted) { return r.address < wanted; });
    if (row == kServices.end() || row->address != address) {
        throw std::runtime_error("Spawned actor: unhosted ZH service at " + hex8(address));
    }
    if (args.size() != row->arguments) throw std::invalid_argument(row->message);
    if (row->serve == nullptr) {
        throw std::runtime_error("Spawned actor: " + service_name(row->message) + " (" +
                                 hex8(address) +
                                 ") is one of the NPC AI's spawned-actor routines, not built");
    }
    return row->serve(host, memory, args);
}

std::uint32_t spawned_actor_read(LevelLoadMemory& memory, std::uint32_t address,
                                 std::uint32_t size) {
    if (size != 1 && size != 2 && size != 4) throw std::invalid_argument("spawned actor read size");
    // Byte by byte, so that an unwritten byte reads 0 whether or not the
    // owner sealed the image.
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t at = address + i;
        if (memory.contains(at)) value |= memory.read(at, 1) << (8 * i);
    }
    return value;
}

void spawned_actor_write(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t size,
                         std::uint32_t value) {
    if (size != 1 && size != 2 && size != 4) {
        throw std::invalid_argument("spawned actor write size");
    }
    memory.write(address, size, value);
}

std::uint32_t agent_record_word(LevelLoadMemory& memory, std::uint32_t record, std::int32_t index) {
    const std::uint32_t i = index == -1 ? spawned_actor_read(memory, record + 0x1D8, 4)
                                        : static_cast<std::uint32_t>(index);
    return spawned_actor_read(memory, record + 0x1C8 + 4 * i, 4);
}

std::uint32_t agent_unlock_test(LevelLoadMemory& memory, std::uint32_t record, std::uint32_t flag) {
    const std::uint32_t n = flag & 0xFFu;
    const std::uint32_t word = spawned_actor_read(memory, record + kUnlockWords + 4 * (n / 32), 4);
    return (word >> (n % 32)) & 1u;
}

namespace {

bool agent_flag(const AgentData& agent, std::uint32_t n) {
    const auto word = static_cast<std::uint32_t>(agent.word(kUnlockWords + 4 * (n / 32)));
    return ((word >> (n % 32)) & 1u) != 0;
}

}  // namespace

bool agent_unlock_bit(const AgentData& agent, std::uint32_t flag) {
    return agent_flag(agent, flag % 256);
}

std::vector<std::uint32_t> agent_unlock_row(const AgentData& agent,
                                            std::span<const AgentUnlockRow> table) {
    std::vector<std::uint32_t> values;
    for (const AgentUnlockRow& row : table) {
        if (row.flag < 0 || row.flag >= kUnlockFlags) {
            throw std::runtime_error("00332ac0: unlock row " + row.name + " bit " +
                                     std::to_string(row.flag) + " outside +b08..+b4f");
        }
        if (agent_flag(agent, static_cast<std::uint32_t>(row.flag))) values.push_back(row.value);
    }
    return values;
}

}  // namespace tovik
