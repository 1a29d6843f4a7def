// The network side of an NPC's deletion or reset, in step with the play's
// own teardown: the play runs the console-side phases handed to it, and the
// core checks afterwards that each ran once and in order.

#include "lan_net_core.h"

#include "console_address.h"
#include "netmap.h"
#include "player_state.h"
#include "lan_net_npc_control.h"
#include "lan_net_object_manager.h"

#include <stdexcept>
#include <string>

namespace tovik::lan {

namespace {

// Deletion of a generator-spawned NPC and reset of an authored one follow the same path: inside a
// load transaction they check the core's maps, read the NetMap id and controller table from the
// block, and only then hand control to the play's callback. The callback calls back into lambdas
// that end in the shared cleanup helper, and run counters kept on the stack are checked once it
// returns. Only after that check do the core's maps change: deletion unregisters the key, while
// reset registers the same key on the same block and rebuilds its network entries.
constexpr std::uint32_t kLiveTag = 0xBEBAAFDE;
constexpr std::uint32_t kAiController = 0x004D9380;
// Both are compared with a controller's first word, which names its method table.
constexpr std::uint32_t kNetNpcController = 0x004DE2A0;
constexpr std::uint32_t kControllerCheck = 0x003CCF30;
// Console routines take the key by address, so it is written to this cell first. Other code uses
// the same cell, so its content holds only until the next writer.
constexpr std::uint32_t kScratchKey = 0x01D43D80;

// What the cleanup did, kept for the log line. Both stay false outside a network game, where the
// cleanup returns early.
struct CleanupResult {
    bool erased = false;
    bool released = false;
};

// The controller's method table, refused unless it is the AI or the
// network NPC controller's.
std::uint32_t controller_table(LevelLoadMemory& m, std::uint32_t controller, const char* refusal) {
    // A null controller yields table 0, which matches neither known table, so it is refused by the
    // same check and address 0 is not read.
    const std::uint32_t table = controller == 0 ? 0 : m.read(controller, 4);
    if (table != kAiController && table != kNetNpcController)
        LanNetCore::throw_unhosted(kControllerCheck, refusal);
    return table;
}

std::string yes_no(bool value, const char* yes, const char* no) {
    return value ? yes : no;
}

}  // namespace

SpawnedNpcDeletion LanNpcControl::capture_spawned_deletion(std::uint32_t key) const {
    if (core_.load_pump_running()) throw std::logic_error("Spawned deletion capture during load pump");
    // The generator map holds 0 for an NPC the level authored, so a zero entry is refused just
    // like a missing one.
    const auto generator = core_.object_manager().spawn_generators.find(key);
    const auto found = core_.object_manager().npc_blocks.find(key);
    if (generator == core_.object_manager().spawn_generators.end() || generator->second == 0 || found == core_.object_manager().npc_blocks.end())
        throw std::invalid_argument("Spawned deletion requires a registered generator NPC");
    SpawnedNpcDeletion order;
    order.key = key;
    order.block = found->second;
    // The incarnation tells this registration of the key from a later one that may reuse both key
    // and block.
    order.registered = core_.object_manager().object_for_key(key);
    return order;
}

namespace {

// The network cleanup phase: detaches the controller and, in a network
// game, releases the engine object held here, erases the NetMap entry and
// marks the NPC inactive in the ownership tables.
CleanupResult network_cleanup(LanNetCore& core, std::uint32_t block, std::uint32_t network_id) {
    LevelLoadMemory& m = core.memory;
    CleanupResult result;
    // This happens outside a network game too. The block no longer names its controller
    // afterwards, so both callers read the method table before the cleanup can run.
    m.write(block + 88, 4, 0);
    const LanNetCore::StackFrame frame(core, 128);
    if (m.read(0x005721C8, 1) == 0) return result;
    // Only an object owned here is released, but the block's pointer is cleared either way, so the
    // block does not keep naming it.
    if (const std::uint32_t engine = m.read(block + 0x3584, 4); engine != 0) {
        if (net_human_owned_here(m, core, engine, core.stack_pointer)) {
            const std::uint32_t words[] = {m.read(engine + 36, 4)};
            core.call(m, 0x002EC2A8, words);
            result.released = true;
        }
        m.write(block + 0x3584, 4, 0);
    }
    // The id comes from the caller, who read it before the teardown began, so the lookup does not
    // depend on what the teardown left in the block.
    result.erased = netmap_erase(m, core, network_id) != 0;
    // The guard word takes the last four of the 128 bytes the frame reserves. The inactive mark
    // has to fall between the two guard calls.
    const std::uint32_t guard = core.stack_pointer + 124;
    const std::uint32_t begin[] = {guard};
    const std::uint32_t inactive[] = {guard, block + 12};
    const std::uint32_t end[] = {guard, 0xFFFFFFFFu};
    core.call(m, 0x00436C00, begin);
    core.call(m, 0x00433CE0, inactive);
    core.call(m, 0x00436BA0, end);
    return result;
}

}  // namespace

bool LanNpcControl::delete_spawned_npc(
    const SpawnedNpcDeletion& order,
    const std::function<void(std::function<void()>, std::function<void()>)>& teardown) {
    if (!teardown) throw std::invalid_argument("Spawned deletion requires live teardown");
    bool deleted = false;
    core_.run_load_transaction([&] {
        // The maps are read again inside the transaction, since the order may have been captured
        // much earlier. An order captured at incarnation 7 is refused if the key is now registered
        // as 9, even on the same block. The zero test also refuses a default-constructed order.
        const SpawnedNpcDeletion current = capture_spawned_deletion(order.key);
        if (order.registered == 0 || order.block != current.block ||
            order.registered != current.registered)
            throw std::logic_error("Stale spawned NPC deletion incarnation");
        const std::uint32_t block = order.block;
        // Without the live tag the block is already gone: the teardown is not called, the maps
        // stay as they are and the method returns false.
        if (core_.memory.read(block + 4, 4) != kLiveTag) return;
        const std::uint32_t network_id = core_.memory.read(block + 16, 4);
        // Checked ahead of the teardown, so an unknown controller is refused before either phase
        // has run.
        const std::uint32_t table =
            controller_table(core_.memory, core_.memory.read(block + 88, 4),
                             "Spawned deletion controller is neither AI nor NetNPC");
        int controller_runs = 0;
        int network_runs = 0;
        CleanupResult result;
        // Both lambdas refer to locals of this transaction, so the teardown must call them before
        // it returns and must not keep them.
        const std::function<void()> controller_cleanup = [&] {
            if (controller_runs != 0 || network_runs != 0)
                throw std::logic_error("Spawned controller cleanup repeated or out of order");
            ++controller_runs;
            const std::uint32_t words[] = {block + 12};
            core_.call(core_.memory, 0x0042DF20, words);
        };
        const std::function<void()> net_cleanup = [&] {
            // Demanding exactly one controller run enforces the order: the network phase clears
            // the block's controller pointer, so the controller phase has to come first.
            if (network_runs != 0 || controller_runs != 1)
                throw std::logic_error("Spawned network cleanup repeated or before controller");
            ++network_runs;
            result = network_cleanup(core_, block, network_id);
        };
        teardown(controller_cleanup, net_cleanup);
        // A teardown that skipped a phase ends here, before the key is unregistered.
        if (controller_runs != 1 || network_runs != 1)
            throw std::logic_error("Spawned deletion omitted native destructor phase");
        core_.object_manager().unregister_npc(order.key);
        core_.log_lines.push_back("Spawned network deletion key 0x" + hex8(order.key) + " block 0x" +
                            hex8(block) + " controller 0x" + hex8(table) + ", +10 0x" +
                            hex8(network_id) + ", map " +
                            yes_no(result.erased, "erased", "absent") + ", HNE " +
                            yes_no(result.released, "released", "not released"));
        deleted = true;
    });
    return deleted;
}

void LanNpcControl::reset_authored_npc(std::uint32_t key,
                                    const std::function<void(std::function<void()>)>& lifecycle,
                                    const std::function<void()>& after) {
    if (!lifecycle || !after)
        throw std::invalid_argument("Authored NPC reset requires lifecycle callbacks");
    core_.run_load_transaction([&] {
        // The mirror of the deletion's test: the key must have a generator entry and that entry
        // must be 0.
        const auto generator = core_.object_manager().spawn_generators.find(key);
        if (!core_.object_manager().npc_blocks.contains(key) || generator == core_.object_manager().spawn_generators.end() ||
            generator->second != 0)
            throw std::invalid_argument(
                "Authored NPC reset requires a non-generated registered NPC");
        const std::uint32_t block = core_.object_manager().npc_blocks.at(key);
        const std::uint32_t old_id = core_.memory.read(block + 16, 4);
        const std::uint32_t table = controller_table(
            core_.memory, core_.memory.read(block + 88, 4), "ResetNpc controller is neither AI nor NetNPC");
        int runs = 0;
        CleanupResult result;
        lifecycle([&] {
            if (runs != 0) throw std::logic_error("ResetNpc network destructor repeated");
            ++runs;
            result = network_cleanup(core_, block, old_id);
        });
        if (runs != 1) throw std::logic_error("ResetNpc omitted network destructor phase");
        // Runs after the network destructor but while the key still maps to its block; the maps
        // are emptied only below.
        after();
        core_.object_manager().npc_blocks.erase(key);
        core_.object_manager().spawn_generators.erase(key);
        core_.object_manager().incarnations.erase(key);
        // Putting the block at the back of the free list lets the registration that follows take
        // it up again. The check after it refuses any other block, since the play's NPC keeps its
        // storage.
        core_.object_manager().npc_block_free_list.push_back(block);
        core_.object_manager().register_npc(key, 0);
        if (core_.object_manager().npc_blocks.at(key) != block) throw std::logic_error("ResetNpc changed shadow storage");
        core_.memory.write(block + 44, 1, 1);
        core_.memory.write(block + 20, 1, 1);
        // Read afresh, because the cleanup zeroed the old pointer and the registration has since
        // set up the block's controller.
        const std::uint32_t controller = core_.memory.read(block + 88, 4);
        core_.memory.write(controller + 20, 1, 1);
        core_.memory.write(controller + 321, 1, 52);
        core_.memory.write(controller + 345, 1, 1);
        // The NPC's entry in the ownership tables.
        core_.memory.write(kScratchKey, 4, key);
        // The ownership routine gets the address of the key cell, not the key, so the write above
        // must come first.
        const std::uint32_t add[] = {0, kScratchKey, 0xFFFFFFFFu};
        core_.call(core_.memory, 0x00435F30, add);
        // An NPC built before the session ran is built again: before the
        // session runs it is registered with the console network code
        // afresh, and it is announced as a named NPC again.
        if (early_authored.contains(key)) early_authored_order.push_back(key);
        if (core_.memory.read(0x005721D0, 1) == 0) authored_registered.erase(key);
        named_after_ready.erase(key);
        named_npc_flags[key] = false;
        authored_npc_resets.insert(key);
        // Looks the new entry up only to log its owner byte; a zero result is logged as absent.
        const std::uint32_t entry = [&] {
            const std::uint32_t find[] = {kScratchKey, 0};
            return core_.call(core_.memory, 0x004361C0, find);
        }();
        const std::string owner = entry == 0 ? "absent" : std::to_string(core_.memory.read(entry + 4, 1));
        core_.log_lines.push_back(
            "ResetNpc network lifecycle key 0x" + hex8(key) + " controller 0x" + hex8(table) +
            " -> 004d9380, +10 0x" + hex8(old_id) + " -> " + hex8(core_.memory.read(block + 16, 4)) +
            ", old map " + yes_no(result.erased, "erased", "absent") + ", new map absent, HNE " +
            yes_no(result.released, "released", "not released") + ", NPCInfo owner " + owner);
    });
}

}  // namespace tovik::lan
