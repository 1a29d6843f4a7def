// A client's network DamageMsg reaching the session host's NPC between two
// consoles, each over its own LAN core, carried by the port's game
// transports on the loopback network. The client's engine send hands the
// packed message to its transport; on the host the test does what the
// engine's dispatch does (the received bytes to the class's receive
// service), and the message lands in the host's actor message queue.

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "combat_world_fixture.h"
#include "host_object_blast.h"
#include "lan_core_fixture.h"
#include "lan_loopback_network.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_transport.h"
#include "peer_message_rejected.h"
#include "placed_object_lookup.h"
#include "received_damage.h"
#include "world_message_routing.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace damage_lan_test {

using tovik::lan::LanLoopbackNetwork;
using tovik::lan::LanNetCore;
using tovik::lan::LanTransport;
using tovik::lan::LanTransportState;
using tovik::lan::test::RecordingLibrary;

constexpr std::uint16_t kDamagePort = 7120;
constexpr unsigned kDamageHost = 0x7F000001u;
constexpr std::uint32_t kDamageRegistration = 0x005716F8;
constexpr std::uint32_t kDamageReceive = 0x004081E0;
constexpr std::uint32_t kDamageReceivedAt = 0x00E40000;
constexpr std::uint32_t kVictim = 0x01000007;
constexpr std::uint32_t kShooter = 0x01000008;

// The client's transport, for its engine's send.
LanTransport* damage_wire = nullptr;

std::uint32_t damage_clock(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                           std::span<const std::uint32_t>) {
    return 0x700;
}

struct DamageConsole {
    RecordingLibrary library;
    std::unique_ptr<LanNetCore> core;
    tovik::play::WorldLanCore lan;

    void start(LanTransport& transport, bool host) {
        tovik::lan::LanNetLibrary l = library.library();
        l.routines = tovik::lan::lan_translated_routines();
        // The engine's send of a game message (flags, world, client, 2,
        // registration, size, bytes) goes out on the transport.
        l.engine_api_call = [](tovik::lan::LanHne*, tovik::LevelLoadMemory& m,
                               std::uint32_t address,
                               std::span<const std::uint32_t> w) -> std::uint32_t {
            if (address != 0x002EA0A0 || damage_wire == nullptr) return 7;
            std::vector<unsigned char> bytes;
            for (std::uint32_t i = 0; i < w[5]; ++i)
                bytes.push_back(static_cast<unsigned char>(m.read(w[6] + i, 1)));
            return damage_wire->send(static_cast<std::uint16_t>(w[2]), bytes,
                                     static_cast<std::uint8_t>(w[0])) == 0
                       ? 0u
                       : 7u;
        };
        core = std::make_unique<LanNetCore>(
            transport, [] { return std::uint64_t{0}; }, host, std::move(l));
        core->bind_routine("tovik::lan::network_clock", damage_clock);
        core->memory.write(0x005721C8, 1, 1);
        core->memory.write(0x005721D0, 1, 1);
        core->memory.write(0x005721C0, 1, host ? 1 : 0);
        core->memory.write(kDamageRegistration, 4, 0x31);
        core->object_manager().register_npc(kVictim, -1);
        core->object_manager().register_npc(kShooter, -1);
        lan = tovik::play::bind_world_lan_core(*core);
    }
};

struct DamageConsoles {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(20000);
    std::shared_ptr<LanLoopbackNetwork> network =
        std::make_shared<LanLoopbackNetwork>([now = now] { return *now; }, 1);
    std::unique_ptr<LanTransport> host_wire = make(kDamageHost, "Host");
    std::unique_ptr<LanTransport> joiner_wire = make(kDamageHost + 1, "Joiner");
    DamageConsole host;
    DamageConsole client;
    std::vector<std::vector<unsigned char>> received;

    std::unique_ptr<LanTransport> make(unsigned address, const char* name) {
        return tovik::lan::test::loopback_transport(*network, address, name, now);
    }
    void poll() {
        tovik::lan::LanTransportHandlers on_host;
        on_host.payload = [&](std::uint16_t, std::span<const unsigned char> bytes) {
            received.emplace_back(bytes.begin(), bytes.end());
        };
        ++*now;
        host_wire->poll(on_host);
        joiner_wire->poll({});
    }
    DamageConsoles() {
        EXPECT_TRUE(host_wire->host(kDamagePort));
        host.start(*host_wire, true);
        EXPECT_TRUE(joiner_wire->join({kDamageHost, kDamagePort}));
        for (int ms = 0; ms < 50; ++ms) poll();
        EXPECT_EQ(static_cast<LanTransportState>(joiner_wire->state()), LanTransportState::joined);
        client.library.local_index = 1;
        client.library.session_host_slot = 0;  // the host's client index on the LAN
        client.start(*joiner_wire, false);
        client.core->memory.write(0x0055C780, 1, 2);  // the host's client slot is live
        damage_wire = joiner_wire.get();
    }
    ~DamageConsoles() { damage_wire = nullptr; }
    // The bytes to the host's receive service of the class, as the
    // engine's dispatch hands them over.
    std::uint32_t deliver(const std::vector<unsigned char>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            host.core->memory.write(kDamageReceivedAt + static_cast<std::uint32_t>(i), 1, bytes[i]);
        host.library.payload_length = static_cast<std::uint32_t>(bytes.size());
        const std::vector<std::uint32_t> args{0, 0, 1, kDamageReceivedAt};
        return host.core->call(host.core->memory, kDamageReceive, args);
    }
};

TEST(DamageOverLan, AClientsDamageReachesTheHostsActorQueue) {
    DamageConsoles consoles;
    // The client's router: an object's network damage, delivered on arrival.
    EXPECT_FALSE(consoles.client.lan.send_damage(kVictim, kShooter, 2, 3, 4, 1, 40))
        << "a client sends its damage to the host";
    for (int ms = 0; ms < 50 && consoles.received.empty(); ++ms) consoles.poll();
    ASSERT_EQ(consoles.received.size(), 1u);
    ASSERT_EQ(consoles.received[0].size(), 24u);

    LanNetCore& host = *consoles.host.core;
    const std::int32_t frees = host.c_library().heap_free_calls;
    const std::size_t allocated = host.c_library().heap_allocated.size();
    EXPECT_EQ(consoles.deliver(consoles.received[0]), 24u);
    EXPECT_EQ(host.c_library().heap_free_calls, frees + 1)
        << "the host queued the damage to its NPC and its dispatch took it";
    EXPECT_EQ(host.c_library().heap_allocated.size(), allocated);
    EXPECT_EQ(host.call_counts[kDamageReceive], 1u);
}

TEST(DamageOverLan, AClientsDamageToACrateReachesTheHostsCrate) {
    // A crate of the level (key 0x00020005) on both consoles; on the host it
    // is a host object of the blast objects with 50 health, and the NPC that
    // shoots it is actor 1.
    constexpr std::uint32_t kCrate = 0x00020005;
    DamageConsoles consoles;
    tovik::PopulationObject crate;
    crate.kind = 5;
    crate.id = kCrate;
    crate.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    crate.position = {12.5f, -3.0f, 0.25f};
    const std::vector<tovik::PopulationObject> objects{crate};
    for (DamageConsole* console : {&consoles.host, &consoles.client})
        console->core->object_manager().placed_object_lookup = tovik::play::placed_object_lookup(objects);
    EXPECT_FALSE(consoles.client.lan.send_damage(kCrate, kShooter, 2, 1, 2, 0, 20))
        << "a client sends its damage to the host";
    // The client's mirror of the crate stands where the crate stands.
    const std::uint32_t mirror = consoles.client.core->object_manager().floor_mirrors.at(kCrate);
    EXPECT_EQ(consoles.client.core->memory.read(mirror + 0x90 + 48, 4),
              std::bit_cast<std::uint32_t>(12.5f));
    for (int ms = 0; ms < 50 && consoles.received.empty(); ++ms) consoles.poll();
    ASSERT_EQ(consoles.received.size(), 1u);
    EXPECT_EQ(consoles.deliver(consoles.received[0]), 24u);

    tovik::test::CombatActorsWorld actors{2};
    std::vector<float> crate_health{50.0f};
    const auto blast = tovik::test::host_object_blast(
        actors.world, {{0xA0000003, static_cast<std::int32_t>(kCrate)}}, crate_health);
    std::ostringstream out;
    tovik::play::ReceivedDamageContext received;
    received.core = consoles.host.core.get();
    received.actors = &actors.world;
    received.actor_of_key = [](std::uint32_t key) -> std::optional<std::uint64_t> {
        if (key == kShooter) return 1;
        return std::nullopt;
    };
    received.blast_objects = blast.get();
    received.out = &out;
    tovik::play::apply_received_damage_messages(received, 3);
    EXPECT_EQ(out.str(),
              "LAN (132ln5h14c): damage message 0x004e08a0 received for +c 0x20005 (source "
              "0x1000008, category 2, type 1, 20): 004081e0 -> the virtual +100 of GOB 131077 at "
              "frame 3\n");
    EXPECT_EQ(crate_health[0], 30.0f);
}

// A client's hit on the host's NPC, as the client's actor sends it (its
// damage type, then the zone the round struck), reaches the host's NPC in
// that zone: a round at the vest wears the vest before the NPC's hit
// points, one at the body lowers the hit points and leaves the vest.
TEST(DamageOverLan, AClientsHitReachesTheHostsNpcInTheZoneItStruck) {
    struct Case {
        const char* what;
        std::uint8_t type;
        std::uint8_t zone;
        std::int32_t armour;
        std::int32_t armour_after;
        float hit_points_after;
    };
    const Case cases[] = {
        {"a round at the vest", 0, 3, 30, 0, 100.0f},
        {"a round at the vest worn thin", 0, 3, 10, 0, 80.0f},
        {"a round at the body", 0, 1, 30, 30, 70.0f},
    };
    for (const Case& c : cases) {
        DamageConsoles consoles;
        LanNetCore& host = *consoles.host.core;
        host.object_manager().bind_incarnation(kShooter);
        EXPECT_FALSE(
            consoles.client.core->humans().send_damage({kVictim, kShooter, 0, 8, c.type, c.zone, 0, 30}))
            << c.what;
        for (int ms = 0; ms < 50 && consoles.received.empty(); ++ms) consoles.poll();
        ASSERT_EQ(consoles.received.size(), 1u) << c.what;
        EXPECT_EQ(consoles.deliver(consoles.received[0]), 24u) << c.what;

        tovik::test::CombatActorsWorld actors{2};
        actors.world.actor(1).set_armour(c.armour, 30);
        tovik::ActorWorldCombat combat(actors.world, actors.config());
        std::ostringstream out;
        tovik::play::ReceivedDamageContext received;
        received.core = &host;
        received.actors = &actors.world;
        received.actor_of_key = [](std::uint32_t key) -> std::optional<std::uint64_t> {
            if (key == kVictim) return 1;
            if (key == kShooter) return 2;
            return std::nullopt;
        };
        received.combat = &combat;
        received.out = &out;
        tovik::play::apply_received_damage_messages(received, 4);
        std::ostringstream line;
        line << "LAN (132ln5h14c): damage message 0x004e08a0 received for +c 0x1000007 (source "
                "0x1000008, category "
             << unsigned{c.zone} << ", type " << unsigned{c.type}
             << ", 30): 004081e0 -> the virtual +100 of actor 1 (health now " << c.hit_points_after
             << ") at frame 4\n";
        EXPECT_EQ(out.str(), line.str()) << c.what;
        EXPECT_EQ(actors.world.actor(1).health().armour, c.armour_after) << c.what;
        EXPECT_EQ(actors.world.actor(1).health().hit_points, c.hit_points_after) << c.what;
    }
}

TEST(DamageOverLan, AMalformedDamageFromAPeerIsDroppedWithoutEndingTheGame) {
    DamageConsoles consoles;
    ASSERT_FALSE(consoles.client.lan.send_damage(kVictim, kShooter, 2, 3, 4, 1, 40));
    for (int ms = 0; ms < 50 && consoles.received.empty(); ++ms) consoles.poll();
    ASSERT_EQ(consoles.received.size(), 1u);
    const std::vector<unsigned char> sent = consoles.received[0];
    LanNetCore& host = *consoles.host.core;

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool rejected;  // refused as the sender's fault (the engine logs and drops it)
    };
    std::vector<unsigned char> unknown_victim = sent;
    unknown_victim[4] = 0x09;
    std::vector<unsigned char> unknown_source = sent;
    unknown_source[12] = 0x0A;
    const Case cases[] = {
        {"short by one byte", std::vector<unsigned char>(sent.begin(), sent.end() - 1), true},
        {"empty", {}, true},
        {"a victim the host does not know", unknown_victim, false},
        {"a source the host does not know", unknown_source, false},
    };
    for (const Case& c : cases) {
        const std::int32_t frees = host.c_library().heap_free_calls;
        if (c.rejected) {
            EXPECT_THROW(consoles.deliver(c.bytes), tovik::lan::PeerMessageRejected) << c.what;
        } else {
            EXPECT_EQ(consoles.deliver(c.bytes), 24u) << c.what;
        }
        EXPECT_EQ(host.c_library().heap_free_calls, frees) << c.what << ": nothing queued";
    }
    // The game goes on: the well-formed message still lands.
    const std::int32_t frees = host.c_library().heap_free_calls;
    EXPECT_EQ(consoles.deliver(sent), 24u);
    EXPECT_EQ(host.c_library().heap_free_calls, frees + 1);
}

}  // namespace damage_lan_test
