// Pickup notices of a LAN level between two consoles, each with its own LAN
// core and combat session: the joiner's crate and inventory notices go to
// the session host, whose level takes them with the frame's backpack events
// and queues them as world messages; at their turn they reach the
// backpack's mission scripts there, and nowhere else. What the host's own
// frame keeps for its scripts joins its world message queues, which the
// world router hands to the same scripts.

#include "backpack_notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "backpack_level.h"
#include "elevator.h"
#include "error_text.h"
#include "generator_world.h"
#include "lan_actor_keys.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "mission_script_host.h"
#include "population.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"
#include "world_message_queues.h"
#include "world_message_routing.h"
#include "lan_net_generic_messages.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"

namespace backpack_notices_lan_test {
namespace {

using tovik::BackpackMenuMessage;
using tovik::ItemTransferMessage;
using tovik::MissionScriptHost;
using tovik::lan::LanNetCore;
using tovik::play::LevelBackpackNotices;

constexpr std::uint32_t kInbox = 0x01E30000;
constexpr std::uint32_t kGenericReceive = 0x002822F0;
constexpr std::uint32_t kCrate = 7;                // the crate record both levels place
constexpr std::uint32_t kBackpackId = 0x01000007;  // its backpack's object and network id

std::vector<std::vector<std::uint8_t>> sent_packets;

std::uint32_t record_packet(tovik::LevelLoadMemory& m, tovik::LevelLoadHost&,
                            std::span<const std::uint32_t> w) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < tovik::lan::arg(w, 1); ++i)
        bytes.push_back(static_cast<std::uint8_t>(m.read(tovik::lan::arg(w, 2) + i, 1)));
    sent_packets.push_back(std::move(bytes));
    return 1;
}

std::uint32_t clock_of_test(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                            std::span<const std::uint32_t>) {
    return 0x40;
}

// The scripts of the crate: each handler marks its label's fields through
// game::Mark, so the call log shows what reached them.
std::map<std::string, tovik::Script> crate_scripts() {
    using tovik::kTypeInt;
    using tovik::kTypeNone;
    tovik::test::ScriptBuilder init;
    const std::uint32_t mark = init.native("game::Mark", {kTypeInt}, kTypeNone);
    const std::uint32_t base = init.type(tovik::ScriptType{"Message", false, std::nullopt, {}});
    const std::uint32_t thing = init.type(tovik::ScriptType{"Thing", false, std::nullopt, {}});
    for (const char* receiver : {"Player", "NPC", "Backpack", "GOBJ"})
        init.type(tovik::ScriptType{receiver, false, std::string("Thing"), {}});
    const std::vector<std::pair<std::string, std::vector<std::string>>> handlers = {
        {"CrateInteractMsg", {"Taken", "Given"}}, {"InventoryMsg", {"Taken", "Count"}}};
    std::map<std::string, std::uint32_t> getters;
    for (const auto& [message, fields] : handlers)
        for (const std::string& field : fields)
            if (!getters.contains(field)) getters[field] = init.native(field, {base}, kTypeInt);
    init.function("init::Init", {}, kTypeInt);
    init.enter(0).push_int(1).ret(0);
    init.function("init::ClientStartLevel", {}, kTypeNone);
    init.enter(0).ret(0);
    init.function("init::StartLevel", {}, kTypeNone);
    init.enter(0).ret(0);
    for (const auto& [message, fields] : handlers) {
        const std::uint32_t type =
            init.type(tovik::ScriptType{message, false, std::string("Message"), {}});
        init.function("On" + message, {thing, type}, kTypeNone);
        init.enter(0).push_int(0).call(mark);
        for (const std::string& field : fields) {
            init.arg(2).op(tovik::ScriptOp::load).call(getters.at(field));
            init.call(mark);
        }
        init.ret(2);
    }
    tovik::test::ScriptBuilder utils;
    utils.function("utils::Nothing", {}, kTypeNone);
    utils.enter(0).ret(0);
    return {{"init", tovik::parse_script_image(init.image())},
            {"utils", tovik::parse_script_image(utils.image())}};
}

class LevelActors final : public tovik::play::netbind::LanActorStates {
public:
    bool deleted(std::uint64_t) const override { return false; }
    bool traversable(std::uint64_t) const override { return true; }
    std::uint64_t handle(std::uint64_t actor) const override { return actor; }
};

// One console of the game: its core (client 0 hosts), its combat level with
// the crate's backpack, its scripts and the level's notice record.
struct Console {
    tovik::lan::test::BuiltCore built;
    tovik::test::backpack_level::Level combat;
    tovik::test::RecordingMissionWorld world;
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> scripts;
    tovik::play::netbind::NetworkRosters rosters;
    LevelActors actors;
    std::ostringstream out;
    std::unique_ptr<LevelBackpackNotices> notices;
    // The level's world message router over the same scripts and combat.
    std::function<void(const tovik::CombatPlayFrame&)> frame_hook;
    tovik::play::WorldMessageQueues queues;
    tovik::ElevatorWorld lifts;
    std::unique_ptr<tovik::GeneratorWorld> generators;
    tovik::play::WorldScripts world_scripts;
    tovik::play::WorldCombat world_combat;
    tovik::play::WorldLanCore lan;
    std::vector<std::uint32_t> actor_keys{0x01000001};
    std::uint32_t frame = 0;
    std::ostringstream trace;
    tovik::play::WorldRouterContext router;

    explicit Console(std::uint8_t client) {
        built.library.local_index = client;
        built.build(client == 0);
        LanNetCore& core = *built.core;
        core.bind_routine("tovik::lan::network_clock", clock_of_test);
        core.memory.write(0x005721C8, 1, 1);
        core.memory.write(0x005721D0, 1, 1);
        core.memory.write(0x00494178, 1, client);
        core.memory.write(0x005061C8, 4, 0x21);  // the generic message's registration
        combat.services.next_id = kCrate;
        // The crate's backpack with a rifle in it, by the level's NPC: the
        // level's first object ID of the category.
        const std::uint64_t n = combat.s.make_backpack(1, false) - tovik::kBackpackAddressBase;
        combat.s.run_backpack(n, [](tovik::WeaponBackpackOps& ops) {
            ops.add(tovik::test::linked_level::kRifle, 5, 3, 0);
        });
        population.npcs.resize(2);
        population.npcs[0].id = 1;  // the player
        population.npcs[1].id = 2;
        population.crates.resize(1);
        population.crates[0].id = kCrate;
        scripts = std::make_unique<MissionScriptHost>(crate_scripts(), population, world,
                                                      tovik::MissionObjectiveInputs{});
        scripts->start_level();
        scripts->mission_calls.clear();
        notices = std::make_unique<LevelBackpackNotices>(core, combat.s, scripts.get(), rosters,
                                                         actors, out);
        notices->install(frame_hook, &queues);
        generators = std::make_unique<tovik::GeneratorWorld>(population);
        world_scripts = tovik::play::bind_world_scripts(*scripts);
        world_combat = tovik::play::bind_world_combat(combat.s);
        lan.byte = [this](std::uint32_t address) {
            return static_cast<std::uint8_t>(built.core->memory.read(address, 1));
        };
        router.queues = &queues;
        router.scripts = &world_scripts;
        router.combat = &world_combat;
        router.lan = &lan;
        router.lifts = &lifts;
        router.generators = generators.get();
        router.actor_keys = &actor_keys;
        router.frame = &frame;
        router.trace = &trace;
    }
    // The world step of `at`: the world router's one pump.
    void route_world(std::uint32_t at) {
        frame = at;
        tovik::play::route_world_message(router, nullptr, nullptr);
    }
    LanNetCore& core() { return *built.core; }
    // The bytes of a peer's message through the generic receive routine.
    void deliver(const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            core().memory.write(kInbox + static_cast<std::uint32_t>(i), 1, bytes[i]);
        const std::uint32_t args[] = {0, 0, 1, kInbox};
        core().call(core().memory, kGenericReceive, args);
    }
    // The queued world messages of the record, in their order, as the
    // core's pump runs them.
    std::size_t run_world_messages() {
        std::vector<tovik::lan::QueuedWorldMessage> mine;
        std::erase_if(core().system_messages().world_messages, [&](tovik::lan::QueuedWorldMessage& m) {
            if (m.receiver != notices.get()) return false;
            mine.push_back(std::move(m));
            return true;
        });
        std::ranges::sort(mine, {}, &tovik::lan::QueuedWorldMessage::order);
        for (const tovik::lan::QueuedWorldMessage& m : mine) m.action();
        return mine.size();
    }
    std::vector<std::string> marks() const {
        std::vector<std::string> values;
        for (const auto& call : scripts->mission_calls)
            values.push_back(call.activity + ": " + call.arguments.at(0));
        return values;
    }
};

struct Game {
    Console host{0};
    Console joiner{1};
    Game() {
        sent_packets.clear();
        joiner.core().bind_routine("tovik::lan::send_packet", record_packet);
    }
    // The joiner's frame hands its pickups on; the host takes what arrived.
    void joiner_picks_up(const std::vector<BackpackMenuMessage>& crates,
                         const std::vector<ItemTransferMessage>& inventory, std::uint32_t frame) {
        joiner.notices->send(crates, inventory);
        for (const auto& packet : sent_packets) host.deliver(packet);
        sent_packets.clear();
        host.notices->receive(frame);
    }
};

TEST(BackpackNoticesLan, AJoinersPickupReachesTheCratesScriptsOnTheHost) {
    Game game;
    const std::uint32_t who = game.joiner.core().object_manager().local_player_key();
    game.joiner_picks_up({{0, 0, 3, 4, 2, std::nullopt}}, {{0, 0, 21, 2}}, 6);
    EXPECT_TRUE(game.joiner.notices->kept_crates().empty()) << "a joiner keeps no kind-2 notice";
    EXPECT_TRUE(game.joiner.notices->kept_inventory().empty());
    // Nothing reaches the scripts before the notices' turn comes.
    EXPECT_TRUE(game.host.scripts->mission_calls.empty());
    EXPECT_EQ(game.host.out.str(), "");
    EXPECT_EQ(game.host.run_world_messages(), 2u);
    const std::string who_text = tovik::lan::hex8_text(who);
    EXPECT_EQ(game.host.out.str(), "LAN generic17 received backpack 0x01000007 Who 0x" + who_text +
                                       " a 3 b 4 at frame 6: script handler\n"
                                       "LAN generic18 received backpack 0x01000007 Who 0x" +
                                       who_text + " a 21 b 2 at frame 6: script handler\n");
    EXPECT_EQ(game.host.marks(),
              (std::vector<std::string>{
                  "CrateInteractMsg received -> 7: 0", "CrateInteractMsg received -> 7: 3",
                  "CrateInteractMsg received -> 7: 4", "InventoryMsg received -> 7: 0",
                  "InventoryMsg received -> 7: 21", "InventoryMsg received -> 7: 2"}));
}

// The host's own pickups are kept for its scripts and routed at the next
// world step; a joiner's arrive and reach them at their turn. Each reaches
// the crate's script once, in the order they were made; a kind-5 notice the
// host keeps is sent on as well, a kind-2 one is not.
TEST(BackpackNoticesLan, TheHostsOwnAndAJoinersPickupsReachTheHostsScriptsOnceInOrder) {
    Game game;
    Console& host = game.host;
    // A level's crate carries its INV record's ID as its object ID, under
    // its network id.
    host.combat.s.run_backpack(0, [](tovik::WeaponBackpackOps& ops) {
        tovik::set_backpack_field_u32(ops.object, tovik::backpack_field::kObjectId, kCrate);
    });
    host.core().bind_routine("tovik::lan::send_packet", record_packet);
    host.frame_hook(tovik::CombatPlayFrame{});  // a frame without pickups
    EXPECT_TRUE(host.queues.crates.empty());
    tovik::CombatPlayFrame own;
    own.backpack_menu_messages = {{0, 0, 1, 0, 2, std::nullopt}, {0, 0, 8, 9, 5, std::nullopt}};
    own.item_transfers = {{0, 0, 21, 1}};
    host.frame_hook(own);
    EXPECT_EQ(sent_packets.size(), 1u) << "only the kind-5 notice goes to the clients";
    sent_packets.clear();
    EXPECT_EQ(host.queues.crates.size(), 2u);
    EXPECT_EQ(host.queues.inventory.size(), 1u);
    EXPECT_TRUE(host.scripts->mission_calls.empty()) << "nothing before the world step";
    host.route_world(5);
    EXPECT_EQ(host.trace.str(),
              "CrateInteractMsg (flags 2) taken 1 given 0 -> crate 7 at frame 5: script "
              "handler\n"
              "CrateInteractMsg (flags 5) taken 8 given 9 -> crate 7 at frame 5: script "
              "handler\n"
              "InventoryMsg item 21 count 1 -> backpack 7 at frame 5: script handler\n");
    game.joiner_picks_up({{0, 0, 3, 4, 2, std::nullopt}}, {}, 6);
    EXPECT_EQ(host.run_world_messages(), 1u);
    // A second pump of each finds nothing left to deliver.
    host.route_world(7);
    EXPECT_EQ(host.run_world_messages(), 0u);
    const auto& calls = host.scripts->mission_calls;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i + 2 < calls.size(); i += 3)
        seen.push_back(calls[i].activity + ": " + calls[i + 1].arguments.at(0) + " " +
                       calls[i + 2].arguments.at(0));
    EXPECT_EQ(seen, (std::vector<std::string>{"CrateInteractMsg 1/0 -> 7 (backpack): 1 0",
                                              "CrateInteractMsg 8/9 -> 7 (backpack): 8 9",
                                              "InventoryMsg 21 x1 -> 7 (backpack): 21 1",
                                              "CrateInteractMsg received -> 7: 3 4"}));
    EXPECT_EQ(calls.size(), 12u);
}

// What arrives and what the host does with it at the notice's turn.
TEST(BackpackNoticesLan, StaleForeignAndJoinerNoticesNeverReachTheScripts) {
    struct Case {
        const char* name;
        std::function<void(Game&)> before;  // on the receiving console, before the turn
        bool to_joiner;                     // the host's notice delivered on the joiner instead
        std::size_t queued;
        std::string lines;
    };
    const std::string head = "LAN generic17 received backpack 0x01000007 Who 0x";
    const Case cases[] = {
        {"the backpack went before the turn",
         [](Game& g) { g.host.combat.s.restore_after_reset(); }, false, 1, ""},
        {"no backpack of that network id here",
         [](Game& g) { g.host.combat.s.restore_after_reset(); }, false, 0, "no backpack"},
        {"a joiner is not the session host: its scripts are not asked",
         {},
         true,
         1,
         "no script handler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        Console& receiver = c.to_joiner ? game.joiner : game.host;
        if (c.queued == 0 && c.before) c.before(game);
        if (c.to_joiner) {
            // A kind-5 notice goes to every console; the host's reaches the joiner.
            game.host.core().bind_routine("tovik::lan::send_packet", record_packet);
            game.host.notices->send({{0, 0, 5, 6, 5, std::nullopt}}, {});
            ASSERT_EQ(sent_packets.size(), 1u);
            game.joiner.deliver(sent_packets[0]);
            game.joiner.notices->receive(8);
        } else {
            game.joiner_picks_up({{0, 0, 3, 4, 2, std::nullopt}}, {}, 8);
        }
        if (c.queued != 0 && c.before) c.before(game);
        EXPECT_EQ(receiver.run_world_messages(), c.queued);
        EXPECT_TRUE(receiver.scripts->mission_calls.empty());
        const std::string out = receiver.out.str();
        if (std::string(c.lines).empty()) {
            EXPECT_EQ(out, "");
        } else if (c.lines == "no backpack") {
            EXPECT_EQ(out,
                      head + tovik::lan::hex8_text(game.joiner.core().object_manager().local_player_key()) +
                          " a 3 b 4 at frame 8: no backpack of that network id here: dropped\n");
        } else {
            EXPECT_EQ(out, head + tovik::lan::hex8_text(game.host.core().object_manager().local_player_key()) +
                               " a 5 b 6 at frame 8: no script handler\n");
        }
    }
}

// Without a handler the console would walk the backpack's children, which
// the port does not: a notice the scripts did not take raises when the
// backpack has one; one a handler took does not.
TEST(BackpackNoticesLan, AnUntakenNoticeOfABackpackWithChildrenRaises) {
    const auto give_child = [](Console& console) {
        console.combat.s.run_backpack(0, [](tovik::WeaponBackpackOps& ops) {
            tovik::set_backpack_field_u32(ops.object, 0x28, 0x5000);
        });
    };
    Game game;
    give_child(game.host);
    give_child(game.joiner);
    game.joiner_picks_up({{0, 0, 3, 4, 2, std::nullopt}}, {}, 4);
    EXPECT_EQ(tovik::test::error_of([&] { game.host.run_world_messages(); }), "");
    EXPECT_EQ(game.host.marks().size(), 3u) << "the crate's handler took it";
    game.host.core().bind_routine("tovik::lan::send_packet", record_packet);
    game.host.notices->send({{0, 0, 5, 6, 5, std::nullopt}}, {});
    ASSERT_EQ(sent_packets.size(), 1u);
    game.joiner.deliver(sent_packets[0]);
    game.joiner.notices->receive(5);
    EXPECT_EQ(tovik::test::error_of([&] { game.joiner.run_world_messages(); }),
              "received backpack notice: 003caca0 nonempty child list is not ported");
}

// A backpack message of the peer: one the combat session applies, one it
// refuses, which goes alone with its line while the frame's other events
// still arrive.
TEST(BackpackNoticesLan, ARefusedBackpackMessageIsDroppedWithItsLine) {
    Game game;
    LanNetCore& core = game.host.core();
    tovik::lan::BackpackEvent refused;
    refused.kind = tovik::lan::BackpackEvent::Kind::contents;
    refused.contents = {1, 0, 0, 0x01000009u, 0x0A000001u, {1, 2}};
    tovik::lan::BackpackEvent removal = refused;
    removal.contents = {1, 1, 0, kBackpackId, 0, {}};
    core.generic_messages().generic_queues().backpack_events.push_back(refused);
    core.generic_messages().generic_queues().backpack_events.push_back(removal);
    game.host.notices->receive(3);
    EXPECT_EQ(game.host.out.str(),
              "LAN (132fx5): cNetBackpackMsg type 0 owner 0 backpack 0x01000009 target 0x0a000001 "
              "(2 bytes) from "
              "client 1 at frame 3: Combat play: 00281680: the remote backpack constructor is not "
              "hosted: dropped\n"
              "LAN (132fx5): cNetBackpackMsg type 1 owner 0 backpack 0x01000007 target 0x00000000 "
              "(0 bytes) from "
              "client 1 at frame 3: applied\n");
    EXPECT_TRUE(core.generic_messages().generic_queues().backpack_events.empty());
}

// The Who the scripts are told of.
TEST(BackpackNoticesLan, TheWhoHandleNamesTheScriptsObjectOfTheKey) {
    Game game;
    Console& host = game.host;
    tovik::play::BackpackNoticeServices services;
    services.core = &host.core();
    services.scripts = host.scripts.get();
    services.rosters = &host.rosters;
    const tovik::play::netbind::LanActorKeys keys(host.rosters, &host.core(), host.actors);
    services.keys = &keys;
    const auto handle_of = [&](std::optional<std::uint32_t> id) {
        return host.scripts->projected_actor_handle(id);
    };
    EXPECT_EQ(tovik::play::notice_who_handle(services, 0xFFFFFFFFu), tovik::RuntimeObjectHandle{});
    EXPECT_EQ(tovik::play::notice_who_handle(services, host.core().object_manager().local_player_key()),
              handle_of(host.scripts->objects.player_id));
    EXPECT_NE(handle_of(host.scripts->objects.player_id), tovik::RuntimeObjectHandle{});
    // A key no actor here has names itself: the NPC record 2.
    EXPECT_EQ(tovik::play::notice_who_handle(services, 2), handle_of(2));
    EXPECT_NE(handle_of(2), tovik::RuntimeObjectHandle{});
    EXPECT_NE(handle_of(2), handle_of(host.scripts->objects.player_id));
}

}  // namespace
}  // namespace backpack_notices_lan_test
