/*
 * Answers calls that name a console routine by address and act on a spawned NPC's memory image.
 * The dispatcher first searches a small sorted table of session services, then the NPC routines'
 * list; it checks the argument count against the row it found and runs that row's function. An
 * address in neither place throws. One of the services is the constructor, whose own routine calls
 * go out through the host. The agent record lookups behind two other services can also be called
 * directly, and the unlock tests have a counterpart for native agent records.
 */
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
// This is 576, so valid flags run from 0 to 575. Only agent_unlock_row reaches that far; the two
// single-flag tests keep to 0 to 255, the first eight words.
constexpr std::int32_t kUnlockFlags = 18 * 32;

// The answer is 0 whatever the argument is, but the dispatcher still insists on exactly one.
std::uint32_t ai_player_predicate(SpawnedActorHost&, LevelLoadMemory&, Args) {
    return 0;
}

std::uint32_t agent_record_service(SpawnedActorHost&, LevelLoadMemory& memory, Args args) {
    // Argument words are unsigned, so the cast turns 0xFFFFFFFF into the -1 that selects the
    // current index.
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

// The dispatcher compares the argument count before it calls the function, which is why the
// service functions index their arguments without a check of their own.
struct ServiceRow {
    std::uint32_t address;
    const char* message;  // the argument-count error, which names the service
    std::size_t arguments;
    Service serve;
};

// The services the session adds to the NPC AI's routines on the spawned
// actor's image (spawned_npc_routines.h, which serves every other address):
// the agent records' and the reset constructor. Sorted by address.
constexpr std::array<ServiceRow, 5> kServices{{
    {0x0012f370, "AI player predicate requires one argument", 1, ai_player_predicate},
    {0x001314f0, "Agent record accessor requires two arguments", 2, agent_record_service},
    {0x00184cd0, "Spawned NPC +3598 accessor requires one argument", 1, npc_3598_accessor},
    {0x001b8130, "Reset actor constructor requires nine arguments", 9, reset_actor_constructor},
    {0x00332f90, "Agent unlock test requires two arguments", 2, agent_unlock_service},
}};

// The binary search in own_service depends on ascending addresses, so a row put in the wrong place
// stops the build.
static_assert(std::is_sorted(kServices.begin(), kServices.end(),
                             [](const ServiceRow& a, const ServiceRow& b) {
                                 return a.address < b.address;
                             }));

const ServiceRow* own_service(std::uint32_t address) {
    // Finds the first row whose address is not below the wanted one, which need not be a match:
    // 0x00131500 lands on the row of 0x00184cd0 and the equality test turns it down. The end is
    // tested first because it cannot be dereferenced.
    const auto row = std::lower_bound(
        kServices.begin(), kServices.end(), address,
        [](const ServiceRow& r, std::uint32_t wanted) { return r.address < wanted; });
    return row == kServices.end() || row->address != address ? nullptr : &*row;
}

// Each address has one place: a session service that the NPC routines'
// list serves too would shadow it.
void check_one_place_per_address() {
    for (const ServiceRow& row : kServices)
        if (find_spawned_npc_row(row.address) != nullptr)
            throw std::logic_error("Spawned actor: console routine " + hex8(row.address) +
                                   " is served by the session and by the NPC routines' list.");
}

}  // namespace

std::uint32_t spawned_actor_services(SpawnedActorHost& host, LevelLoadMemory& memory,
                                     std::uint32_t address, std::span<const std::uint32_t> args) {
    // The static runs the check once, on the first call. If the check throws, the static stays
    // uninitialized and the next call tries again.
    static const bool checked = (check_one_place_per_address(), true);
    (void)checked;
    if (const ServiceRow* row = own_service(address)) {
        if (args.size() != row->arguments) throw std::invalid_argument(row->message);
        return row->serve(host, memory, args);
    }
    const SpawnedNpcRoutine* routine = find_spawned_npc_row(address);
    if (routine == nullptr)
        throw std::runtime_error("Spawned actor: unhosted ZH service at " + hex8(address));
    if (args.size() != routine->arguments) throw std::invalid_argument(routine->argument_error);
    return routine->routine(host, memory, args);
}

std::uint32_t agent_record_word(LevelLoadMemory& memory, std::uint32_t record, std::int32_t index) {
    // The current index lies four words into the same table, so index 4 reads that index itself.
    // Index 2 reads +0x1D0.
    const std::uint32_t i = index == -1 ? spawned_actor_read(memory, record + 0x1D8, 4)
                                        : static_cast<std::uint32_t>(index);
    return spawned_actor_read(memory, record + 0x1C8 + 4 * i, 4);
}

std::uint32_t agent_unlock_test(LevelLoadMemory& memory, std::uint32_t record, std::uint32_t flag) {
    // Flag 300 is cut to 44, which is bit 12 of the word at +0xB0C.
    const std::uint32_t n = flag & 0xFFu;
    const std::uint32_t word = spawned_actor_read(memory, record + kUnlockWords + 4 * (n / 32), 4);
    return (word >> (n % 32)) & 1u;
}

namespace {

// The flag number is not checked here: one caller reduces it modulo 256 and the other tests its
// range first.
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
        // The range is tested before the bit, so a bad row throws and the values gathered so far
        // are lost. Flags are not reduced here: 300 is bit 12 of word 9, whereas agent_unlock_bit
        // would take it as 44.
        if (row.flag < 0 || row.flag >= kUnlockFlags) {
            throw std::runtime_error("00332ac0: unlock row " + row.name + " bit " +
                                     std::to_string(row.flag) + " outside +b08..+b4f");
        }
        if (agent_flag(agent, static_cast<std::uint32_t>(row.flag))) values.push_back(row.value);
    }
    return values;
}

}  // namespace tovik
