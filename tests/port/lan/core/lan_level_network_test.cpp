// A level's network life on two consoles of one LAN game, each a core with
// the translated network routines: the level start, the setup through the
// play's level-start callbacks, the same NPC registered on both, its
// activation on the host reaching the joiner as the remote controller and
// its global deactivation taking it out of the joiner's NetObjectMgr map
// again, then the cleanup and the next level's start. The engine between
// them is the test's: what one console's pack-and-send (0x003fb020) is
// given for a client reaches the other's receive routine as the wire
// message its receive reads.

#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_library.h"

#include "error_text.h"
#include "lan_net_engine_objects.h"
#include "lan_net_generic_messages.h"
#include "lan_net_journal.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"
#include "lan_net_system_messages.h"
#include "lan_net_typed_receives.h"
#include "lan_net_world_receives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace lan_level_network_test {

namespace lan = tovik::lan;
using lan::LanNetCore;
using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::test::error_of;

constexpr std::uint32_t kNpcKey = 0x0100002A;  // an authored NPC: the same key on every console
constexpr std::uint32_t kAiController = 0x004D9380;
constexpr std::uint32_t kRemoteController = 0x004DE2A0;
constexpr std::uint32_t kTerrainActivationClass = 0x004E0F00;

// The session routines the setup runs, in the order each console ran them.
std::vector<std::uint32_t> routine_calls;
template <std::uint32_t Address>
std::uint32_t record_routine(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    routine_calls.push_back(Address);
    return 0;
}

// The messages in flight: class, key, the words +0x24 and +0x28, the client.
struct InFlight {
    std::uint32_t klass = 0;
    std::uint32_t key = 0;
    std::uint32_t slot = 0;
    std::uint32_t mode = 0;
    std::uint32_t client = 0;
};
std::deque<InFlight> in_flight;
std::uint32_t level_pack_and_send(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    in_flight.push_back({m.read(w[1], 4), w[0], m.read(w[1] + 0x24, 4), m.read(w[1] + 0x28, 1), w[3]});
    return 0;
}

// The play's level-start callbacks: the network level load registers the
// level's NPC on the console's core.
class LevelStart final : public LevelLoadHost {
public:
    explicit LevelStart(LanNetCore& core) : core_(core) {}
    std::uint32_t call(LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) override {
        if (address != 0x001350E0) return core_.call(m, address, args);
        ++loads;
        core_.object_manager().register_npc(kNpcKey, 0);
        return 0;
    }
    int loads = 0;

private:
    LanNetCore& core_;
};

struct Console : lan::test::BuiltCore {
    std::unique_ptr<LevelStart> level;
    std::vector<tovik::lan::NpcControl> swaps;

    void make(bool host, std::uint16_t slot) {
        library.local_index = slot;
        build_with(lan::lan_translated_routines(), host);
        core->memory.write(0x00494178, 4, slot);
        core->bind_routine("cHNE_StartUpdateThread", record_routine<0x0042A770>);
        core->bind_routine("tovik::lan::session_begin", record_routine<0x0042A1B0>);
        core->bind_routine("tovik::lan::network_update", record_routine<0x00429D30>);
        core->bind_routine("tovik::lan::netmap_apply_creations", record_routine<0x00185840>);
        core->bind_routine("tovik::lan::announce_to_connected_clients", record_routine<0x003FA5D0>);
        core->bind_routine("tovik::lan::send_message", level_pack_and_send);
        // Both consoles are in the game.
        core->memory.write(0x0055C780, 1, 2);
        core->memory.write(0x0055C781, 1, 2);
        level = std::make_unique<LevelStart>(*core);
        core->npc_transfer().authored_npc_swap_hook = [this](const tovik::lan::NpcControl& c) { swaps.push_back(c); };
    }
    std::uint32_t block_word(std::uint32_t offset) {
        return core->memory.read(core->object_manager().npc_blocks.at(kNpcKey) + offset, 4);
    }
    bool logged(const std::string& line) const {
        for (const std::string& l : core->log_lines)
            if (l == line) return true;
        return false;
    }
};

class TwoConsoles : public ::testing::Test {
protected:
    void SetUp() override {
        routine_calls.clear();
        in_flight.clear();
        host.make(true, 0);
        joiner.make(false, 1);
    }
    // The engine delivers what is in flight to the console of its client
    // through the class's receive routine.
    void deliver() {
        while (!in_flight.empty()) {
            const InFlight f = in_flight.front();
            in_flight.pop_front();
            Console& to = f.client == 0 ? host : joiner;
            if (f.klass != kTerrainActivationClass) continue;
            constexpr std::uint32_t kInbox = 0x01E00000;
            auto& m = to.core->memory;
            m.write(kInbox, 4, 0x40);
            m.write(kInbox + 4, 4, f.key);
            m.write(kInbox + 8, 2, f.slot);
            m.write(kInbox + 10, 2, f.mode);
            const std::uint32_t args[] = {0, 0, f.client == 0 ? 1u : 0u, kInbox};
            EXPECT_EQ(to.core->call(m, 0x00431D60, args), 12u);
        }
    }
    void start_level() {
        for (Console* c : {&host, &joiner}) {
            c->core->level_network().begin_level_network_load(nullptr);
            c->core->level_network().run_level_network_setup(*c->level);
        }
    }
    Console host;
    Console joiner;
};

TEST_F(TwoConsoles, TheSetupRunsTheSessionRoutinesOfEachConsolesRole) {
    host.core->level_network().begin_level_network_load(nullptr);
    host.core->level_network().run_level_network_setup(*host.level);
    // The host creates the players that reached it before its session was
    // live too (0x00185840), as a joiner does.
    const std::vector<std::uint32_t> host_order = {0x0042A770, 0x0042A1B0, 0x00185840, 0x00429D30};
    EXPECT_EQ(routine_calls, host_order);
    routine_calls.clear();
    joiner.core->level_network().begin_level_network_load(nullptr);
    joiner.core->level_network().run_level_network_setup(*joiner.level);
    const std::vector<std::uint32_t> joiner_order = {0x0042A770, 0x0042A1B0, 0x00185840, 0x003FA5D0,
                                                     0x00429D30};
    EXPECT_EQ(routine_calls, joiner_order);
    for (Console* c : {&host, &joiner}) {
        EXPECT_TRUE(c->core->level_network().level_network_ready);
        EXPECT_EQ(c->level->loads, 1);
        EXPECT_EQ(c->core->level_network().level_load_host, nullptr);
        EXPECT_EQ(c->core->memory.read(0x005721D0, 1), 1u);  // SetNetReady
    }
    // Outside a network game only the level load runs.
    routine_calls.clear();
    Console alone;
    alone.make(true, 0);
    alone.core->memory.write(0x005721C8, 1, 0);
    alone.core->level_network().run_level_network_setup(*alone.level);
    EXPECT_TRUE(routine_calls.empty());
    EXPECT_EQ(alone.level->loads, 1);
    EXPECT_TRUE(alone.core->level_network().level_network_ready);
}

TEST_F(TwoConsoles, AnNpcActivatedOnTheHostFollowsItOnTheJoinerUntilItIsDeactivated) {
    start_level();
    host.core->level_network().activate_npc_for_peers(kNpcKey, false);
    EXPECT_EQ(host.core->level_network().peer_activation_sends, 1u);
    EXPECT_EQ(host.core->log_lines.back(), "00157df0: NPC +c 0x0100002a: cNetTerrainActivation(0) to peers 1");
    deliver();
    EXPECT_EQ(joiner.block_word(0x3800), kRemoteController);
    EXPECT_EQ(joiner.swaps, (std::vector<tovik::lan::NpcControl>{{kNpcKey, 2, 0}}));
    EXPECT_TRUE(joiner.logged("0042d790: NPC +c 0x0100002a in 0x00582700 (notice 0x00582730 action 2 sent)"));
    EXPECT_EQ(host.block_word(0x3800), kAiController);
    EXPECT_TRUE(host.swaps.empty());

    host.core->npc_control().deactivate_npc_global(kNpcKey, false);
    EXPECT_EQ(host.core->npc_control().peer_deactivation_sends, 1u);
    EXPECT_EQ(host.core->log_lines.back(),
              "00157510: NPC +c 0x0100002a (0042d910 miss) 1: cDeactivateMsg + cNetTerrainActivation(1) to peers");
    deliver();
    EXPECT_TRUE(joiner.logged("00431d60: cNetTerrainActivation(1) for +c 0x0100002a: 0042d910 hit"));
    // Once out of the map, a second removal misses.
    host.core->npc_control().deactivate_npc_global(kNpcKey, false);
    deliver();
    EXPECT_TRUE(joiner.logged("00431d60: cNetTerrainActivation(1) for +c 0x0100002a: 0042d910 miss"));
}

TEST_F(TwoConsoles, TheCleanupLetsTheNextLevelStartAndKeepsTheNpcRegion) {
    start_level();
    // A level load while this one runs is refused, and changes nothing.
    for (Console* c : {&host, &joiner}) {
        EXPECT_EQ(error_of([&] { c->core->level_network().begin_level_network_load(nullptr); }),
                  "LAN level load requires previous world network cleanup before objective ID reuse");
        EXPECT_TRUE(c->core->level_network().level_network_ready);
    }
    const std::uint32_t first_block = host.core->object_manager().npc_blocks.at(kNpcKey);
    bool updated = false;
    host.core->session().bind_lobby_update([&] { updated = true; });
    host.core->memory.write(0x00572480, 4, 7);
    host.core->memory.write(0x00572488, 1, 1);
    joiner.core->memory.write(0x00572480, 4, 7);
    joiner.core->memory.write(0x00572488, 1, 1);
    // An objective report the play never took does not outlive the level.
    host.core->engine_objects().objective_state_reports.push_back({0x00F60001, 1, 0});
    host.core->level_network().clean_level_network(true);
    joiner.core->level_network().clean_level_network(false);
    EXPECT_TRUE(host.core->engine_objects().objective_state_reports.empty());
    for (Console* c : {&host, &joiner}) {
        EXPECT_FALSE(c->core->level_network().level_network_ready);
        EXPECT_TRUE(c->core->object_manager().npc_blocks.empty());
    }
    EXPECT_TRUE(host.core->session().lobby_update_service);
    EXPECT_EQ(host.core->memory.read(0x00572480, 4), 7u);
    EXPECT_EQ(host.core->memory.read(0x00572488, 1), 1u);
    EXPECT_EQ(joiner.core->memory.read(0x00572480, 4), 0u);
    EXPECT_EQ(joiner.core->memory.read(0x00572488, 1), 0u);
    EXPECT_FALSE(updated);

    // The second level: the same key on every console, on a new block.
    start_level();
    for (Console* c : {&host, &joiner}) {
        EXPECT_EQ(c->level->loads, 2);
        EXPECT_TRUE(c->core->level_network().level_network_ready);
    }
    EXPECT_EQ(host.core->object_manager().npc_blocks.at(kNpcKey), first_block + 0x4000);
    host.core->object_manager().register_objective(5);
    EXPECT_EQ(host.core->object_manager().objective_blocks.at(5).key, 0x00F60001u);
}

// Twice a level start without a setup between them is no reuse; a
// registered objective or a NetMap the last level left is.
TEST_F(TwoConsoles, ALevelStartRefusesWhatTheLastLevelLeft) {
    host.core->level_network().begin_level_network_load(nullptr);
    host.core->level_network().begin_level_network_load(nullptr);
    host.core->object_manager().register_objective(5);
    const std::string refusal =
        "LAN level load requires previous world network cleanup before objective ID reuse";
    EXPECT_EQ(error_of([&] { host.core->level_network().begin_level_network_load(nullptr); }), refusal);
    EXPECT_EQ(host.core->object_manager().objective_blocks.size(), 1u);  // left unchanged
    host.core->object_manager().objective_blocks.clear();
    host.core->memory.write(0x0055C7A0, 4, 1);  // a count without a root
    EXPECT_EQ(error_of([&] { host.core->level_network().begin_level_network_load(nullptr); }), refusal);
    host.core->memory.write(0x0055C7A0, 4, 0);
    host.core->start_load_pump();
    EXPECT_EQ(error_of([&] { host.core->level_network().begin_level_network_load(nullptr); }),
              "LAN objective access during background load pump; defer until stop_load_pump");
    host.core->stop_load_pump();
}

// The remote deletes still awaited at teardown are unregistered through the
// console's detach, smallest first, before their receiver goes; refused
// while the pump runs or while the callbacks are being dispatched.
TEST_F(TwoConsoles, TheRemoteDeletesAreDetachedBeforeTheirReceiverGoes) {
    LanNetCore& c = *host.core;
    std::vector<std::uint32_t> deleted;
    c.session().bind_remote_delete([&](std::uint32_t key, std::uint64_t) { deleted.push_back(key); });
    c.memory.write(0x0055A2F0, 4, 1);
    EXPECT_EQ(error_of([&] { c.level_network().detach_remote_deletes(); }), "Remote delete detach during callback dispatch");
    c.memory.write(0x0055A2F0, 4, 0);
    c.start_load_pump();
    EXPECT_EQ(error_of([&] { c.level_network().detach_remote_deletes(); }), "Remote delete detach during load pump");
    c.stop_load_pump();
    EXPECT_TRUE(c.session().remote_delete_receiver);
    c.level_network().detach_remote_deletes();
    EXPECT_FALSE(c.session().remote_delete_receiver);
    EXPECT_TRUE(deleted.empty());
}

// The purge drops the journal events the play delivers in order (and a
// kind-16 action unless it is immediate) and their queues, keeps the rest
// in order, and empties the queued world messages.
TEST_F(TwoConsoles, ThePurgeDropsWhatThePlayDeliversInOrder) {
    LanNetCore& c = *host.core;
    struct Case {
        std::uint32_t kind;
        std::uint8_t immediacy;
        bool kept;
    };
    const Case cases[] = {{0, 0, true},  {2, 0, false},  {9, 0, false},  {12, 0, false}, {13, 0, false},
                          {14, 0, false}, {15, 0, false}, {16, 0, false}, {16, 1, true},  {19, 0, true},
                          {20, 0, false}, {24, 0, false}, {10, 0, true}};
    for (const Case& k : cases) {
        tovik::lan::RemoteHumanLifecycle event;
        event.kind = k.kind;
        event.captured.post_flags = k.immediacy;
        c.journal().append_journal_event(event);
    }
    std::function<void()> action = [] {};
    c.system_messages().queue_world_message(&c, action);
    c.generic_messages().generic_queues().received_timer_expirations.resize(2);
    c.level_network().purge_handled_messages();
    std::vector<std::uint32_t> kept;
    for (const auto& event : c.journal().remote_records) kept.push_back(event.kind);
    std::vector<std::uint32_t> expected;
    for (const Case& k : cases)
        if (k.kept) expected.push_back(k.kind);
    EXPECT_EQ(kept, expected);
    EXPECT_TRUE(c.system_messages().world_messages.empty());
    EXPECT_TRUE(c.generic_messages().generic_queues().received_timer_expirations.empty());
}

// The debrief's housekeeping: refused while the load pump runs; then the
// ordered journal events go as the purge drops them, with the level's
// received records the ended frames would have taken, while the agent
// records (the debrief's scores), the kicks and the registries stay.
TEST_F(TwoConsoles, TheDebriefsHousekeepingDropsTheLevelsRecordsAndKeepsTheScores) {
    LanNetCore& c = *host.core;
    tovik::lan::RemoteHumanLifecycle ordered;
    ordered.kind = 14;
    c.journal().append_journal_event(ordered);
    c.generic_messages().generic_queues().received_quick_chats.resize(2);
    c.generic_messages().generic_queues().received_beams.resize(1);
    c.world_receives().trigger_events.resize(3);
    c.world_receives().respawns.resize(1);
    c.typed_receives().received_char_actions.resize(2);
    c.generic_messages().generic_queues().received_agent_updates.resize(2);
    c.generic_messages().generic_queues().received_kicks.resize(1);
    c.object_manager().key_map.emplace_back(0x02000001u, 7u);
    c.start_load_pump();
    EXPECT_EQ(error_of([&] { c.level_network().end_level_housekeeping(); }),
              "LAN end-of-level housekeeping during background load pump");
    EXPECT_EQ(c.generic_messages().generic_queues().received_quick_chats.size(), 2u);
    c.stop_load_pump();
    c.level_network().end_level_housekeeping();
    EXPECT_TRUE(c.journal().remote_records.empty());
    EXPECT_TRUE(c.generic_messages().generic_queues().received_quick_chats.empty());
    EXPECT_TRUE(c.generic_messages().generic_queues().received_beams.empty());
    EXPECT_TRUE(c.world_receives().trigger_events.empty());
    EXPECT_TRUE(c.world_receives().respawns.empty());
    EXPECT_TRUE(c.typed_receives().received_char_actions.empty());
    EXPECT_EQ(c.generic_messages().generic_queues().received_agent_updates.size(), 2u);
    EXPECT_EQ(c.generic_messages().generic_queues().received_kicks.size(), 1u);
    EXPECT_EQ(c.object_manager().key_map.size(), 1u);
}

}  // namespace lan_level_network_test

namespace lan_level_network_test {

// The level's players stay in the NetMap until the teardown's NetMap reset
// (0x003fbcd0) runs on the core: without it the next level is refused, with
// it the next level starts.
TEST_F(TwoConsoles, TheTeardownsNetMapResetLetsTheNextLevelStart) {
    start_level();
    auto& m = host.core->memory;
    constexpr std::uint32_t kPlayerKey = 0x02000001;
    const std::uint32_t allocate[] = {0, 1072, 0x004BD118, 1};
    const std::uint32_t player = host.core->call(m, 0x0036B180, allocate);
    const std::uint32_t bind[] = {kPlayerKey, 1, player};
    host.core->call(m, 0x003FB650, bind);
    EXPECT_EQ(m.read(0x0055C7A0, 4), 1u);
    host.core->level_network().clean_level_network(true);
    EXPECT_EQ(error_of([&] { host.core->level_network().begin_level_network_load(nullptr); }),
              "LAN level load requires previous world network cleanup before objective ID reuse");
    const std::uint32_t reset[] = {0};
    EXPECT_EQ(error_of([&] { host.core->call(m, 0x003FBCD0, reset); }), "");
    EXPECT_EQ(m.read(0x0055C7A0, 4), 0u);
    EXPECT_EQ(error_of([&] { host.core->level_network().begin_level_network_load(nullptr); }), "");
}

}  // namespace lan_level_network_test
