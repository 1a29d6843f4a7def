// Net path requests for an NPC figure whose real AI controller runs here
// (not taken) or steers as the remote controller (taken), and the line
// limit of a level.

#include "net_path_receiver.h"
#include "lan_net_received.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "lan_core_fixture.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_route_manager.h"
#include "npc_test_actors.h"

namespace net_path_receiver_test {

using tovik::lan::LanNetCore;
using tovik::play::netbind::NpcFigure;

// Reports each actor as present and traversable, with its own number as handle, so the state of an
// actor never turns a request away.
class AllLive final : public tovik::play::netbind::LanActorStates {
public:
    bool deleted(std::uint64_t) const override { return false; }
    bool traversable(std::uint64_t) const override { return true; }
    std::uint64_t handle(std::uint64_t actor) const override { return actor; }
};

constexpr std::uint32_t kKey = 0x00000101;

// The receipt points at the rosters, keys and stream in this same object and its callback captures
// this, so a Paths must stay where it was built. The keys take the rosters, the core and the
// states, which are therefore declared before them and destroyed after them.
struct Paths {
    tovik::lan::test::BuiltCore built;
    tovik::test::RecordingActors actors;
    tovik::NpcAiSystem system;
    tovik::NpcNodeGraph nodes;
    std::uint64_t rng = 5;
    std::unique_ptr<tovik::SoloActorSimulation> body = actors.make("N");
    tovik::play::netbind::NetworkRosters rosters;
    AllLive states;
    std::unique_ptr<tovik::play::netbind::LanActorKeys> keys;
    std::ostringstream out;
    tovik::play::NetPathReceipt receipt;

    Paths() {
        built.build(true);
        system.actors = &actors;
        // One empty node makes 0 the only valid node number; the last test's refusal texts count
        // it as "the level's 1".
        nodes.nodes.emplace_back();
        NpcFigure f;
        f.key = kKey;
        f.actor = 5;
        f.controller = std::make_unique<tovik::NpcAiController>(system, nodes, -1, 0, rng);
        rosters.add_figure(std::move(f));
        rosters.map_figure_actor(5, 0);
        keys = std::make_unique<tovik::play::netbind::LanActorKeys>(rosters, built.core.get(), states);
        receipt.rosters = &rosters;
        receipt.keys = keys.get();
        receipt.actor_simulation = [this](std::uint64_t) -> tovik::SoloActorSimulation& { return *body; };
        receipt.out = &out;
    }
    static tovik::lan::RemoteNetPath path(std::uint32_t key) {
        tovik::lan::RemoteNetPath p;
        p.client = 2;
        p.word14 = key;
        p.word2c = 3;
        // All ones is -1 as a signed number: the target is then no node but the point in word38,
        // word3c and word40, here (1.5, 0, -2), carried as the bits of floats.
        p.word30 = 0xFFFFFFFFu;
        p.flag = true;
        p.word38 = std::bit_cast<std::uint32_t>(1.5f);
        p.word3c = std::bit_cast<std::uint32_t>(0.0f);
        p.word40 = std::bit_cast<std::uint32_t>(-2.0f);
        p.target_key = key;
        return p;
    }
};

// Key 0x101 finds the figure, but its controller is not the remote one; key 0x109 finds no actor.
// Each request leaves one line with its own reason and frame, and neither throws.
TEST(NetPaths, AnNpcThisConsoleOwnsIsNotTakenAndAKeyWithoutAnActorIsDropped) {
    Paths p;
    receive_net_path(p.receipt, Paths::path(kKey), 7);
    receive_net_path(p.receipt, Paths::path(0x00000109), 8);
    EXPECT_EQ(p.out.str(),
              "LAN (134lt15): 002d7a80 MSGGAME_NET_PATH_REQUEST for 0x00000101 (+2c 3, +30 4294967295, +34 1 (1.5, "
              "0, -2)) from client 2 at frame 7: not a cNetNPC here (cNPC_HandleMessage takes no "
              "MSGGAME_NET_PATH_REQUEST)\n"
              "LAN (134lt15): 002d7a80 MSGGAME_NET_PATH_REQUEST for 0x00000109 (+2c 3, +30 4294967295, +34 1 (1.5, "
              "0, -2)) from client 2 at frame 8: no object of the key here: dropped\n");
    EXPECT_EQ(p.rosters.figure(0).controller->remote_state.route_target, -1) << "untouched";
}

TEST(NetPaths, TheFourHundredAndFirstRequestIsAppliedButNotLogged) {
    Paths p;
    // From 399 the first request writes the 400th line and moves the counter to 400. The second
    // finds it there, writes nothing and leaves it at 400, so the counter stops at the limit.
    p.receipt.lines = 399;
    receive_net_path(p.receipt, Paths::path(0x00000109), 1);
    const std::string after_400 = p.out.str();
    EXPECT_NE(after_400, "");
    receive_net_path(p.receipt, Paths::path(0x00000109), 2);
    EXPECT_EQ(p.out.str(), after_400);
    EXPECT_EQ(p.receipt.lines, 400u);
}

}  // namespace net_path_receiver_test

namespace net_path_receiver_test {

TEST(NetPaths, TheRemoteControllerTakesTheRouteToAPoint) {
    Paths p;
    tovik::NpcAiController& npc = *p.rosters.figure(0).controller;
    // This flag alone turns the first test's refusal into an applied route: figure and request are
    // the same.
    npc.remote = 1;
    receive_net_path(p.receipt, Paths::path(kKey), 3);
    EXPECT_EQ(npc.remote_state.route_target, -1);
    // The first three values come from the request's words; the fourth, 1, is not in the request
    // and is added on receipt.
    EXPECT_EQ(npc.remote_state.route_point, (std::array<float, 4>{1.5f, 0.0f, -2.0f, 1.0f}));
    EXPECT_NE(p.out.str().find("at frame 3: 002d4ff0 on the remote controller\n"), std::string::npos) << p.out.str();
}

}  // namespace net_path_receiver_test

namespace net_path_receiver_test {

// What only the level can judge of another console's route request is
// checked before the remote controller steers by it (the point is refused
// at the message's door): a node route where the level has no route
// manager is dropped with its line, and the controller keeps its route.
TEST(NetPaths, ARequestTheLevelCannotTakeIsDroppedWithItsReason) {
    struct Case {
        const char* name;
        std::uint32_t node;
        std::uint32_t target;
        float x;
        const char* reason;
    };
    const Case cases[] = {
        {"a node route without the route manager", 0, 0, 1.5f, "this level has no route manager"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Paths p;
        tovik::NpcAiController& npc = *p.rosters.figure(0).controller;
        npc.remote = 1;
        // The request asks for target 0, so a route written in spite of the refusal would replace
        // this 7 and show.
        npc.remote_state.route_target = 7;
        tovik::lan::RemoteNetPath path = Paths::path(kKey);
        path.word2c = k.node;
        // Target 0 instead of all ones makes this a route to a node, which needs the route manager
        // that Paths leaves unset.
        path.word30 = k.target;
        path.word38 = std::bit_cast<std::uint32_t>(k.x);
        receive_net_path(p.receipt, path, 4);
        EXPECT_NE(p.out.str().find(std::string("at frame 4: ") + k.reason + ": dropped\n"), std::string::npos)
            << p.out.str();
        EXPECT_EQ(npc.remote_state.route_target, 7) << "untouched";
    }
}

TEST(NetPaths, ANodeOutsideTheLevelsGraphIsRefusedWhereTheRouteManagerIsHosted) {
    Paths p;
    tovik::NpcRouteManager routes(&p.nodes, nullptr);
    p.system.routes = &routes;
    tovik::NpcAiController& npc = *p.rosters.figure(0).controller;
    EXPECT_EQ(npc.remote_route_refusal(0, 0, false), std::nullopt);
    // One past the last node: with a single node, 0 passes and 1 does not.
    EXPECT_EQ(npc.remote_route_refusal(1, 0, false), "node 1 is not among the level's 1");
    // Numbers below zero are refused too and are printed with their sign. The next call changes
    // just the target, from 2 to -1, and passes, because a route to a point does not have its node
    // checked.
    EXPECT_EQ(npc.remote_route_refusal(-5, 2, true), "node -5 is not among the level's 1");
    EXPECT_EQ(npc.remote_route_refusal(-5, -1, true), std::nullopt) << "a route to a point names no node";
}

}  // namespace net_path_receiver_test
