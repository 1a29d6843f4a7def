// Another console's special effects as a LAN level's effect service takes
// them, over any bytes: the first byte picks the kind (a particle, generic
// 14, or a point light, generic 15), the rest is the message's body. The
// session host's core (the LAN core tests' built core, whose SpecFx targets
// answer for a few keys and whose effect table has loaded two entries)
// refuses it at the door or queues it; the received effects then spawn on
// the effect tests' small scene (a particle world of one definition and four
// point lights), as the LAN level's receipts spawn them, and the effect
// service advances a few frames. An error out of the spawns or the service,
// which would end the level, is a finding, as is a crash.
//
// One scene serves a run of 256 inputs; TOVIK_FUZZ_FRESH=1 builds it afresh
// for every input. TOVIK_FUZZ_SHOW_REFUSALS=1 prints each refusal and the
// spawns' lines.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there a
// particle of each loaded entry and a light.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "effect_fixtures.h"
#include "effect_service.h"
#include "effect_spawns.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_generic_messages.h"
#include "lan_net_generic_records.h"
#include "lan_net_journal.h"
#include "lan_net_received.h"
#include "lan_play_receipts.h"
#include "peer_message_rejected.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMessage = 0x01E00000;
constexpr std::uint32_t kTarget = 0x0A000005;

struct Scene {
    tovik::lan::test::BuiltCore door;
    tovik::test::EffectScene effects;
    tovik::EffectService service;
    tovik::EffectTable table{};
    tovik::SpawnCounters counters;
    std::ostringstream log;

    Scene() {
        door.build(true);
        tovik::lan::LanNetCore& core = *door.core;
        core.memory.write(0x005721D0, 1, 1);
        table[3] = {0, true};
        table[23] = {-1, true};
        core.generic_messages().spec_fx_target_of_key =
            [](std::uint32_t key) -> std::optional<tovik::lan::SpecFxTarget> {
            if ((key & 0xFFFFFF00u) != (kTarget & 0xFFFFFF00u)) return std::nullopt;
            return tovik::lan::SpecFxTarget{0x55, {1, 2, 3}, 1.0f};
        };
        core.generic_messages().effect_loaded = [this](std::int32_t index) {
            return tovik::effect_table_entry(table, index) != nullptr;
        };
    }
};

void write_seeds(const fs::path& folder) {
    fs::create_directories(folder);
    const auto seed = [&](const char* name, std::vector<std::uint8_t> bytes) {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    const auto word = [](std::vector<std::uint8_t>& bytes, std::uint32_t w) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    };
    for (const std::uint8_t effect : {3, 23}) {
        std::vector<std::uint8_t> particle{0};
        word(particle, kTarget);
        particle.push_back(effect);
        seed(effect == 3 ? "particle-3" : "particle-23", particle);
    }
    std::vector<std::uint8_t> light{1};
    word(light, kTarget);
    word(light, std::bit_cast<std::uint32_t>(4.5f));
    word(light, std::bit_cast<std::uint32_t>(0.25f));
    seed("light", light);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) write_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 257) return 0;
    static const bool fresh = std::getenv("TOVIK_FUZZ_FRESH") != nullptr;
    static const bool show = std::getenv("TOVIK_FUZZ_SHOW_REFUSALS") != nullptr;
    static std::unique_ptr<Scene> scene;
    static unsigned runs = 0;
    if (!scene || fresh || ++runs % 256 == 0) scene = std::make_unique<Scene>();
    Scene& s = *scene;
    tovik::lan::LanNetCore& core = *s.door.core;
    const std::uint16_t inner = (data[0] & 1) != 0 ? 15 : 14;
    const std::size_t body = size - 1;
    core.memory.write(kMessage, 4, 0x107);
    core.memory.write(kMessage + 4, 4, 0);
    core.memory.write(kMessage + 8, 2, static_cast<std::uint32_t>(body));
    core.memory.write(kMessage + 10, 2, inner);
    for (std::size_t i = 0; i < body; ++i)
        core.memory.write(kMessage + 12 + static_cast<std::uint32_t>(i), 1, data[1 + i]);
    const std::uint32_t args[] = {0, 0, 1, kMessage};
    try {
        core.call(core.memory, 0x002822F0, args);
    } catch (const tovik::lan::PeerMessageRejected& refusal) {
        if (show) std::fprintf(stderr, "refused at the door: %s\n", refusal.what());
        return 0;
    }
    static_cast<void>(core.journal().take_remote_human_lifecycle());
    try {
        const std::vector<tovik::lan::RemoteSpecFx> received =
            core.generic_messages().take_received_spec_fx();
        tovik::apply_lan_spawns(tovik::play::spec_fx_spawn_records(received), s.service,
                                &s.effects.world, s.table, &s.effects.lights, s.counters, s.log,
                                runs);
        for (int frame = 0; frame < 3; ++frame) s.service.advance(0.1f);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the effects ended the level: %s\n", e.what());
        __builtin_trap();
    }
    if (show) std::fprintf(stderr, "%s", s.log.str().c_str());
    s.log.str({});
    return 0;
}
