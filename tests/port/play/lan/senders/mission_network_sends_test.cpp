#include "mission_network_sends.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "lan_actor_keys.h"
#include "play_lan_fixture.h"

namespace mission_network_sends_test {

using tovik::play_lan_test::PeerCores;
using tovik::play_lan_test::ScriptLevel;

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

struct Sends {
    PeerCores cores;
    ScriptLevel level;
    tovik::play::netbind::NetworkRosters rosters;
    tovik::ActorWorld world = tovik::test::empty_world();
    std::ostringstream lines;

    tovik::play::netbind::MissionNetworkSendInputs inputs() {
        tovik::play::netbind::MissionNetworkSendInputs in;
        in.core = cores.sender.core.get();
        in.rosters = &rosters;
        in.world = &world;
        in.player_object = 1;
        in.run_or_defer = [](std::function<void()> call) { call(); };
        in.out = &lines;
        return in;
    }
};

// The player's object is the local player's key (client 1's); an object
// with no live figure has none.
TEST(MissionNetworkSends, TheKeyOfAScriptObjectIsThePlayersOrNone) {
    Sends s;
    const auto in = s.inputs();
    EXPECT_EQ(tovik::play::netbind::script_actor_key(in, 1), 0x02000001u);
    EXPECT_EQ(tovik::play::netbind::script_actor_key(in, 2), 0u);
    EXPECT_EQ(tovik::play::netbind::script_actor_key(in, 99), 0u);
}

// The scripts' sends are installed for the level's life; one for an object
// without a key says so (a holster with its line, a body toss or an
// interactable NPC with its error), and they go when the sends go.
TEST(MissionNetworkSends, SendsWithoutAKeyAreRefusedAndTheSlotsGoWithTheSends) {
    Sends s;
    tovik::MissionScriptHost& host = *s.level.host;
    {
        const tovik::play::netbind::MissionNetworkSends sends(host, s.inputs());
        ASSERT_TRUE(host.net_hud.has_value());
        EXPECT_EQ(host.net_hud->local_client, 1);
        host.send_force_holster(99);
        EXPECT_EQ(s.lines.str(), "LAN generic7 ForceHolster script actor 99: no live NetMap key\n");
        EXPECT_EQ(error_of([&] { host.send_body_toss(99, true); }),
                  "00476740: body toss target has no live NetMap key");
        EXPECT_EQ(error_of([&] { host.send_npc_hotbox(99, 1); }),
                  "00170460: MakeNPCInteractable sender has no live NPC actor");
        // A super jump for an object without a key sends nothing.
        const std::size_t sent = s.cores.sent.size();
        host.send_super_jump(99, true);
        EXPECT_EQ(s.cores.sent.size(), sent);
    }
    EXPECT_FALSE(host.net_hud.has_value());
    EXPECT_FALSE(host.send_atmosphere);
    EXPECT_FALSE(host.send_body_toss);
    EXPECT_FALSE(host.send_super_jump);
    EXPECT_FALSE(host.send_max_active_npcs);
    EXPECT_FALSE(host.send_force_holster);
    EXPECT_FALSE(host.send_npc_hotbox);
}

}  // namespace mission_network_sends_test
