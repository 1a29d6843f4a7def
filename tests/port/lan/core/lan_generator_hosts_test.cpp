// The generator world's network bundles as the core fills them, and the
// core's services for generator-spawned NPCs: deletion orders, the
// controller swap's cleanup and the key lookups of notices and script
// components.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"

#include "error_text.h"
#include "generator_net.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lan_generator_hosts_test {

namespace lan = tovik::lan;
using lan::LanNetCore;
using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::test::error_of;

constexpr std::uint32_t kGenerator = 20;
constexpr std::uint32_t kSpawned = 0x0200000B;
// The play's id for the spawned NPC. The host members take this id, and only keys() below turns it
// into the key kSpawned that the core knows.
constexpr std::uint32_t kActor = 7;

// What the bundles' console routines were called with: the address, the
// key in the key cell and the arguments.
struct Routed {
    std::uint32_t address = 0;
    std::uint32_t key = 0;
    std::vector<std::uint32_t> args;
    // Memberwise equality lets a test compare address, key cell and arguments in a single
    // EXPECT_EQ.
    bool operator==(const Routed&) const = default;
};
// At namespace scope because route() is a plain function with no fixture to capture; SetUp empties
// it so that no test sees another's calls.
std::vector<Routed> routed;
std::uint32_t nearest_answer = 0;
// A bound routine receives only memory, host and argument words, so the address it stands in for
// is a template parameter: each instantiation is a separate function that records its own address.
template <std::uint32_t Address>
std::uint32_t route(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    // The key cell is read during the call, so the record shows what the cell held while the
    // routine ran, not what it holds afterwards.
    routed.push_back({Address, m.read(0x01D43D80, 4), std::vector<std::uint32_t>(w.begin(), w.end())});
    if (Address == 0x003CE850) return nearest_answer;
    return Address == 0x0043AB20 ? 1u : 0u;
}

// A built core with one generator and one NPC spawned by it. The tests take a host bundle or
// service from the core, call it, and check the raw words it leaves in the NPC's block.
class GeneratorHosts : public ::testing::Test, protected lan::test::BuiltCore {
protected:
    void SetUp() override {
        routed.clear();
        nearest_answer = 0;
        build_with(lan::lan_translated_routines());
        core->object_manager().register_generator(kGenerator, 0, 0, 0);
        core->object_manager().register_npc(kSpawned, kGenerator);
        // The console address of the NPC's block; the tests add field offsets to it.
        block = core->object_manager().npc_blocks.at(kSpawned);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void wr(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) { core->memory.write(a, size, v); }
    std::function<std::uint32_t(std::uint32_t)> keys() {
        // An actor other than 7 gets a key that was never registered, so the lookup itself
        // succeeds and the refusal comes from the core.
        return [](std::uint32_t actor) { return actor == kActor ? kSpawned : 0x0DEAD000u; };
    }
    std::uint32_t block = 0;
};

TEST_F(GeneratorHosts, TheNetHostPassesTheKeyCellToItsRoutines) {
    core->bind_routine("tovik::lan::gen_info", route<0x0043B190>);
    core->bind_routine("tovik::lan::nearest_player", route<0x003CE850>);
    const tovik::GeneratorNetHost host = core->level_network().generator_net_host();
    EXPECT_EQ(host.network_game, 1);
    EXPECT_EQ(host.hosting, 1);
    EXPECT_EQ(host.local_slot(), 2);
    host.geninfo_43b190();
    // One call with a single argument 0, made while the key cell held 0.
    EXPECT_EQ(routed.back(), (Routed{0x0043B190, 0, {0}}));
    // The host query leaves the cell alone: no answer, also on the host.
    library.session_host_slot.reset();
    EXPECT_FALSE(host.session_host_2ebba0());
    library.session_host_slot = 3;
    EXPECT_EQ(host.session_host_2ebba0(), 3);
    // The nearest player: none, the local player without reading its
    // block, or the key word of another's.
    EXPECT_FALSE(host.nearest_player_3ce850(kGenerator));
    ASSERT_GE(routed.back().args.size(), 2u);
    // The routine is handed the address of the generator's block, although the caller passed the
    // generator's key.
    EXPECT_EQ(routed.back().args[0], core->object_manager().generator_block(kGenerator));
    EXPECT_EQ(routed.back().args[1], 0u);
    // This address stands for the local player. The word at +0x0C is filled with a different
    // value, so the test would fail if the key were read from there and not taken from the object
    // manager.
    nearest_answer = 0x01D40000;
    wr(0x01D4000C, 0x12345678);
    EXPECT_EQ(host.nearest_player_3ce850(kGenerator), core->object_manager().local_player_key());
    // With another player's address the key does come from +0x0C: 0x00680000 + 0x0C holds
    // 0x03000001, which is the answer.
    nearest_answer = 0x00680000;
    wr(0x0068000C, 0x03000001);
    EXPECT_EQ(host.nearest_player_3ce850(kGenerator), 0x03000001u);
    EXPECT_FALSE(host.client_player_3fb8d0(3));
    EXPECT_EQ(error_of([&] { host.netmap_insert_3fb650(99, 1); }),
              "unhosted(0x003fb650): a generator the port did not register (99)");
}

TEST_F(GeneratorHosts, ThePrelogicHostRefusesThePlaysVirtualsAndNeedsTheActorKeys) {
    const tovik::GeneratorNetPrelogicHost host = core->level_network().generator_prelogic_host(keys());
    struct Case {
        std::function<void()> run;
        const char* text;
    };
    // Each entry must raise. The last one passes actor 8, which keys() maps to 0x0dead000, the key
    // shown in its message.
    const Case cases[] = {
        {[&] { host.virtual_20(kActor); }, "unhosted(0x001b4f40): a generator's NPC: its virtual +20 (the play's)"},
        {[&] { host.actor_24(kActor); }, "unhosted(0x001b4970): a generator's NPC: its virtual +24 (the play's)"},
        {[&] { host.virtual_5c(kActor); },
         "unhosted(0x001b53d0): a generator's NPC: its virtual +5c(0) (the play's)"},
        {[&] { host.deactivate_600(kActor); },
         "unhosted(0x001b5190): a generator's NPC: its virtual +60(0) (the play's)"},
        {[&] { host.mark_npc(kActor, 3); }, "unhosted(0x00582730): a control message of kind 3"},
        {[&] { host.word_10(8); }, "unhosted(0x0040c540): an NPC the port did not register (0x0dead000)"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.run), c.text);
    // A bundle can be built without a key function; the refusal comes only when a member needs a
    // key.
    const tovik::GeneratorNetPrelogicHost unmapped = core->level_network().generator_prelogic_host(nullptr);
    EXPECT_EQ(error_of([&] { unmapped.word_3584(kActor); }),
              "unhosted(0x0021f0a0): a generator's NPC without the play's actor keys");
    EXPECT_EQ(error_of([&] { unmapped.despawn_npc(kActor); }),
              "unhosted(0x0021f6c8): a generator's NPC despawn without the play's actor keys");

    // From here the calls succeed: actor 7 becomes kSpawned, and the reads and writes land in that
    // NPC's block.
    EXPECT_EQ(host.word_10(kActor), kSpawned);
    host.write_14(kActor, 1);
    EXPECT_EQ(rd(block + 0x14, 1), 1u);
    // Control kind 2 puts the network controller in place, kind 1 the AI's.
    const std::uint32_t human = 0x00680000;
    // A recognisable word at +0x3584. Kind 2 must keep it at +0x39E0, and kind 1 must clear that
    // copy again.
    wr(block + 0x3584, human);
    host.mark_npc(kActor, 2);
    // The word at +0x3800 tells which controller is in place: 0x004DE2A0 after kind 2, 0x004D9380
    // after kind 1.
    EXPECT_EQ(rd(block + 0x3800), 0x004DE2A0u);
    EXPECT_EQ(rd(block + 0x39E0), human);
    EXPECT_EQ(host.component_58(kActor), false);
    host.mark_npc(kActor, 1);
    EXPECT_EQ(rd(block + 0x3800), 0x004D9380u);
    EXPECT_EQ(rd(block + 0x39E0), 0u);
    // With the word at +0x58 zero the query must answer false and not raise.
    wr(block + 0x58, 0);
    EXPECT_FALSE(host.component_5c(kActor));
}

TEST_F(GeneratorHosts, TheSpawnReceiveHostFillsSixMembersForThePlay) {
    tovik::GeneratorSpawnReceiveHost host = core->level_network().generator_spawn_receive_host(keys());
    // These members come back empty, so the play has to supply them itself.
    EXPECT_FALSE(host.create);
    EXPECT_FALSE(host.register_actor);
    EXPECT_FALSE(host.activate_20);
    EXPECT_FALSE(host.place_msg);
    EXPECT_FALSE(host.actor_id);
    host.remote_controller(kActor);
    EXPECT_EQ(rd(block + 0x3800), 0x004DE2A0u);
    // The call has two effects: the controller in the block changes at once, and one control of
    // kind 2 is queued for the NPC's key.
    EXPECT_EQ(core->npc_transfer().pending_npc_controls, (std::vector<tovik::lan::NpcControl>{{kSpawned, 2, 1}}));
    host.mark_remote(kActor);
    EXPECT_EQ(rd(block + 0x3598, 1), 1u);
    // The controller starts at +0x3800 in the block, and its word at +0x150 receives the key of
    // the generator that spawned the NPC.
    EXPECT_EQ(rd(block + 0x3800 + 0x150), kGenerator);
    // That generator key is looked up in spawn_generators, so without the entry mark_remote
    // raises.
    core->object_manager().spawn_generators.erase(kSpawned);
    EXPECT_EQ(error_of([&] { host.mark_remote(kActor); }), "invalid map<K, T> key");
    const tovik::GeneratorSpawnReceiveHost unmapped = core->level_network().generator_spawn_receive_host(nullptr);
    // Here a missing key function surfaces as the standard library's error for calling an empty
    // std::function, not as a named refusal like the prelogic host's.
    EXPECT_EQ(error_of([&] { unmapped.attach_185970(kActor); }), "bad_function_call");
}

TEST_F(GeneratorHosts, DeletionOrdersAndTheControllerSwapsCleanup) {
    const tovik::lan::SpawnedNpcDeletion order = core->npc_control().capture_spawned_deletion(kSpawned);
    EXPECT_TRUE(core->level_network().spawned_deletion_is_current(order));
    // A block that lost its tag: not current, and no error.
    wr(block + 4, 0);
    EXPECT_FALSE(core->level_network().spawned_deletion_is_current(order));
    // The tag is put back so that the failures below come from the registration number alone.
    wr(block + 4, 0xBEBAAFDE);
    // Released and registered again: the order names an old incarnation.
    core->object_manager().unregister_npc(kSpawned);
    // Key and generator are the same as before; only the registration number tells the two
    // incarnations apart.
    core->object_manager().register_npc(kSpawned, kGenerator);
    EXPECT_EQ(error_of([&] { core->level_network().spawned_deletion_is_current(order); }),
              "Stale spawned NPC deletion incarnation");
    EXPECT_EQ(error_of([&] { core->level_network().cleanup_generator_controller_swap(kSpawned, order.registered); }),
              "Stale generated NPC controller incarnation");
    // Zero is not a wildcard: it is refused like any other number that does not match.
    EXPECT_EQ(error_of([&] { core->level_network().cleanup_generator_controller_swap(kSpawned, 0); }),
              "Stale generated NPC controller incarnation");
    // A fresh capture carries the current number, which the cleanup accepts and logs as its token.
    const tovik::lan::SpawnedNpcDeletion now = core->npc_control().capture_spawned_deletion(kSpawned);
    core->level_network().cleanup_generator_controller_swap(kSpawned, now.registered);
    EXPECT_EQ(core->log_lines.back(), "Generator controller swap cleanup key 0x0200000b token " +
                                          std::to_string(now.registered) + " owned 0->0 refs 0->0");

    // A swap queued before the play's handler: the installation is refused
    // and the swap stays.
    core->npc_transfer().swap_npc_controller({kSpawned, 2, 1});
    EXPECT_EQ(error_of([&] { core->npc_transfer().set_generated_npc_handler([](const tovik::lan::NpcControl&) {}); }),
              "Generated NPC handler requires an empty initial control queue");
    // The refusal must not consume the queued swap.
    EXPECT_EQ(core->npc_transfer().pending_npc_controls.size(), 1u);
}

TEST_F(GeneratorHosts, TheKeysOfNoticesAndScriptComponents) {
    const std::uint32_t generator = core->object_manager().generator_block(kGenerator);
    EXPECT_EQ(core->level_network().generator_notice_key(generator), kGenerator);
    EXPECT_EQ(core->level_network().tagged_block_key(generator), kGenerator);
    EXPECT_FALSE(core->level_network().tagged_block_key(0));
    // A stand-alone object without a block tag: its first word points to a class table, whose
    // entry at +0x0C decides the answer. 0x003CB210 means no key, while an unknown routine raises
    // with its address in the message.
    const std::uint32_t console_object = 0x00680000;
    const std::uint32_t console_class = 0x00681000;
    wr(console_object, console_class);
    wr(console_class + 0x0C, 0x003CB210);
    EXPECT_FALSE(core->level_network().generator_notice_key(console_object));
    EXPECT_FALSE(core->level_network().tagged_block_key(console_object));
    wr(console_class + 0x0C, 0x00123450);
    EXPECT_EQ(error_of([&] { core->level_network().generator_notice_key(console_object); }),
              "unhosted(0x00123450): generator notice native virtual outside its hosted receiver");

    // The script component's NPC: none without a block or a controller,
    // else the key of the controller's owner.
    EXPECT_FALSE(core->level_network().script_component_npc_key(0));
    EXPECT_EQ(core->level_network().script_component_npc_key(block), kSpawned);
    // A zero word at +0x58 counts as having no controller: no key and no error.
    wr(block + 0x58, 0);
    EXPECT_FALSE(core->level_network().script_component_npc_key(block));
    // The controller is rebuilt first, so that the next call gets past the +0x58 check and fails
    // on the cleared owner word at +0x3830.
    core->npc_transfer().make_ai_controller_again(block);
    wr(block + 0x3830, 0);
    EXPECT_EQ(error_of([&] { core->level_network().script_component_npc_key(block); }),
              "unhosted(0x0014a670): NPC script component without its hosted actor projection");
    // The refusals above must also leave the console's stack pointer where it started.
    EXPECT_EQ(core->stack_pointer, 0x01F00000u);
}

}  // namespace lan_generator_hosts_test
