// A LAN level's start and its once-a-frame exchange over the NPC binding's
// consoles: the receive pump's game states and load transaction, the
// generator notices it lets through, the floor line and appearance kept
// between frames, the authored NPCs bound before the scripts start, the
// weapons of a named record and the core's printed log.

#include "lan_frame_exchange.h"
#include "level_network_startup.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "lan_net_library.h"
#include "lan_net_received.h"
#include "npc_binding_fixture.h"
#include "path_world.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_npc_control.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"

namespace lan_frame_exchange_test {

using tovik::lan::LanNetCore;
using tovik::play_lan_test::kGuardKey;
using tovik::play_lan_test::NpcBindingConsole;
using tovik::test::error_of;
namespace netbind = tovik::play::netbind;

TEST(LanFrameExchange, TheReceivePumpRunsInStates15And19InALoadTransaction) {
    for (int state = 0; state < 256; ++state)
        EXPECT_EQ(netbind::lan_receive_pump_state(static_cast<std::uint8_t>(state)),
                  state == 15 || state == 19)
            << state;
    NpcBindingConsole host(true);
    LanNetCore& core = host.core();
    std::vector<std::string> delivered;
    const auto queue = [&](const char* name) {
        std::function<void()> action = [&delivered, &core, name] {
            // The load pump is paused while the world takes the message.
            delivered.push_back(std::string(name) +
                                (core.load_pump_running() ? " (pump running)" : ""));
        };
        core.system_messages().queue_world_message(&delivered, action);
    };
    netbind::LanReceivePump pump{&core, {}, {}, {}};
    queue("first");
    EXPECT_FALSE(netbind::run_lan_receive_pump(pump, 14));
    EXPECT_TRUE(delivered.empty());
    core.start_load_pump();
    EXPECT_TRUE(netbind::run_lan_receive_pump(pump, 15));
    EXPECT_TRUE(core.load_pump_running());
    queue("second");
    EXPECT_TRUE(netbind::run_lan_receive_pump(pump, 19));
    core.stop_load_pump();
    EXPECT_EQ(delivered, (std::vector<std::string>{"first", "second"}));
    // No core: nothing runs.
    netbind::LanReceivePump none;
    EXPECT_FALSE(netbind::run_lan_receive_pump(none, 15));
}

TEST(LanFrameExchange, GeneratorNoticesReachALiveGeneratorRecordOnly) {
    NpcBindingConsole host(true);
    LanNetCore& core = host.core();
    const std::uint32_t block = core.c_library().heap_allocate(0x40);
    core.memory.write(block + 4, 4, 0xBEBAAFDEu);
    core.memory.write(block + 0x0C, 4, 0x00030005u);
    const auto notice = [&](std::uint32_t target, std::uint32_t generator) {
        tovik::lan::GeneratorNotice n;
        n.target = target;
        n.generator_key = generator;
        n.order = tovik::next_message_sequence();
        core.system_messages().generator_notices.push_back(n);
    };
    std::vector<std::uint32_t> delivered;
    netbind::LanReceivePump pump{&core, {}, {}, {}};
    notice(block, 5);
    EXPECT_EQ(error_of([&] { netbind::run_lan_receive_pump(pump, 15); }),
              "Generator notice without generator world");
    pump.deliver_generator_notice = [&](const tovik::lan::GeneratorNotice& n) {
        delivered.push_back(n.generator_key);
    };
    notice(block, 6);
    notice(0, 7);
    notice(block + 0x20, 8);  // no tag there
    netbind::run_lan_receive_pump(pump, 15);
    EXPECT_EQ(delivered, (std::vector<std::uint32_t>{6}));
}

TEST(LanFrameExchange, TheFloorLineAndTheAppearanceChangeOnlyWhenTheyChange) {
    netbind::LanFrameExchange exchange;
    std::ostringstream out;
    for (const std::uint32_t key : {12u, 12u, 0u, 0u, 12u, 40u})
        netbind::report_player_floor(exchange, key, out);
    EXPECT_EQ(out.str(),
              "LAN (134lt5): the player's floor GOB 12 (003e5a48: ground-relative locomotion)\n"
              "LAN (134lt5): the player's floor GOB 0 (none)\n"
              "LAN (134lt5): the player's floor GOB 12 (003e5a48: ground-relative locomotion)\n"
              "LAN (134lt5): the player's floor GOB 40 (003e5a48: ground-relative locomotion)\n");
    // A level whose player starts without a floor prints " (none)" once.
    netbind::LanFrameExchange other;
    std::ostringstream none;
    netbind::report_player_floor(other, 0, none);
    netbind::report_player_floor(other, 0, none);
    EXPECT_EQ(none.str(), "LAN (134lt5): the player's floor GOB 0 (none)\n");

    std::array<std::uint8_t, netbind::kLanAppearanceSize> appearance{};
    EXPECT_TRUE(netbind::take_appearance_change(exchange, appearance));  // the first, even all zero
    EXPECT_FALSE(netbind::take_appearance_change(exchange, appearance));
    appearance[1087] = 3;
    EXPECT_TRUE(netbind::take_appearance_change(exchange, appearance));
    EXPECT_FALSE(netbind::take_appearance_change(exchange, appearance));
}

// The player's floor is a level object's geometry the collision world
// places: the terrain (no object key), an object placed by no transform, a
// handle past the world's geometries and no support at all give none.
TEST(LanFrameExchange, ThePlayersFloorIsALevelObjectTheCollisionWorldPlaces) {
    tovik::SoloCollisionWorld collision;
    const tovik::CollisionTransform lift = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3.5f, 2, 0.25f, 1};
    const std::uint64_t terrain = collision.add_geometry({}, "terrain", std::nullopt);
    const std::uint64_t lifted = collision.add_geometry({}, "LIFT.COL", lift);
    const std::uint64_t unplaced = collision.add_geometry({}, "CRATE.COL", std::nullopt);
    const std::map<std::uint64_t, std::uint32_t> keys = {{lifted, 0x00020011},
                                                         {unplaced, 0x00020012}};

    const std::optional<tovik::lan::LocalFloor> floor =
        netbind::player_floor_object(lifted, keys, collision);
    ASSERT_TRUE(floor.has_value());
    EXPECT_EQ(floor->key, 0x00020011u);
    EXPECT_EQ(floor->placement.key, 0x00020011u);
    for (std::size_t i = 0; i < lift.size(); ++i)
        EXPECT_EQ(floor->placement.matrix[i], std::bit_cast<std::uint32_t>(lift[i])) << i;

    struct Case {
        const char* name;
        std::uint64_t geometry;
    };
    const Case none[] = {
        {"no support", 0},
        {"the terrain", terrain},
        {"an object without a placement", unplaced},
        {"a handle past the world's geometries", 9},
    };
    for (const Case& c : none)
        EXPECT_FALSE(netbind::player_floor_object(c.geometry, keys, collision)) << c.name;
}

TEST(LanFrameExchange, NamedRecordWeapons) {
    struct Case {
        std::array<std::int32_t, 6> classes;
        std::uint32_t current;
        std::array<std::int16_t, 6> list;
    };
    const Case cases[] = {
        {{4, -1, 9, -1, -1, -1}, 2, {9, 4, -1, -1, -1, -1}},
        {{4, -1, 9, -1, -1, -1}, 1, {4, 9, -1, -1, -1, -1}},  // the current slot is empty
        {{4, -1, 9, -1, -1, 2}, 6, {4, 9, 2, -1, -1, -1}},    // no current slot
        {{1, 2, 3, 4, 5, 6}, 5, {6, 1, 2, 3, 4, 5}},
        {{-1, -1, -1, -1, -1, -1}, 0, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(netbind::named_npc_weapons(c.classes, c.current), c.list) << c.current;
}

TEST(LanFrameExchange, BeginningANetworkLevelLoad) {
    netbind::NetworkLevelStart start;
    start.network_game = start.session_host = true;
    std::ostringstream out;
    // Single player: nothing starts.
    netbind::begin_network_level_load(start, {}, out);
    EXPECT_FALSE(start.network_game);
    EXPECT_FALSE(start.session_host);
    EXPECT_EQ(out.str(), "");

    NpcBindingConsole joiner(false);
    netbind::NetworkLevelHandOver hand_over;
    hand_over.frontend_core = &joiner.core();
    EXPECT_EQ(error_of([&] { netbind::begin_network_level_load(start, hand_over, out); }),
              "unhosted(0x00168550): a network level's roster GuiEquipmentSetup (\"eqsetup\") "
              "needs the GUI "
              "runtime: run a network game with --gui-overlay (the loadout screen is then the "
              "default), or "
              "with --loadout (the headless stand-in)");
    EXPECT_FALSE(joiner.core().load_pump_running());
    std::vector<std::uint32_t> moved;
    hand_over.headless_loadout = true;
    hand_over.move_local_agent_data = [&](std::uint32_t client) { moved.push_back(client); };
    netbind::begin_network_level_load(start, hand_over, out);
    EXPECT_TRUE(joiner.core().load_pump_running());
    joiner.core().stop_load_pump();
    EXPECT_EQ(moved, (std::vector<std::uint32_t>{1}));
    EXPECT_TRUE(start.network_game);
    EXPECT_FALSE(start.session_host);
    EXPECT_FALSE(start.last_network_tick);
    EXPECT_EQ(out.str(),
              "LAN (port-only, 132ln5e): the network level load's 001350e0 is the play's level "
              "setup; the HNE "
              "thread's timer events are pumped meanwhile\n");
}

// A second authored figure "sentry" (population record 0) on its own
// actor, whose key the console's core has no block for yet.
constexpr std::uint32_t kSentryKey = 0x00010009u;

std::uint64_t add_sentry(NpcBindingConsole& console, tovik::test::RecordingAnimation& animation,
                         bool present) {
    netbind::NpcFigure made;
    made.record_id = 0;
    made.name = "sentry";
    made.key = kSentryKey;
    made.controller = std::make_unique<tovik::NpcAiController>(console.ai, console.nodes, -1, 0x20,
                                                               console.random);
    tovik::SoloActorController controller;
    controller.ai = made.controller.get();
    made.actor = console.world.add_ai_actor(tovik::test::npc_config(), &animation,
                                            tovik::ActorAnimationTuning{}, controller, present, {});
    const std::uint64_t actor = made.actor;
    console.rosters.add_figure(std::move(made));
    return actor;
}

// The session host's and client 1's cores with the console's translated
// routines, which the authored NPCs' construction and registration run.
struct TranslatedCores {
    tovik::lan::test::BuiltCore host, joiner;
    TranslatedCores() {
        host.library.local_index = 0;
        host.build_with(tovik::lan::lan_translated_routines(), true);
        joiner.library.local_index = 1;
        joiner.build_with(tovik::lan::lan_translated_routines(), false);
    }
};

TEST(LanFrameExchange, TheStartConstructsEachAuthoredNpcEarlyInThePausedCore) {
    TranslatedCores peers;
    tovik::test::RecordingAnimation host_sentry, joiner_sentry;
    NpcBindingConsole host(true, &peers.host);
    NpcBindingConsole joiner(false, &peers.joiner);
    // The guard's block exists already (the fixture registered it), so only
    // the sentry is left for the early construction.
    host.core().object_manager().npc_blocks.erase(kGuardKey);
    joiner.core().object_manager().npc_blocks.erase(kGuardKey);
    const std::uint64_t host_actor = add_sentry(host, host_sentry, false);
    const std::uint64_t joiner_actor = add_sentry(joiner, joiner_sentry, false);
    joiner.rosters.authored_npc_keys.clear();

    for (NpcBindingConsole* console : {&host, &joiner}) {
        console->core().start_load_pump();
        netbind::start_authored_npcs(*console->binding, nullptr, false);
        // The load transaction paused the pump around the construction only.
        EXPECT_TRUE(console->core().load_pump_running());
        console->core().stop_load_pump();
        EXPECT_EQ(console->core().npc_control().early_authored_order,
                  (std::vector<std::uint32_t>{kGuardKey, kSentryKey}));
        for (const std::uint32_t key : {kGuardKey, kSentryKey})
            EXPECT_TRUE(console->core().object_manager().npc_blocks.contains(key)) << std::hex << key;
    }
    EXPECT_EQ(host.take_out(),
              "LAN (132ln5h15): authored guard uses stable key 0x00010007 on actor 1\n"
              "LAN (132ln5h15): authored sentry uses stable key 0x00010009 on actor " +
                  std::to_string(host_actor) +
                  "\n"
                  "LAN startup: host constructed 2 authored NPCs before Init; paused pump, no "
                  "NetMap publication\n");
    EXPECT_EQ(
        joiner.take_out(),
        "LAN (132ln5h15): authored guard uses stable key 0x00010007 on actor 1\n"
        "LAN (132ln5h15): authored sentry uses stable key 0x00010009 on actor " +
            std::to_string(joiner_actor) +
            "\n"
            "LAN startup: joiner constructed 2 authored NPCs before Init; paused pump, no NetMap "
            "publication\n");
    // The host maps each figure's actor, the joiner keeps each key.
    EXPECT_EQ(host.rosters.figure_of_actor().size(), 2u);
    EXPECT_EQ(joiner.rosters.authored_npc_keys, (std::set<std::uint32_t>{kGuardKey, kSentryKey}));

    // A second start constructs nothing new in the core.
    netbind::start_authored_npcs(*host.binding, nullptr, false);
    EXPECT_EQ(host.core().npc_control().early_authored_order,
              (std::vector<std::uint32_t>{kGuardKey, kSentryKey}));
    EXPECT_EQ(host.take_out(),
              "LAN startup: host constructed 2 authored NPCs before Init; paused pump, no NetMap "
              "publication\n");

    // Once the session has declared itself ready, the core refuses an early
    // construction; the error ends the start.
    NpcBindingConsole late(true);
    late.core().object_manager().npc_blocks.erase(kGuardKey);
    late.core().memory.write(0x005721D0, 1, 1);
    EXPECT_EQ(error_of([&] { netbind::start_authored_npcs(*late.binding, nullptr, false); }),
              "Early authored NPC construction after SetNetReady");
    EXPECT_TRUE(late.core().npc_control().early_authored.empty());

    // Without authored figures the start constructs none.
    host.binding->filter.population_records = 0;
    netbind::start_authored_npcs(*host.binding, nullptr, false);
    EXPECT_EQ(host.take_out(),
              "LAN startup: host constructed 0 authored NPCs before Init; paused pump, no NetMap "
              "publication\n");
}

// The roster names of the fixture's one population record.
netbind::NamedNpcSources guard_roster() {
    netbind::NamedNpcSources sources;
    sources.roster_name = [](std::uint64_t record) -> std::optional<std::string> {
        if (record == 0) return std::string("GUARD_A");
        return std::nullopt;
    };
    return sources;
}

TEST(LanFrameExchange, AJoinerRegistersTheAuthoredBlocksItLacks) {
    TranslatedCores peers;
    tovik::test::RecordingAnimation sentry_animation, host_sentry;
    NpcBindingConsole joiner(false, &peers.joiner);
    NpcBindingConsole host(true, &peers.host);
    add_sentry(joiner, sentry_animation, true);
    add_sentry(host, host_sentry, true);
    joiner.core().memory.write(0x005721D0, 1, 1);

    // The sentry's key is new: its block enters the console's network state.
    EXPECT_EQ(netbind::register_new_authored_npc_blocks(*joiner.binding, "001350e0"), 1u);
    EXPECT_EQ(joiner.core().npc_control().authored_registered, (std::set<std::uint32_t>{kSentryKey}));
    EXPECT_TRUE(joiner.core().object_manager().npc_blocks.contains(kSentryKey));
    EXPECT_EQ(joiner.rosters.authored_npc_keys, (std::set<std::uint32_t>{kGuardKey, kSentryKey}));
    EXPECT_EQ(joiner.take_out(),
              "LAN (134lt9): 001856d0 (001350e0): 1 authored NPC block(s) registered on the joiner "
              "(2 in all), "
              "AI controllers kept\n");
    ASSERT_FALSE(joiner.core().log_lines.empty());
    EXPECT_EQ(
        joiner.core().log_lines.back(),
        "001856d0 (134lt9): authored NPC +c 0x00010009 registered (00185940, 003fb650 owner 1), AI "
        "controller 0x004d9380");

    // Every key registered: the frame registers nothing and prints nothing.
    EXPECT_EQ(netbind::register_new_authored_npc_blocks(*joiner.binding, "a frame"), 0u);
    netbind::refresh_authored_npcs_for_lan(*joiner.binding, guard_roster());
    EXPECT_EQ(joiner.take_out(), "");
    EXPECT_EQ(joiner.core().npc_control().authored_registered, (std::set<std::uint32_t>{kSentryKey}));

    // A key the joiner forgot but whose block the core holds is recorded
    // again without a registration line.
    joiner.rosters.authored_npc_keys.erase(kGuardKey);
    EXPECT_EQ(netbind::register_new_authored_npc_blocks(*joiner.binding, "a frame"), 0u);
    EXPECT_TRUE(joiner.rosters.authored_npc_keys.contains(kGuardKey));
    EXPECT_EQ(joiner.take_out(), "");

    // The host registers no joiner blocks.
    EXPECT_EQ(netbind::register_new_authored_npc_blocks(*host.binding, "a frame"), 0u);
    EXPECT_TRUE(host.core().npc_control().authored_registered.empty());

    // The core refuses the registration while its load pump runs.
    NpcBindingConsole busy(false);
    tovik::test::RecordingAnimation busy_sentry;
    add_sentry(busy, busy_sentry, true);
    busy.core().start_load_pump();
    EXPECT_EQ(
        error_of([&] { netbind::register_new_authored_npc_blocks(*busy.binding, "a frame"); }),
        "LAN authored NPC registration during the background load pump");
    busy.core().stop_load_pump();
    EXPECT_FALSE(busy.rosters.authored_npc_keys.contains(kSentryKey));
}

TEST(LanFrameExchange, TheHostsFrameRefreshesTheNamedRecord) {
    NpcBindingConsole host(true);
    host.binding->filter.population_records = 1;
    tovik::SoloActorSimulation& guard = host.world.actor(host.guard);
    guard.health().hit_points = 57.9f;
    guard.set_npc_record_state_byte(0x5A);
    netbind::NamedNpcSources sources = guard_roster();
    // The current slot's weapon first, then the others in slot order.
    sources.weapons = [](std::uint64_t) {
        return std::optional(std::pair(std::array<std::int32_t, 6>{3, -1, 9, -1, -1, 4}, 2u));
    };
    netbind::refresh_authored_npcs_for_lan(*host.binding, sources);
    EXPECT_EQ(host.take_out(),
              "LAN (132ln5h15): authored guard uses stable key 0x00010007 on actor 1\n");
    EXPECT_EQ(host.rosters.figure_of_actor().at(host.guard), host.figure);
    tovik::LevelLoadMemory& memory = host.core().memory;
    const std::uint32_t block = host.core().object_manager().npc_blocks.at(kGuardKey);
    std::string name;
    for (std::uint32_t i = 0; i < 32 && memory.read(block + 0x3318 + i, 1) != 0; ++i)
        name.push_back(static_cast<char>(memory.read(block + 0x3318 + i, 1)));
    EXPECT_EQ(name, "GUARD_A");
    // Hit points truncated toward zero, the state byte unchanged, the
    // lifecycle bytes of an actor that is not present.
    EXPECT_EQ(std::bit_cast<float>(static_cast<std::uint32_t>(memory.read(block + 0x40, 4))),
              57.0f);
    EXPECT_EQ(memory.read(block + 0x3590, 1), 0x5Au);
    const std::array<std::uint8_t, 3> lifecycle = guard.root();
    EXPECT_EQ(memory.read(block + 0x2C, 1), lifecycle[0] != 0 ? 1u : 0u);
    EXPECT_EQ(memory.read(block + 0x2D, 1), lifecycle[1] != 0 ? 1u : 0u);
    EXPECT_EQ(memory.read(block + 0x2E, 1), lifecycle[2] != 0 ? 1u : 0u);
    const std::array<std::int32_t, 6> weapons{9, 3, 4, -1, -1, -1};
    for (std::uint32_t j = 0; j < 6; ++j)
        EXPECT_EQ(static_cast<std::int32_t>(memory.read(block + 0x3C08 + 16 * j, 4)), weapons[j])
            << j;
    // The placement is the root pose's matrix: its translation row.
    const tovik::RootTransform root = guard.root_matrix();
    for (std::uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(std::bit_cast<float>(
                      static_cast<std::uint32_t>(memory.read(block + 0x3A50 + 4 * (12 + c), 4))),
                  root.position[c])
            << c;

    // Without the combat's inventories every entry stays empty.
    netbind::refresh_authored_npcs_for_lan(*host.binding, guard_roster());
    EXPECT_EQ(static_cast<std::int32_t>(memory.read(block + 0x3C08, 4)), -1);
    EXPECT_EQ(host.take_out(), "");

    // A figure whose record the roster does not list is refused by name.
    netbind::NamedNpcSources unlisted = guard_roster();
    unlisted.roster_name = [](std::uint64_t) { return std::optional<std::string>{}; };
    EXPECT_EQ(error_of([&] { netbind::refresh_authored_npcs_for_lan(*host.binding, unlisted); }),
              "LAN named NPC: no roster entry for population record 0");
}

TEST(LanFrameExchange, TheCoresLogIsPrintedOnce) {
    NpcBindingConsole host(true);
    netbind::NetworkLevelStart start;
    start.core = &host.core();
    std::ostringstream out;
    host.core().log_lines = {"one", "two"};
    netbind::flush_lan_log(start, out);
    netbind::flush_lan_log(start, out);
    host.core().log_lines.push_back("three");
    netbind::flush_lan_log(start, out);
    EXPECT_EQ(out.str(), "LAN log: one\nLAN log: two\nLAN log: three\n");
    netbind::NetworkLevelStart none;
    netbind::flush_lan_log(none, out);
}

// The core outlives its level in a LAN room: the next level's start state
// prints what the core logged since (the teardown's and the front end's
// lines too), not the last level's lines again as its own.
TEST(LanFrameExchange, ANextLevelOnTheSameCorePrintsOnlyTheCoresNewLines) {
    NpcBindingConsole host(true);
    std::ostringstream out;
    host.core().log_lines = {"002c6b70: the first level's player"};
    {
        netbind::NetworkLevelStart first;
        first.core = &host.core();
        netbind::flush_lan_log(first, out);
    }
    host.core().log_lines.push_back("between the levels");
    netbind::NetworkLevelStart second;
    second.core = &host.core();
    netbind::flush_lan_log(second, out);
    netbind::flush_lan_log(second, out);
    EXPECT_EQ(out.str(),
              "LAN log: 002c6b70: the first level's player\n"
              "LAN log: between the levels\n");
}

}  // namespace lan_frame_exchange_test
