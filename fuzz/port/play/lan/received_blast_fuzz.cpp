// Another console's blast as a LAN level's explosion takes it, over any
// bytes: the first byte picks the sending client, the rest is the
// cNetCreateBlastMsg's body. The session host's core (the LAN core tests'
// built core) refuses it at the door or hands it to the blast receiver a LAN
// level binds, which applies it on the actor world blast objects of the
// combat world tests' small level (the player, two NPCs and two host
// objects, each actor of the network keyed); the blast's damage then lands
// as its wave reaches each victim. A blast the explosion refuses is the
// sender's, dropped at the door; an error out of the damage's delivery,
// which would end the level, is a finding, as is a crash.
//
// One level serves a run of 256 inputs; TOVIK_FUZZ_FRESH=1 builds it afresh
// for every input. TOVIK_FUZZ_SHOW_REFUSALS=1 prints each refusal and the
// receiver's lines.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there
// blasts from an NPC, a host object and no source, near and far.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "actor_world_blast_objects.h"
#include "combat_world_fixture.h"
#include "explosion.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "network_blasts.h"
#include "peer_message_rejected.h"
#include "script_scheduler.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kInbox = 0x01E30000;
constexpr std::uint64_t kHostA = 0x300001;
constexpr std::uint64_t kHostB = 0x300002;

struct Level {
    tovik::lan::test::BuiltCore door;
    tovik::test::CombatActorsWorld actors{2};
    std::vector<float> health{50.0f, 50.0f};
    std::unique_ptr<tovik::ActorWorldBlastObjects> objects;
    tovik::ScriptScheduler scheduler{tovik::ScriptScheduler::kPendingLimit, tovik::ScriptScheduler::kCallbackBudget};
    std::unique_ptr<tovik::ExplosionWorld> explosions;
    std::ostringstream out;
    std::unique_ptr<tovik::play::netbind::LanNetworkBlasts> blasts;

    Level() {
        door.build(true);
        door.core->memory.write(0x005721D0, 1, 1);
        tovik::BlastObjectsSetup s;
        s.object_ids = {100, 101, 102};
        s.hosts.objects = {{kHostA, 40}, {kHostB, 41}};
        s.hosts.health = [this](std::uint64_t j) { return health.at(j); };
        s.hosts.set_health = [this](std::uint64_t j, float hp) { health.at(j) = hp; };
        s.hosts.present = [](std::uint64_t) { return true; };
        s.hosts.enabled = [](std::uint64_t) { return true; };
        s.hosts.position = [](std::uint64_t j) {
            return j == 0 ? tovik::BlastVector{30, 0, 0, 1} : tovik::BlastVector{400, 0, 0, 1};
        };
        objects = std::make_unique<tovik::ActorWorldBlastObjects>(actors.world, std::move(s));
        explosions = std::make_unique<tovik::ExplosionWorld>(*objects, scheduler);
        tovik::play::netbind::NetworkBlastWorld w;
        w.core = door.core.get();
        w.world = &actors.world;
        w.objects = objects.get();
        w.explosions = explosions.get();
        w.key_of_actor = [](std::uint64_t actor) { return static_cast<std::uint32_t>(0x0A000000u + actor); };
        w.out = &out;
        blasts = std::make_unique<tovik::play::netbind::LanNetworkBlasts>(w);
    }
};

void write_seeds(const fs::path& folder) {
    fs::create_directories(folder);
    const auto f = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    const auto seed = [&](const char* name, std::vector<std::uint32_t> words) {
        std::vector<std::uint8_t> bytes{0};
        for (const std::uint32_t w : words)
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    seed("npc", {0x107, 0, 0x0A000001, 40, f(0), f(0), f(0), 1, 0});
    seed("host-object", {0x107, 0, 40, 25, f(30), f(0), f(0), 0, 1});
    seed("far", {0x107, 0, 0x0A000002, 90, f(500), f(20), f(-3), 1, 1});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) write_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const bool fresh = std::getenv("TOVIK_FUZZ_FRESH") != nullptr;
    static const bool show = std::getenv("TOVIK_FUZZ_SHOW_REFUSALS") != nullptr;
    static std::unique_ptr<Level> level;
    static unsigned runs = 0;
    if (!level || fresh || ++runs % 256 == 0) level = std::make_unique<Level>();
    Level& l = *level;
    tovik::lan::LanNetCore& core = *l.door.core;
    const std::size_t body = std::min<std::size_t>(size - 1, 64);
    for (std::size_t i = 0; i < body; ++i) core.memory.write(kInbox + static_cast<std::uint32_t>(i), 1, data[1 + i]);
    l.door.library.payload_length = static_cast<std::uint32_t>(body);
    const std::uint32_t args[] = {0, 0, data[0] % 4u, kInbox};
    try {
        core.call(core.memory, 0x002C6370, args);
    } catch (const tovik::lan::PeerMessageRejected& refusal) {
        if (show) std::fprintf(stderr, "refused at the door: %s\n", refusal.what());
        return 0;
    }
    try {
        l.scheduler.advance(3000);
        static_cast<void>(l.objects->take_host_damage());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the blast's damage ended the level: %s\n", e.what());
        __builtin_trap();
    }
    if (show) std::fprintf(stderr, "%s", l.out.str().c_str());
    l.out.str({});
    return 0;
}
