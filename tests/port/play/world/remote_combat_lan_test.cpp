// What another console's human does to an actor here, through the level's
// combat session: a shock stuns the actor on the session's throws, the
// victims are found by their object IDs, the received combat actions reach
// the session's decoder, and a received throw or goggles switch plays on the
// thrower's figure. Over two consoles on the loopback network, a shock, a
// grenade, a star and a goggles switch the client sends reach the host's NPC
// through the remote humans' pump, and one for an actor the host does not
// have is dropped.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actor_world.h"
#include "lan_net_generic_senders.h"
#include "lan_net_received.h"
#include "combat_throws.h"
#include "error_text.h"
#include "figured_level.h"
#include "lan_actor_keys.h"
#include "loopback_lan_consoles.h"
#include "remote_combat_session.h"
#include "remote_humans.h"
#include "lan_net_generic_messages.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"
#include "npc_ai_controller.h"
#include "peer_message_rejected.h"

namespace remote_combat_lan_test {

namespace netbind = tovik::play::netbind;
using tovik::test::error_of;
using tovik::test::FiguredLevel;

// A level with its combat session.
struct CombatLevel {
    FiguredLevel level;
    std::ostringstream out;
    std::unique_ptr<tovik::play::LevelCombat> combat =
        tovik::play::set_up_level_combat(level.inputs(), out);
    tovik::CombatPlaySession& session() { return *combat->session; }
    const tovik::StunState& stun(std::uint64_t actor) {
        return session().combat_throws()->stun_entry(actor);
    }
};

TEST(RemoteCombatOverLan, TheSessionsCombatTakesTheEffectsAndReplaysTheThrows) {
    CombatLevel l;
    const netbind::RemoteCombat c = netbind::session_remote_combat(l.session());
    EXPECT_TRUE(c.throws);
    ASSERT_LT(l.stun(1).timer, 0.0f);
    c.receive_shock(1, true, 2.5f, 4.0f);
    EXPECT_GE(l.stun(1).timer, 0.0f);
    EXPECT_EQ(l.stun(1).duration, 2.5f);
    EXPECT_TRUE(l.stun(1).lethal);
    EXPECT_LT(l.stun(2).timer, 0.0f) << "only the shocked actor";

    // The victims by their figures' object IDs, as handles.
    EXPECT_EQ(c.actor_of(501), l.level.actors.world.actor(1).handle());
    EXPECT_EQ(c.actor_of(502), l.level.actors.world.actor(2).handle());
    EXPECT_EQ(c.actor_of(999), std::nullopt);

    // A received action goes to the session's decoder.
    EXPECT_EQ(error_of([&] {
                  c.queue_actor_action(1, {0x40, 0, 0, std::nullopt});
              }),
              "Combat play: a received actor action or parameter kind that combat does not host");
    EXPECT_EQ(error_of([&] { c.queue_actor_action(1, {0x3c, 0, 0, std::nullopt}); }), "");

    // A received grenade and star start the throw on the thrower's figure
    // (actor 1) with their target ID; the goggles switch there and answer
    // the switch's word (the figure carries no goggles: nothing starts).
    c.receive_grenade(1, 502, {1, 2, 3, 1}, std::bit_cast<std::uint32_t>(0.5f));
    c.receive_star_throw(1, 502, {1, 2, 3, 1});
    const tovik::CombatThrowFrame frame = l.session().combat_throws()->take_frame();
    ASSERT_EQ(frame.throw_starts.size(), 2u);
    EXPECT_EQ(frame.throw_starts[0].actor, 1u);
    EXPECT_EQ(frame.throw_starts[1].actor, 1u);
    EXPECT_EQ(c.receive_goggles(1, true), 0u);
    EXPECT_EQ(c.receive_goggles(1, false), 0u) << "nothing to take off";
}

// An activated human's figure takes the human's weapons as its inventory
// and with them a flashlight record, which the human's flashlight switch
// then reaches; before, the figure had none.
TEST(RemoteCombatOverLan, TheFigureOfAnActivatedHumanGetsItsFlashlightWithItsInventory) {
    CombatLevel l;
    const netbind::RemoteCombat c = netbind::session_remote_combat(l.session());
    EXPECT_EQ(error_of([&] { l.session().toggle_remote_flashlight(2, true); }),
              "Combat play: remote flashlight has no role-3 object");
    // A frame state before the inventory finds no record to switch.
    EXPECT_EQ(error_of([&] { c.follow_flashlight(2, true); }), "");
    c.adopt_inventory(2, {-1, -1, -1, -1, -1, -1});
    // The record starts off: an off byte leaves it be, an on byte reaches
    // the switch, whose lights this level (without its light pools) cannot
    // give.
    EXPECT_EQ(error_of([&] { c.follow_flashlight(2, false); }), "");
    EXPECT_EQ(error_of([&] { c.follow_flashlight(2, true); }),
              "Combat play: the flashlight's point lights (0045b610 / 0045ae70) need the level's light pools "
              "(CombatPlayConfig::lights)");
}

TEST(RemoteCombatOverLan, AReceivedCombatActionIsTheSessionsReceivedActionRecord) {
    struct Case {
        tovik::play::NetworkCombatAction action;
        std::int32_t parameter;
        std::array<float, 4> point;
    };
    const Case cases[] = {
        {{0x39, 1, 3, std::nullopt}, 3, {0, 0, 0, 0}},
        {{0x3d, 4, 0, std::array<float, 4>{1.5f, -2.0f, 3.0f, 1.0f}}, 0, {1.5f, -2.0f, 3.0f, 1.0f}},
        {{0x3c, 0, -1, std::nullopt}, -1, {0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        const tovik::NpcAiSend send = netbind::received_combat_send(k.action);
        EXPECT_EQ(send.kind, 2);
        EXPECT_EQ(send.immediate, 0);
        EXPECT_EQ(send.action, static_cast<std::int32_t>(k.action.action));
        EXPECT_EQ(send.action_arg, k.action.kind);
        EXPECT_EQ(send.notice_value, k.parameter);
        EXPECT_EQ(send.action_point, k.point);
    }
}

// An aim that names its object (argument 5) names it by the ID its sender
// put in the message: the other console's character action (its first word)
// and the owner's head look of its NPC alike. An ID that names nothing here
// is the sender's fault, refused with one sentence, and the aim stays.
TEST(RemoteCombatOverLan, AReceivedAimAtAnObjectNamesTheObjectItsSenderNamed) {
    CombatLevel l;
    const netbind::RemoteCombat c = netbind::session_remote_combat(l.session());
    const std::uint64_t named = l.level.actors.world.actor(2).handle();
    c.receive_actor_action(1, {62, 5, 502, std::nullopt});
    const tovik::ActorAimState& aim = l.session().combat_actors().actor_attach_record(1);
    EXPECT_EQ(aim.aim_object, named);
    EXPECT_EQ(aim.aim_object_id, 502);

    const auto confirmed = [](std::uint64_t, std::uint64_t, std::uint64_t) { return true; };
    const std::optional<tovik::NpcAiSend> look = tovik::received_head_look(502, 0, 0, confirmed);
    ASSERT_TRUE(look.has_value());
    l.session().receive_actor_action(1, *look, {});
    EXPECT_EQ(aim.second_point_set, 1);
    const tovik::CombatPoint at = l.level.actors.world.actor(2).center_position();
    EXPECT_EQ(aim.second_point, at);

    const std::string refused = "Combat play: a received aim action 62 names object 999, which is no object here; dropped";
    EXPECT_EQ(error_of([&] { c.receive_actor_action(1, {62, 5, 999, std::nullopt}); }), refused);
    EXPECT_THROW(c.queue_actor_action(1, {62, 5, 999, std::nullopt}), tovik::lan::PeerMessageRejected);
    const std::optional<tovik::NpcAiSend> lost = tovik::received_head_look(999, 0, 0, confirmed);
    EXPECT_EQ(error_of([&] { l.session().queue_remote_actor_action(1, *lost); }),
              "Combat play: a received aim action 61 names object 999, which is no object here; dropped");
    EXPECT_EQ(aim.aim_object, named) << "a refused aim leaves the aim object it had";
}

// The host's NPC (actor 1) under the level's authored key, in the host's
// rosters; the remote humans' binding over the host's core with the
// level's combat lent.
struct HostBinding {
    explicit HostBinding(tovik::lan::LanNetCore& core, tovik::ActorWorld& world,
                         tovik::CombatPlaySession& session)
        : states(world), keys(rosters, &core, states), binding(rosters, keys, core, states, out) {
        netbind::NpcFigure npc;
        npc.key = tovik::test::kLoopbackNpc;
        npc.actor = 1;
        rosters.add_figure(std::move(npc));
        rosters.authored_npc_keys.insert(tovik::test::kLoopbackNpc);
        binding.world.actor_count = [&world] { return world.size(); };
        binding.world.world_key = [&world](std::uint64_t actor) { return world.key(actor); };
        binding.combat = netbind::session_remote_combat(session);
    }
    netbind::NetworkRosters rosters;
    netbind::WorldActorStates states;
    netbind::LanActorKeys keys;
    std::ostringstream out;
    netbind::RemoteHumanBinding binding;
};

// The host's NPCs in the console's key map under their current
// incarnations, as the level's NPC binding leaves them.
void key_host_npcs(tovik::lan::LanNetCore& hosting, std::initializer_list<std::uint32_t> keys) {
    for (const std::uint32_t key : keys) {
        hosting.call(hosting.memory, 0x003FB650,
                     std::vector<std::uint32_t>{key, 0, hosting.object_manager().npc_blocks.at(key)});
        hosting.object_manager().bind_incarnation(key);
    }
}

// Polls until the host holds `count` messages (at most 50 ms of the
// network's clock) and hands them to its core; answers the bytes each took.
std::vector<std::uint32_t> deliver_to_host(tovik::test::LoopbackConsoles& consoles,
                                           std::size_t count) {
    for (int ms = 0; ms < 50 && consoles.host.received.size() < count; ++ms) consoles.poll();
    std::vector<std::uint32_t> taken;
    for (const std::vector<unsigned char>& bytes : consoles.host.received)
        taken.push_back(consoles.host.deliver(bytes));
    return taken;
}

TEST(RemoteCombatOverLan, AShockFromTheClientStunsTheHostsNpcAndOneForAnActorNotHereIsDropped) {
    tovik::test::LoopbackConsoles consoles;
    ASSERT_TRUE(consoles.joined);
    // A second NPC both cores know and the host's level has no actor of.
    constexpr std::uint32_t kElsewhere = 0x00070003;
    consoles.host.core->object_manager().register_npc(kElsewhere, -1);
    consoles.client.core->object_manager().register_npc(kElsewhere, -1);
    // The other NPC is keyed on the host too, so that its shock reaches
    // the level, which has no actor of it.
    tovik::lan::LanNetCore& hosting = *consoles.host.core;
    key_host_npcs(hosting, {tovik::test::kLoopbackNpc, kElsewhere});
    CombatLevel l;
    HostBinding host(*consoles.host.core, l.level.actors.world, l.session());

    // The client's shocks name the NPCs' blocks there, which carry their keys.
    tovik::lan::LanNetCore& client = *consoles.client.core;
    tovik::lan::send_shock_object(client, client.object_manager().npc_blocks.at(kElsewhere), 0, 1.0f, 2.0f);
    tovik::lan::send_shock_object(client, client.object_manager().npc_blocks.at(tovik::test::kLoopbackNpc), 1, 2.5f, 4.0f);
    EXPECT_EQ(deliver_to_host(consoles, 2), (std::vector<std::uint32_t>{21, 21}));
    ASSERT_EQ(hosting.generic_messages().generic_queues().received_shocks.size(), 2u) << "both reach the level's pump";
    EXPECT_NO_THROW(host.binding.pump_remote_humans(5)) << host.out.str();
    EXPECT_EQ(host.out.str(),
              "LAN generic8 received target 0x00070002 lethal 1 duration 2.5 value 4 at frame 5\n");
    EXPECT_GE(l.stun(1).timer, 0.0f);
    EXPECT_EQ(l.stun(1).duration, 2.5f);
    EXPECT_TRUE(l.stun(1).lethal);
    EXPECT_LT(l.stun(2).timer, 0.0f);
}

}  // namespace remote_combat_lan_test

namespace remote_combat_lan_test {

// A grenade, a star and a goggles switch the client sends reach the host's
// NPC through the pump, each with its line, and the shock after them in the
// same frame still stuns it.
TEST(RemoteCombatOverLan, ThrowsAndGogglesFromTheClientReachTheHostsNpcWithTheirLines) {
    struct Case {
        const char* what;
        std::function<void(tovik::lan::LanNetCore& client, std::uint32_t npc_block)> send;
        const char* line;
        std::size_t starts;
    };
    static constexpr std::int32_t kAt[3] = {0x3F800000, 0x40000000, 0x40400000};
    const Case cases[] = {
        {"grenade",
         [](tovik::lan::LanNetCore& c, std::uint32_t b) {
             tovik::lan::send_grenade_object(c, b, 0x0300000A, kAt, 7);
         },
         "LAN generic21 received owner 0x00070002 target 0x0300000a at frame 9", 1},
        {"star",
         [](tovik::lan::LanNetCore& c, std::uint32_t b) {
             tovik::lan::send_star_throw_object(c, b, 0x0300000B, kAt);
         },
         "LAN generic4 received owner 0x00070002 target 0x0300000b", 1},
        {"goggles", [](tovik::lan::LanNetCore& c, std::uint32_t b) { tovik::lan::send_goggles_object(c, b, 1); },
         "LAN generic2 received target 0x00070002 goggles on: switch 0x00000000 at frame 9", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tovik::test::LoopbackConsoles consoles;
        ASSERT_TRUE(consoles.joined);
        key_host_npcs(*consoles.host.core, {tovik::test::kLoopbackNpc});
        CombatLevel l;
        HostBinding host(*consoles.host.core, l.level.actors.world, l.session());

        tovik::lan::LanNetCore& client = *consoles.client.core;
        const std::uint32_t npc = client.object_manager().npc_blocks.at(tovik::test::kLoopbackNpc);
        k.send(client, npc);
        tovik::lan::send_shock_object(client, npc, 0, 1.5f, 3.0f);
        const std::vector<std::uint32_t> taken = deliver_to_host(consoles, 2);
        ASSERT_EQ(taken.size(), 2u);
        EXPECT_EQ(taken[1], 21u) << "the shock";
        EXPECT_NO_THROW(host.binding.pump_remote_humans(9));
        EXPECT_EQ(host.out.str(),
                  std::string(k.line) +
                      "\nLAN generic8 received target 0x00070002 lethal 0 duration 1.5 value 3 at "
                      "frame 9\n");
        EXPECT_EQ(l.session().combat_throws()->take_frame().throw_starts.size(), k.starts)
            << "a throw starts on the host's NPC, silently";
        EXPECT_GE(l.stun(1).timer, 0.0f) << "the shock after the message applies";
        EXPECT_EQ(l.stun(1).duration, 1.5f);
    }
}

}  // namespace remote_combat_lan_test
