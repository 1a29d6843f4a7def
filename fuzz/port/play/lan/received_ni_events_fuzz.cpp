// Another console's NI event messages as a LAN level's NI event world takes
// them, over any bytes: the first byte picks the message (the shuttle's play
// mode, 0x0023f9a0, or the camera switch, 0x0023f680), the second the
// sending client, the rest is the body. The session host's core (the LAN
// core tests' built core) refuses it at the door or hands it to the NI
// event world of a level with three event objects of different kinds, through
// the receivers the LAN level binds; the world then delivers what was queued
// and steps, as every frame does. An error out of the delivery or the step,
// which would end the level, is a finding, as is a crash.
//
// One world serves a run of 256 inputs; TOVIK_FUZZ_FRESH=1 builds it
// afresh for every input. TOVIK_FUZZ_SHOW_REFUSALS=1 prints each refusal
// and the receivers' lines.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there each
// play mode for the event object and the light, and a camera switch.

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

#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "ni_event_network.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"
#include "peer_message_rejected.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kObject = 0x00010002;
constexpr std::uint32_t kChild = 0x00010003;
constexpr std::uint32_t kLight = 0x00010004;
constexpr std::uint32_t kInbox = 0x01E30000;

tovik::Population ni_population() {
    tovik::Population p;
    tovik::PopulationEventObject parent = tovik::test::ni_object(kObject, 1);
    parent.position_track = tovik::test::ni_move_track({0, 0, 0}, {4, 0, 0}, 2.0f);
    p.event_objects = {parent, tovik::test::ni_object(kChild, 3, {1, 0, 0}), tovik::test::ni_object(kLight, 5)};
    return p;
}

struct Level {
    tovik::lan::test::BuiltCore door;
    std::unique_ptr<tovik::NiEventWorld> world;
    std::ostringstream out;
    std::unique_ptr<tovik::play::netbind::NiEventNetworkReceivers> receivers;

    Level() {
        door.build(true);
        door.core->memory.write(0x005721D0, 1, 1);
        world = std::make_unique<tovik::NiEventWorld>(ni_population(), tovik::NiEventWorldHost{});
        receivers = std::make_unique<tovik::play::netbind::NiEventNetworkReceivers>(*door.core, world, out);
    }
};

void write_seeds(const fs::path& folder) {
    fs::create_directories(folder);
    const auto seed = [&](const std::string& name, std::uint8_t how, std::uint32_t key, std::uint32_t value) {
        std::vector<std::uint8_t> bytes{how, 0};
        for (const std::uint32_t w : {0x107u, key, value})
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    for (std::uint32_t mode = 0; mode < 3; ++mode) {
        seed("shuttle-" + std::to_string(mode), 0, kObject, mode);
        seed("light-" + std::to_string(mode), 0, kLight, mode);
    }
    seed("camera", 1, kObject, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) write_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const bool fresh = std::getenv("TOVIK_FUZZ_FRESH") != nullptr;
    static const bool show = std::getenv("TOVIK_FUZZ_SHOW_REFUSALS") != nullptr;
    static std::unique_ptr<Level> level;
    static unsigned runs = 0;
    if (!level || fresh || ++runs % 256 == 0) level = std::make_unique<Level>();
    Level& l = *level;
    tovik::lan::LanNetCore& core = *l.door.core;
    const std::uint32_t routine = (data[0] & 1) != 0 ? 0x0023F680 : 0x0023F9A0;
    const std::uint32_t client = data[1] % 4;
    const std::size_t body = std::min<std::size_t>(size - 2, 64);
    for (std::size_t i = 0; i < body; ++i) core.memory.write(kInbox + static_cast<std::uint32_t>(i), 1, data[2 + i]);
    l.door.library.payload_length = static_cast<std::uint32_t>(body);
    const std::uint32_t args[] = {0, 0, client, kInbox};
    try {
        core.call(core.memory, routine, args);
    } catch (const tovik::lan::PeerMessageRejected& refusal) {
        if (show) std::fprintf(stderr, "refused at the door: %s\n", refusal.what());
        return 0;
    }
    try {
        if (l.world->take_pending() != 0) l.world->deliver_all();
        for (int frame = 0; frame < 4; ++frame) l.world->step(0.25f);
        static_cast<void>(l.world->take_notices());
        static_cast<void>(l.world->take_sounds());
        static_cast<void>(l.world->take_blasts());
        static_cast<void>(l.world->take_light_changes());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the NI event world ended the level: %s\n", e.what());
        __builtin_trap();
    }
    if (show) std::fprintf(stderr, "%s", l.out.str().c_str());
    l.out.str({});
    return 0;
}
