#include "spawned_actor_services.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "agent_data.h"
#include "console_address.h"
#include "level_load_memory.h"
#include "spawned_actor_host.h"
#include "spawned_npc_routines.h"

namespace tovik {
namespace {

using Args = std::span<const std::uint32_t>;
using Service = std::uint32_t (*)(SpawnedActorHost&, LevelLoadMemory&, Args);

// The agent record's unlock flags: eighteen words from +B08.
constexpr std::uint32_t kUnlockWords = 0xB08;
constexpr std::int32_t kUnlockFlags = 18 * 32;

std::uint32_t ai_player_predicate(SpawnedActorHost&, LevelLoadMemory&, Args) {
    return 0;
}

std::uint32_t agent_record_service(SpawnedActorHost&, LevelLoadMemory& memory, Args args) {
    return agent_record_word(memory, args[0], static_cast<std::int32_t>(args[1]));
}

std::uint32_t npc_3598_accessor(SpawnedActorHost&, LevelLoadMemory& memory, Args args) {
    return spawned_actor_read(memory, args[0] + 0x3598, 1);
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
    Service serve;
};

// Sorted by address. Most rows are the NPC AI's routines on the spawned
// actor's image (component and body construction, inventory, clips, model
// attachments, teardown, strings); the rest are the agent records' and the
// reset constructor.
constexpr std::array<ServiceRow, 25> kServices{{
    {0x00129360, "ZH strcpy requires two arguments", 2, zh_strcpy},
    {0x001294f8, "ZH strlen requires one argument", 1, zh_strlen},
    {0x0012f370, "AI player predicate requires one argument", 1, ai_player_predicate},
    {0x001314f0, "Agent record accessor requires two arguments", 2, agent_record_service},
    {0x00143c50, "Inventory equip-first requires one argument", 1, inventory_equip_first},
    {0x00143df0, "Inventory add requires seven arguments", 7, inventory_add},
    {0x00144c70, "Inventory destructor requires two arguments", 2, inventory_destructor},
    {0x00147840, "Weapon record lookup requires two arguments", 2, weapon_record_lookup},
    {0x00158550, "AI component destructor requires two arguments", 2, ai_component_destructor},
    {0x00158bc0, "AI runtime initializer requires two arguments", 2, ai_runtime_initializer},
    {0x0016f5b0, "Spawned actor AI base requires two arguments", 2, spawned_actor_ai_base},
    {0x00184cd0, "Spawned NPC +3598 accessor requires one argument", 1, npc_3598_accessor},
    {0x001861f0, "Clips for actor requires two arguments", 2, clips_for_actor},
    {0x001a02c0, "Actor unlink requires one argument", 1, actor_unlink},
    {0x001ae450, "Spawned actor AI requires four arguments", 4, spawned_actor_ai},
    // The destructor also reads the stack word 01F00000, which the routine
    // takes beside its two arguments.
    {0x001b57c0, "Spawned NPC destructor requires two arguments", 2, spawned_npc_destructor},
    {0x001b5fe0, "Spawned NPC body requires ten arguments", 10, spawned_npc_body},
    {0x001b6a60, "Item list init requires one argument", 1, item_list_init},
    {0x001b8130, "Reset actor constructor requires nine arguments", 9, reset_actor_constructor},
    {0x002300d0, "AI component binding requires two arguments", 2, ai_component_binding},
    {0x00332f90, "Agent unlock test requires two arguments", 2, agent_unlock_service},
    {0x0038c5e0, "Model attach refresh requires one argument", 1, model_attach_refresh},
    {0x0038c7d0, "Model attach requires three arguments", 3, model_attach},
    {0x003cce30, "Actor component attachment requires two arguments", 2,
     actor_component_attachment},
    {0x003ccf30, "Component release requires one argument", 1, component_release},
}};

static_assert(std::is_sorted(kServices.begin(), kServices.end(),
                             [](const ServiceRow& a, const ServiceRow& b) {
                                 return a.address < b.address;
                             }));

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
    return row->serve(host, memory, args);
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
