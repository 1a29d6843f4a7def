// A kill of the host's NPC by the client's player, told between two
// consoles, each over its own LAN core, carried by the port's game
// transports on the loopback network. The host's combat configuration
// names the actors by their LAN keys and sends cNetUpdateStatsMsg to the
// killer's console; on the client the test does what the engine's dispatch
// does (the received bytes to the generic receive routine), and the
// network event step hands the kill to the combat's statistics for the
// client's copy of the NPC.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "combat_config_callbacks.h"
#include "error_text.h"
#include "lan_core_fixture.h"
#include "lan_loopback_network.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_transport.h"
#include "network_event_step.h"

namespace kill_statistics_lan_test {

using tovik::lan::LanLoopbackNetwork;
using tovik::lan::LanNetCore;
using tovik::lan::LanTransport;
using tovik::lan::LanTransportState;
using tovik::lan::test::RecordingLibrary;
using tovik::test::error_of;

constexpr std::uint16_t kStatsPort = 7121;
constexpr unsigned kStatsHost = 0x7F000001u;
constexpr std::uint32_t kGenericRegistration = 0x005061C8;
constexpr std::uint32_t kGenericReceive = 0x002822F0;
constexpr std::uint32_t kStatsReceivedAt = 0x00E40000;
// The level's authored NPC, registered on both consoles.
constexpr std::uint32_t kNpc = 0x00070002;
constexpr std::uint32_t kHostPlayer = 0x01000001;
constexpr std::uint32_t kClientPlayer = 0x02000001;

std::uint32_t stats_clock(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                          std::span<const std::uint32_t>) {
    return 0x700;
}

struct StatsConsole {
    RecordingLibrary library;
    LanTransport* wire = nullptr;
    std::unique_ptr<LanNetCore> core;

    void start(LanTransport& transport, bool host) {
        wire = &transport;
        tovik::lan::LanNetLibrary l = library.library();
        l.routines = tovik::lan::lan_translated_routines();
        // The engine's send of a game message (flags, world, client, 2,
        // registration, size, bytes) goes out on this console's transport.
        l.engine_api_call = [this](tovik::lan::LanHne*, tovik::LevelLoadMemory& m,
                                   std::uint32_t address,
                                   std::span<const std::uint32_t> w) -> std::uint32_t {
            if (address != 0x002EA0A0) return 7;
            std::vector<unsigned char> bytes;
            for (std::uint32_t i = 0; i < w[5]; ++i)
                bytes.push_back(static_cast<unsigned char>(m.read(w[6] + i, 1)));
            return wire->send(static_cast<std::uint16_t>(w[2]), bytes,
                              static_cast<std::uint8_t>(w[0])) == 0
                       ? 0u
                       : 7u;
        };
        core = std::make_unique<LanNetCore>(
            transport, [] { return std::uint64_t{0}; }, host, std::move(l));
        core->bind_routine("tovik::lan::network_clock", stats_clock);
        core->memory.write(0x005721C8, 1, 1);
        core->memory.write(0x005721D0, 1, 1);
        core->memory.write(0x005721C0, 1, host ? 1 : 0);
        core->memory.write(kGenericRegistration, 4, 0x21);
        core->local_human_bound = true;
        core->register_npc(kNpc, -1);
    }
};

// The host (client 0) and the client (client 1), joined over the loopback
// network; what reaches the client's transport is kept for its dispatch.
struct StatsConsoles {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(20000);
    std::shared_ptr<LanLoopbackNetwork> network =
        std::make_shared<LanLoopbackNetwork>([now = now] { return *now; }, 1);
    std::unique_ptr<LanTransport> host_wire = make(kStatsHost, "Host");
    std::unique_ptr<LanTransport> client_wire = make(kStatsHost + 1, "Joiner");
    StatsConsole host;
    StatsConsole client;
    std::vector<std::vector<unsigned char>> received;

    std::unique_ptr<LanTransport> make(unsigned address, const char* name) {
        return tovik::lan::test::loopback_transport(*network, address, name, now);
    }
    void poll() {
        tovik::lan::LanTransportHandlers on_client;
        on_client.payload = [&](std::uint16_t, std::span<const unsigned char> bytes) {
            received.emplace_back(bytes.begin(), bytes.end());
        };
        ++*now;
        host_wire->poll({});
        client_wire->poll(on_client);
    }
    StatsConsoles() {
        EXPECT_TRUE(host_wire->host(kStatsPort));
        host.start(*host_wire, true);
        EXPECT_TRUE(client_wire->join({kStatsHost, kStatsPort}));
        for (int ms = 0; ms < 50; ++ms) poll();
        EXPECT_EQ(static_cast<LanTransportState>(client_wire->state()), LanTransportState::joined);
        client.library.local_index = 1;
        client.library.session_host_slot = 0;
        client.start(*client_wire, false);
        // Each console's slot of the other is live.
        host.core->memory.write(0x0055C780 + 1, 1, 2);
        client.core->memory.write(0x0055C780, 1, 2);
    }
    // The bytes to the client's generic receive, as the engine's dispatch
    // hands them over.
    std::uint32_t deliver(const std::vector<unsigned char>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            client.core->memory.write(kStatsReceivedAt + static_cast<std::uint32_t>(i), 1,
                                      bytes[i]);
        client.library.payload_length = static_cast<std::uint32_t>(bytes.size());
        const std::vector<std::uint32_t> args{0, 0, 1, kStatsReceivedAt};
        return client.core->call(client.core->memory, kGenericReceive, args);
    }
};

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
                                     }};
    return tovik::play::make_combat_config_callbacks(services, out);
}

TEST(KillStatisticsOverLan, TheHostsNpcKilledByTheClientsPlayerIsCreditedOnTheClient) {
    StatsConsoles consoles;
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
    for (int ms = 0; ms < 50 && consoles.received.empty(); ++ms) consoles.poll();
    ASSERT_EQ(consoles.received.size(), 1u);
    ASSERT_EQ(consoles.received[0].size(), 18u);
    EXPECT_EQ(consoles.deliver(consoles.received[0]), 18u);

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
    StatsConsoles consoles;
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
    StatsConsoles consoles;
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
    for (int ms = 0; ms < 20; ++ms) consoles.poll();
    EXPECT_TRUE(consoles.received.empty());
}

}  // namespace kill_statistics_lan_test
