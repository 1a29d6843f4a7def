// What another console's human does to an actor here, through the level's
// combat session: a shock stuns the actor on the session's throws, the
// victims are found by their object IDs, the received combat actions reach
// the session's decoder, and what the combat cannot replay names its
// console routine. Over two consoles on the loopback network, a shock the
// client sends reaches the host's NPC through the remote humans' pump, and
// one for an actor the host does not have is dropped.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actor_world.h"
#include "combat_throws.h"
#include "error_text.h"
#include "figured_level.h"
#include "lan_actor_keys.h"
#include "loopback_lan_consoles.h"
#include "remote_combat_session.h"
#include "remote_humans.h"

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

TEST(RemoteCombatOverLan, TheSessionsCombatTakesTheEffectsAndNamesWhatItCannotReplay) {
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

    struct Missing {
        const char* what;
        std::function<void()> receive;
        const char* text;
    };
    const Missing missing[] = {
        {"grenade",
         [&] {
             c.receive_grenade(1, 0x0300000A, {1, 2, 3, 1}, 7);
         },
         "LAN: 0027c070: a received grenade (cNetGrenadeMsg) has no replay in the combat throws "
         "of this version"},
        {"star",
         [&] {
             c.receive_star_throw(1, 0x0300000B, {1, 2, 3, 1});
         },
         "LAN: 00197440: a received star throw (cNetThrowStarMsg) has no replay in the combat "
         "throws of this version"},
        {"goggles", [&] { c.receive_goggles(1, true); },
         "LAN: received goggles (cEquipGogglesMsg) have no CombatPlaySession::receive_goggles in "
         "this version"},
    };
    for (const Missing& m : missing) EXPECT_EQ(error_of(m.receive), m.text) << m.what;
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

TEST(RemoteCombatOverLan, AShockFromTheClientStunsTheHostsNpcAndOneForAnActorNotHereIsDropped) {
    tovik::test::LoopbackConsoles consoles;
    ASSERT_TRUE(consoles.joined);
    // A second NPC both cores know and the host's level has no actor of.
    constexpr std::uint32_t kElsewhere = 0x00070003;
    consoles.host.core->register_npc(kElsewhere, -1);
    consoles.client.core->register_npc(kElsewhere, -1);
    // The host's NPC in the console's key map under its current
    // incarnation, as the level's NPC binding leaves it.
    // The other NPC is keyed there too, so that its shock reaches the
    // level, which has no actor of it.
    tovik::lan::LanNetCore& hosting = *consoles.host.core;
    for (const std::uint32_t key : {tovik::test::kLoopbackNpc, kElsewhere}) {
        hosting.call(hosting.memory, 0x003FB650,
                     std::vector<std::uint32_t>{key, 0, hosting.npc_blocks.at(key)});
        hosting.bind_incarnation(key);
    }
    CombatLevel l;
    HostBinding host(*consoles.host.core, l.level.actors.world, l.session());

    // The client's shocks name the NPCs' blocks there, which carry their keys.
    tovik::lan::LanNetCore& client = *consoles.client.core;
    client.send_shock_object(client.npc_blocks.at(kElsewhere), 0, 1.0f, 2.0f);
    client.send_shock_object(client.npc_blocks.at(tovik::test::kLoopbackNpc), 1, 2.5f, 4.0f);
    for (int ms = 0; ms < 50 && consoles.host.received.size() < 2; ++ms) consoles.poll();
    ASSERT_EQ(consoles.host.received.size(), 2u);
    for (const std::vector<unsigned char>& bytes : consoles.host.received)
        EXPECT_EQ(consoles.host.deliver(bytes), 21u);
    ASSERT_EQ(hosting.received_shocks.size(), 2u) << "both reach the level's pump";
    EXPECT_NO_THROW(host.binding.pump_remote_humans(5)) << host.out.str();
    EXPECT_EQ(host.out.str(),
              "LAN generic8 received target 0x00070002 lethal 1 duration 2.5 value 4 at frame 5\n");
    EXPECT_GE(l.stun(1).timer, 0.0f);
    EXPECT_EQ(l.stun(1).duration, 2.5f);
    EXPECT_TRUE(l.stun(1).lethal);
    EXPECT_LT(l.stun(2).timer, 0.0f);
}

}  // namespace remote_combat_lan_test
