// Deleting a spawned NPC and resetting an authored one: the play's teardown
// runs the console-side phases, which must each run once and in order.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"

#include "console_address.h"
#include "error_text.h"
#include "lan_net_npc_control.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lan_npc_lifecycle_test {

namespace lan = tovik::lan;
using tovik::test::error_of;
using Phase = std::function<void()>;

// Two NPCs are registered on a freshly built core, one with a generator and one without, and taken
// through the two lifecycle calls of npc_control. A deletion first captures an order for the key
// and then hands that order and a teardown callback to delete_spawned_npc. A reset takes the key
// and its callbacks directly. Both calls pass the callback the phases it has to run itself, and
// the tests vary which it runs, how often and in what order. Refusals are matched by their exact
// text, and block memory, npc_blocks and the log show what was changed.
constexpr std::uint32_t kSpawned = 0x0A000005;
constexpr std::uint32_t kAuthored = 0x0A000006;

class NpcLifecycle : public ::testing::Test, protected lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(lan::lan_translated_routines());
        // The second argument decides which call accepts the key: 3 makes a generator NPC, which
        // can be deleted but not reset, and 0 an authored one, where it is the other way round.
        core->object_manager().register_npc(kSpawned, 3);
        core->object_manager().register_npc(kAuthored, 0);
    }
    // A new order is captured on each call, so a refusal seen through this helper comes from the
    // teardown and not from a stale order.
    bool remove(std::function<void(Phase, Phase)> teardown) {
        return core->npc_control().delete_spawned_npc(core->npc_control().capture_spawned_deletion(kSpawned), teardown);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
};

TEST_F(NpcLifecycle, ASpawnedNpcIsDeletedOutsideANetworkGame) {
    // The block address and its id word have to be read before the deletion, which takes the key
    // out of npc_blocks. The memory itself can still be read afterwards.
    const std::uint32_t block = core->object_manager().npc_blocks.at(kSpawned);
    const std::uint32_t id = rd(block + 16);
    std::vector<std::string> order;
    EXPECT_TRUE(remove([&](Phase controller, Phase network) {
        order.push_back("play");
        controller();
        network();
    }));
    EXPECT_EQ(order.size(), 1u);
    EXPECT_FALSE(core->object_manager().npc_blocks.contains(kSpawned));
    // The word at +88 points to the block's controller, so zero means it was detached.
    EXPECT_EQ(rd(block + 88), 0u);
    // Offset 16 appears in the log in hex, as +10.
    EXPECT_EQ(core->log_lines.back(), "Spawned network deletion key 0x0a000005 block 0x" +
                                          tovik::hex8(block) + " controller 0x004d9380, +10 0x" +
                                          tovik::hex8(id) + ", map absent, HNE not released");
}

TEST_F(NpcLifecycle, PhasesOutOfOrderRepeatedOrOmittedAreRefused) {
    struct Case {
        std::function<void(Phase, Phase)> teardown;
        const char* text;
    };
    const Case cases[] = {
        {[](Phase, Phase network) { network(); },
         "Spawned network cleanup repeated or before controller"},
        {[](Phase controller, Phase) { controller(); },
         "Spawned deletion omitted native destructor phase"},
        {[](Phase controller, Phase) {
             controller();
             controller();
         },
         "Spawned controller cleanup repeated or out of order"},
        {[](Phase controller, Phase network) {
             controller();
             network();
             network();
         },
         "Spawned network cleanup repeated or before controller"},
    };
    // The cases share one NPC. The last one gets past its first controller() although earlier
    // cases ran that phase too, so phase progress belongs to a single deletion.
    for (const Case& c : cases) {
        const std::size_t lines = core->log_lines.size();
        EXPECT_EQ(error_of([&] { remove(c.teardown); }), c.text);
        EXPECT_EQ(core->log_lines.size(), lines);
        // In the last case both phases have run once before the repeat is refused, yet the block
        // is still registered: running the phases does not by itself remove the key.
        EXPECT_TRUE(core->object_manager().npc_blocks.contains(kSpawned));
    }
    EXPECT_EQ(error_of([&] { remove(nullptr); }), "Spawned deletion requires live teardown");
}

TEST_F(NpcLifecycle, AGoneBlockOrAStaleOrderDeletesNothing) {
    const auto order = core->npc_control().capture_spawned_deletion(kSpawned);
    const std::uint32_t block = core->object_manager().npc_blocks.at(kSpawned);
    // A zero at +4 marks the block as gone. That is an ordinary false result without an error, and
    // the teardown is not called.
    core->memory.write(block + 4, 4, 0);
    bool called = false;
    EXPECT_FALSE(core->npc_control().delete_spawned_npc(order, [&](Phase, Phase) { called = true; }));
    EXPECT_FALSE(called);

    // An order taken before the NPC was released and registered again names
    // an old incarnation.
    core->memory.write(block + 4, 4, 0xBEBAAFDE);
    // With the word at +4 restored, the refusal below can only come from the order's age and not
    // from a gone block.
    const auto before = core->npc_control().capture_spawned_deletion(kSpawned);
    core->object_manager().unregister_npc(kSpawned);
    // Key and generator number are the same as before, so neither can tell the two registrations
    // apart.
    core->object_manager().register_npc(kSpawned, 3);
    EXPECT_EQ(error_of([&] { core->npc_control().delete_spawned_npc(before, [](Phase, Phase) {}); }),
              "Stale spawned NPC deletion incarnation");
    // Only a registered generator NPC has a deletion order, and none is
    // taken while the load pump runs.
    EXPECT_EQ(error_of([&] { core->npc_control().capture_spawned_deletion(kAuthored); }),
              "Spawned deletion requires a registered generator NPC");
    EXPECT_EQ(error_of([&] { core->npc_control().capture_spawned_deletion(0x0A0000FF); }),
              "Spawned deletion requires a registered generator NPC");
    core->start_load_pump();
    // kSpawned is registered again by now and would otherwise be accepted, so the running pump is
    // the reason for this refusal.
    EXPECT_EQ(error_of([&] { core->npc_control().capture_spawned_deletion(kSpawned); }),
              "Spawned deletion capture during load pump");
    core->stop_load_pump();
}

TEST_F(NpcLifecycle, AnAuthoredResetRunsTheDestructorOnceAndKeepsTheBlock) {
    const std::uint32_t block = core->object_manager().npc_blocks.at(kAuthored);
    const std::uint32_t old_id = rd(block + 16);
    EXPECT_EQ(error_of([&] {
                  core->npc_control().reset_authored_npc(
                      kAuthored, [](Phase) {}, [] {});
              }),
              "ResetNpc omitted network destructor phase");
    bool called = false;
    // The kind of NPC is checked before the callback runs, so a refused key has nothing torn down.
    EXPECT_EQ(error_of([&] {
                  core->npc_control().reset_authored_npc(
                      kSpawned, [&](Phase) { called = true; }, [] {});
              }),
              "Authored NPC reset requires a non-generated registered NPC");
    EXPECT_FALSE(called);
    EXPECT_EQ(error_of([&] { core->npc_control().reset_authored_npc(kAuthored, nullptr, [] {}); }),
              "Authored NPC reset requires lifecycle callbacks");

    bool after = false;
    core->npc_control().reset_authored_npc(
        kAuthored, [](Phase destructor) { destructor(); }, [&] { after = true; });
    EXPECT_TRUE(after);
    // Unlike a deletion, a reset keeps the block at its address and renews what is in it.
    EXPECT_EQ(core->object_manager().npc_blocks.at(kAuthored), block);
    EXPECT_EQ(rd(block + 44, 1), 1u);
    EXPECT_EQ(rd(block + 20, 1), 1u);
    // The controller pointer is read again after the reset because the destructor detaches the old
    // one.
    const std::uint32_t controller = rd(block + 88);
    EXPECT_EQ(rd(controller + 321, 1), 52u);
    EXPECT_EQ(rd(controller + 345, 1), 1u);
    EXPECT_TRUE(core->npc_control().authored_npc_resets.contains(kAuthored));
    EXPECT_EQ(
        core->log_lines.back(),
        "ResetNpc network lifecycle key 0x0a000006 controller 0x004d9380 -> 004d9380, +10 0x" +
            tovik::hex8(old_id) + " -> " + tovik::hex8(rd(block + 16)) +
            ", old map absent, new map absent, HNE not released, NPCInfo owner 255");

    // A destructor run twice: the first run's detached controller stays.
    EXPECT_EQ(error_of([&] {
                  core->npc_control().reset_authored_npc(
                      kAuthored,
                      [](Phase destructor) {
                          destructor();
                          destructor();
                      },
                      [] {});
              }),
              "ResetNpc network destructor repeated");
    // The refusal does not undo the first destructor run, which leaves the block without a
    // controller. That is why this case comes last.
    EXPECT_EQ(rd(block + 88), 0u);
}

TEST_F(NpcLifecycle, AnAuthoredResetForgetsItsRegistrationUntilTheSessionRuns) {
    struct Case {
        bool early;
        bool running;
        std::vector<std::uint32_t> order;
        bool registered;
    };
    // An early key is appended once more and not replaced, so {kAuthored} becomes {kAuthored,
    // kAuthored}. A late key adds nothing. Whether the registration survives depends on the
    // running byte alone.
    const Case cases[] = {
        {true, false, {kAuthored, kAuthored}, false},
        {true, true, {kAuthored, kAuthored}, true},
        {false, false, {}, false},
        {false, true, {}, true},
    };
    for (const Case& c : cases) {
        // All cases use one core, so entries left by an earlier case would lengthen the expected
        // order.
        core->npc_control().early_authored.clear();
        core->npc_control().early_authored_order.clear();
        if (c.early) {
            core->npc_control().early_authored.insert(kAuthored);
            core->npc_control().early_authored_order.push_back(kAuthored);
        }
        core->npc_control().authored_registered = {kAuthored};
        core->npc_control().named_after_ready = {kAuthored};
        core->npc_control().named_npc_flags[kAuthored] = true;
        core->memory.write(0x005721D0, 1, c.running ? 1 : 0);
        core->npc_control().reset_authored_npc(kAuthored, [](Phase destructor) { destructor(); }, [] {});
        const std::string at = std::string(c.early ? "early" : "late") +
                               (c.running ? ", running" : ", not running");
        EXPECT_EQ(core->npc_control().early_authored_order, c.order) << at;
        EXPECT_EQ(core->npc_control().authored_registered.contains(kAuthored), c.registered) << at;
        EXPECT_FALSE(core->npc_control().named_after_ready.contains(kAuthored)) << at;
        // The flag is set to false but its entry stays, since at() would throw on an erased key.
        EXPECT_FALSE(core->npc_control().named_npc_flags.at(kAuthored)) << at;
    }
}

}  // namespace lan_npc_lifecycle_test
