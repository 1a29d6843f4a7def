// A kill of the host's NPC by the client's player, told between two
// consoles over the loopback network. The host's combat configuration names
// the actors by their LAN keys and sends cNetUpdateStatsMsg to the killer's
// console; the client's network event step hands the kill to the combat's
// statistics for its copy of the NPC.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "combat_config_callbacks.h"
#include "error_text.h"
#include "loopback_lan_consoles.h"
#include "network_event_step.h"

namespace kill_statistics_lan_test {

using tovik::lan::LanNetCore;
using tovik::test::error_of;
using tovik::test::LoopbackConsoles;

constexpr std::uint32_t kNpc = tovik::test::kLoopbackNpc;
constexpr std::uint32_t kHostPlayer = tovik::test::kLoopbackHostPlayer;
constexpr std::uint32_t kClientPlayer = tovik::test::kLoopbackClientPlayer;

// The host's level: its player (actor 0), the NPC (actor 1) and the
// client's player's figure (actor 2), over the host's core.
tovik::play::CombatConfigCallbacks host_callbacks(LanNetCore& core, std::ostream& out) {
    tovik::play::CombatConfigServices services;
    const std::map<std::uint64_t, std::uint32_t> keys{{1, kNpc}, {2, kClientPlayer}};
    services.lan =
        tovik::play::CombatConfigLan{&core,
                                     [keys](std::uint64_t actor) {
                                         const auto found = keys.find(actor);
                                         return found == keys.end() ? 0u : found->second;
                                     },
                                     [keys](std::uint32_t key) -> std::optional<std::uint64_t> {
                                         for (const auto& [actor, k] : keys)
                                             if (k == key) return actor;
                                         return std::nullopt;
                                     },
                                     {},
                                     {}};
    return tovik::play::make_combat_config_callbacks(services, out);
}

TEST(KillStatisticsOverLan, TheHostsNpcKilledByTheClientsPlayerIsCreditedOnTheClient) {
    LoopbackConsoles consoles;
    ASSERT_TRUE(consoles.joined);
    std::ostringstream host_out;
    const tovik::play::CombatConfigCallbacks callbacks =
        host_callbacks(*consoles.host.core, host_out);
    tovik::CombatPlayConfig config;
    tovik::play::install_combat_config_callbacks(callbacks, config);
    // What the combat session calls at the NPC's death notice: both actors
    // by their LAN keys, then the send.
    ASSERT_TRUE(config.kill_stats_lan_value && config.kill_stats_send);
    config.kill_stats_send(config.kill_stats_lan_value(1), config.kill_stats_lan_value(2), 3, 4);
    EXPECT_EQ(host_out.str(),
              "LAN (A8): 00186f30 sent cNetUpdateStatsMsg for victim +c 0x00070002 to killer "
              "0x02000001 (type 3, category 4); no local credit\n");
    ASSERT_TRUE(consoles.arrives(consoles.client));
    ASSERT_EQ(consoles.client.received.size(), 1u);
    ASSERT_EQ(consoles.client.received[0].size(), 18u);
    EXPECT_EQ(consoles.client.deliver(consoles.client.received[0]), 18u);

    // The client's frame: its copy of the NPC (actor 1 there) is credited
    // to its own player.
    LanNetCore& client = *consoles.client.core;
    std::ostringstream client_out;
    tovik::play::NetworkEventStep step;
    step.core = &client;
    step.out = &client_out;
    step.actor_of_key = [](std::uint32_t key) -> std::optional<std::uint64_t> {
        if (key == kNpc) return 1;
        return std::nullopt;
    };
    std::vector<std::tuple<std::uint64_t, std::uint8_t, std::uint8_t>> credited;
    step.kill_statistics = [&](std::uint64_t actor, std::uint8_t type, std::uint8_t category) {
        credited.emplace_back(actor, type, category);
        return std::vector<tovik::NpcDeathNoticeEvent>{};
    };
    tovik::play::apply_received_kill_statistics(step, 9);
    EXPECT_EQ(credited,
              (std::vector<std::tuple<std::uint64_t, std::uint8_t, std::uint8_t>>{{1, 3, 4}}))
        << client_out.str();
    EXPECT_NE(client_out.str().find("cNetUpdateStatsMsg received for victim +c 0x00070002"),
              std::string::npos)
        << client_out.str();
}

TEST(KillStatisticsOverLan, TheKeysOfActorsAndTheActorsOfKeys) {
    LoopbackConsoles consoles;
    std::ostringstream out;
    const tovik::play::CombatConfigCallbacks c = host_callbacks(*consoles.host.core, out);
    struct KeyCase {
        std::uint64_t actor;
        std::uint32_t key;
    };
    // The local player is actor 0 under the core's key; an actor with no
    // key answers 0.
    for (const KeyCase& k :
         {KeyCase{0, kHostPlayer}, KeyCase{1, kNpc}, KeyCase{2, kClientPlayer}, KeyCase{5, 0}})
        EXPECT_EQ(c.npc_lan_key(k.actor), k.key) << k.actor;
    struct ActorCase {
        std::uint32_t key;
        std::optional<std::uint64_t> actor;
    };
    for (const ActorCase& a : {ActorCase{kHostPlayer, 0}, ActorCase{kNpc, 1},
                               ActorCase{kClientPlayer, 2}, ActorCase{0x00070099, std::nullopt}})
        EXPECT_EQ(c.combat_actor_of_key(a.key), a.actor) << std::hex << a.key;
}

TEST(KillStatisticsOverLan, AKillTheCoreCannotSendRaisesItsTextAndSendsNothing) {
    LoopbackConsoles consoles;
    ASSERT_TRUE(consoles.joined);
    std::ostringstream out;
    const tovik::play::CombatConfigCallbacks c = host_callbacks(*consoles.host.core, out);
    struct Case {
        std::uint32_t victim;
        std::uint32_t killer;
        const char* text;
    };
    const Case cases[] = {
        {0x00070099, kClientPlayer,
         "unhosted(0x00186f30): cNetUpdateStatsMsg victim is not a registered NPC"},
        {kNpc, kNpc, "unhosted(0x00186f30): cNetUpdateStatsMsg killer key has no player client"},
        {kNpc, kHostPlayer,
         "unhosted(0x00186f30): cNetUpdateStatsMsg remote branch selected the local player"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(error_of([&] { c.send_kill_statistics(k.victim, k.killer, 1, 2); }), k.text);
    EXPECT_EQ(out.str(), "") << "no line for a kill that was not sent";
    EXPECT_FALSE(consoles.arrives(consoles.client));
}

}  // namespace kill_statistics_lan_test
