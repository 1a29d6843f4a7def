/*
 * Runs the same script effects on a host and on peers and requires identical state after each
 * frame. The host spawns directly and sends a record of each spawn over a loopback network; the
 * receiving side decodes it and applies it to two peers, one with the host's capacity and one
 * nearly full. All three services then advance by the same step, so the host and the first peer
 * can be compared component by component. The counters show what the crowded peer could not take.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "effect_spawns.h"
#include "lan_loopback_network.h"

namespace lan_effect_spawns_test {

using namespace tovik;
using particle::Quad;
using particle::QuadMatrix;

// The record as one datagram of the test's own wire: the fields in record
// order, little-endian, padded to the record's 72 bytes.
std::vector<unsigned char> encode(const LanSpawnRecord& r) {
    // The buffer starts zeroed, so the gaps between fields and the tail after byte 47 have a fixed
    // value. Any offset changed here must change in decode too.
    std::vector<unsigned char> out(72, 0);
    out[0] = r.is_light ? 1 : 0;
    std::memcpy(&out[4], &r.object_id, 4);
    std::memcpy(&out[8], &r.effect_index, 1);
    std::memcpy(&out[12], &r.outer, 4);
    std::memcpy(&out[16], &r.duration, 4);
    std::memcpy(&out[24], &r.generation, 8);
    std::memcpy(&out[32], r.position.data(), 16);
    return out;
}

// Reads fixed offsets up to byte 47 without a length, so the caller has to check the datagram's
// size first. Copying with memcpy avoids any alignment demand on the buffer.
LanSpawnRecord decode(const unsigned char* in) {
    LanSpawnRecord r;
    r.is_light = in[0] != 0;
    std::memcpy(&r.object_id, &in[4], 4);
    std::memcpy(&r.effect_index, &in[8], 1);
    std::memcpy(&r.outer, &in[12], 4);
    std::memcpy(&r.duration, &in[16], 4);
    std::memcpy(&r.generation, &in[24], 8);
    std::memcpy(r.position.data(), &in[32], 16);
    return r;
}

particle::ParticleDefinition short_effect() {
    namespace f = particle::par_field;
    particle::ParticleDefinition d;
    d.put<std::uint8_t>(f::kEmitterType, 1);
    d.put<std::int32_t>(f::kRepeatCount, 1);
    d.put<float>(f::kType1Lifetime, 0.5f);
    d.put<float>(f::kType1Lifetime + 4, 0.25f);
    d.put<std::uint32_t>(f::kType1Integer, 2);
    return d;
}

// One peer's effect state.
struct Peer {
    particle::ParticleDefinition effect = short_effect();
    particle::ParticleWorld world{{&effect}};
    LevelLights lights;
    EffectService service;
    EffectTable table{};
    SpawnCounters counters;
    std::ostringstream log;
    explicit Peer(std::size_t pool) {
        lights.point_pool.resize(pool);
        // Entry 3 leads to definition 0, the only one in the world. Entry 23 leads to none, so a
        // request for it is counted but schedules nothing.
        table[3] = {0, true};
        table[23] = {-1, true};
    }
};

// What a peer holds: each scheduled component's kind and place, and the
// point pool.
struct Held {
    std::vector<std::string> components;
    std::vector<LevelLight> lights;
    bool operator==(const Held&) const = default;
};

// Flattens the service into comparable text, walking the groups and their slots in order, so the
// same components in a different order count as a difference. Row 3 of the matrix is the
// placement, and a particle component without an instance shows a live count of -1. A component of
// neither kind adds an empty string, so its presence still counts.
Held held(const Peer& peer) {
    Held h;
    for (const EffectGroup& group : peer.service.groups) {
        for (const std::uint64_t slot : group.slots) {
            const auto* component = peer.service.slots[slot].component.get();
            std::ostringstream text;
            if (const auto* p = dynamic_cast<const particle::ParticleEffectComponent*>(component)) {
                text << "particle " << p->effect << " at " << p->matrix[3][0] << ","
                     << p->matrix[3][1] << "," << p->matrix[3][2] << " live "
                     << (p->instance ? p->instance->live_count : -1);
            } else if (const auto* l =
                           dynamic_cast<const particle::LightEffectComponent*>(component)) {
                text << "light " << l->light;
            }
            h.components.push_back(text.str());
        }
    }
    h.lights = peer.lights.point_pool;
    return h;
}

struct Spawn {
    bool light;
    std::uint32_t object;
    std::int8_t index;
    Quad at;
};

TEST(LanEffectSpawns, BothPeersHoldTheSameEffectsAndLights) {
    // The network reads this variable through the lambda, so time passes only where the test adds
    // to it and the run repeats exactly.
    std::uint64_t now = 0;
    auto network = std::make_shared<lan::LanLoopbackNetwork>([&now] { return now; }, 156);
    auto host_socket = network->factory(0x0A000001)();
    auto peer_socket = network->factory(0x0A000002)();
    ASSERT_TRUE(host_socket->open(6000, {}));
    ASSERT_TRUE(peer_socket->open(6000, {}));
    // The peer's slot table is nearly full and its pool smaller: what does
    // not fit shows in its counters, never as an error.
    Peer host(4), peer(4), crowded(1);
    // Fills all but two slots through the service directly, so these components do not show up in
    // the peer's spawn counters.
    for (std::size_t i = 0; i < kEffectSlots - 2; ++i)
        crowded.service.schedule(
            crowded.service.open_group(EffectGroupKind::kParticle),
            std::make_unique<particle::ParticleEffectComponent>(&crowded.world, 0, QuadMatrix{}),
            0.0f, 0.0f);

    // One spawn per frame for the first six frames: four particles and two lights. Object 19 uses
    // table entry 23, the one without an effect.
    const std::vector<Spawn> spawns = {
        {false, 17, 3, {1, 2, 3, 1}},    {true, 18, 0, {4, 5, 6, 1}}, {false, 19, 23, {7, 8, 9, 1}},
        {false, 20, 3, {-1, -2, -3, 1}}, {true, 21, 0, {0, 1, 0, 1}}, {false, 22, 3, {5, 5, 5, 1}}};
    std::uint64_t generation = 0;
    for (int frame = 0; frame < 30; ++frame) {
        // The frames after the sixth send nothing but still advance and compare, so a difference
        // that develops later is caught as well.
        if (frame < static_cast<int>(spawns.size())) {
            const Spawn& s = spawns[static_cast<std::size_t>(frame)];
            // The generation is raised before use, so the first record carries 1 and the third,
            // for object 19, carries 3.
            LanSpawnRecord record{s.light, s.object, s.index, 6.0f, 0.5f, ++generation, s.at};
            if (s.light)
                spawn_script_light_effect(host.service, &host.lights, s.object, true, s.at,
                                          record.outer, record.duration, host.counters, host.log);
            else
                spawn_script_particle_effect(host.service, &host.world, host.table, s.object,
                                             s.index, s.at, host.counters, host.log);
            const auto bytes = encode(record);
            ASSERT_TRUE(host_socket->send_to({0x0A000002, 6000}, bytes));
        }
        // The clock moves on before the sockets are read, because the comparison below needs this
        // frame's record applied within the same frame.
        now += 2;
        std::vector<LanSpawnRecord> received;
        std::array<unsigned char, 128> buffer{};
        lan::LanAddress from;
        while (const auto size = peer_socket->receive_from(from, buffer)) {
            ASSERT_EQ(*size, 72u);
            received.push_back(decode(buffer.data()));
        }
        apply_lan_spawns(received, peer.service, &peer.world, peer.table, &peer.lights,
                         peer.counters, peer.log, static_cast<std::uint64_t>(frame));
        apply_lan_spawns(received, crowded.service, &crowded.world, crowded.table, &crowded.lights,
                         crowded.counters, crowded.log, static_cast<std::uint64_t>(frame));
        // Spawning on all sides comes before this advance. A peer that advanced first would hold a
        // younger effect than the host and fail the comparison.
        for (Peer* p : {&host, &peer, &crowded}) p->service.advance(1.0f / 30.0f);
        ASSERT_EQ(held(host), held(peer)) << "frame " << frame;
    }
    EXPECT_EQ(host.counters.particle_requests, 4u);
    // Four requests less the one for entry 23, which leaves three scheduled.
    EXPECT_EQ(host.counters.particles_scheduled, 3u);
    EXPECT_EQ(peer.counters.particle_requests, 4u);
    EXPECT_EQ(peer.counters.particles_scheduled, 3u);
    EXPECT_EQ(peer.counters.lights_acquired, 2u);
    // Object 19 is 0x13 in hex. It went out third, at frame 2, and is logged with 0 applied
    // because its table entry names no effect.
    EXPECT_NE(peer.log.str().find("LAN: cNetSpawnParticleMsg object 0x13 generation 3 applied 0 at "
                                  "frame 2\n"),
              std::string::npos);

    // The crowded peer: its two free slots went to the first particle and
    // the first light; the last two particles found none, the second light
    // no record.
    EXPECT_EQ(crowded.counters.particles_scheduled, 3u);
    EXPECT_EQ(crowded.service.dropped, 2u);
    EXPECT_EQ(crowded.counters.light_requests, 2u);
    EXPECT_EQ(crowded.counters.lights_acquired, 1u);
}

}  // namespace lan_effect_spawns_test
