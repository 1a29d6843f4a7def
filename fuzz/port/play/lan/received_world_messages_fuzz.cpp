// A peer's world messages as a LAN level takes them, over any bytes: the
// bytes reach the session host's LAN core through one of the receive
// routines of the world's message classes (the first byte picks it; for the
// generic class the next two bytes give the inner ID and four the target
// key), and the level's world step then hands what the core queued to the
// mission scripts of a small mission level with script tanks and an NI event
// object: labels, quick chat, callouts, objective removals, tank creations
// and orders, weather, sightings and beams. The core refuses a message at
// the door, or the step drops it with a "LAN" line; either way the level
// goes on: the step itself never raises, whatever a peer sent.
//
// One level serves a run of 256 inputs (a message meets what the earlier
// ones left: tanks made, texts shown); TOVIK_FUZZ_FRESH=1 builds it afresh
// for every input, to replay a finding alone. TOVIK_FUZZ_SHOW_REFUSALS=1
// prints each refusal and the step's lines.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there the
// messages another console's own senders make (a label, a quick chat and a
// callout through the play's HUD sends), and generic tank creations, orders
// and weather records as the world tests send them, so the fuzzer starts
// from messages the step takes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_kept_fixture.h"
#include "fuzz_tank_host.h"
#include "lan_net_core.h"
#include "lan_net_engine_objects.h"
#include "lan_net_generic_messages.h"
#include "lan_net_received.h"
#include "lan_net_engine_objects_takes.h"
#include "localization.h"
#include "net_hud_sends.h"
#include "ni_event_world.h"
#include "play_lan_fixture.h"
#include "received_world_messages.h"
#include "script_tanks.h"

namespace {

using tovik::play_lan_test::PeerCores;
using tovik::play_lan_test::ScriptLevel;

// The receive routines of the classes the world step takes from: the label
// and callout, the blast, ENDLEVEL, and the world messages; the generic
// class (0x002822F0) goes through the fixture's own delivery.
constexpr std::uint32_t kRoutines[] = {
    0x002D2650, 0x002C50E0, 0x002C6370, 0x0020E350, 0x00170200, 0x002115E0,
    0x00211700, 0x0022E710, 0x0022E320, 0x0022E4F0, 0x0025DEF0, 0x0025E220,
};
constexpr std::uint32_t kRemotePlayer = 0x02000001;

struct Level {
    PeerCores cores;
    ScriptLevel level;
    tovik::ScriptTankList tanks;
    tovik::ScriptTankHost tank_host;
    std::unique_ptr<tovik::NiEventWorld> ni;
    std::ostringstream out;
    tovik::play::ReceivedWorldMessages context;
    std::uint32_t frame = 1;

    Level() {
        tovik::lan::LanNetCore& core = *cores.receiver.core;
        // Objects 4, 5 and the NI event object 40 are this level's; keys
        // 40 and 41 make tank bodies.
        core.generic_messages().object_lookup = [](std::uint32_t key,
                                                   bool create) -> std::uint64_t {
            if (key == 40 && create) return 0x77;
            if (key == 41) return 0x78;
            if (key == 4 || key == 5) return key + 0x100;
            return 0;
        };
        // The session host's tank services, every one answered as a level's are.
        tank_host = tovik::fuzz::answering_tank_host(true, true);
        level.world.on_tank_list = [this] { return &tanks; };
        level.world.on_tank_services = [this] { return &tank_host; };
        ni = std::make_unique<tovik::NiEventWorld>(level.population, tovik::NiEventWorldHost{});
        level.host->set_network_context(true, true);
        level.host->register_remote_player(kRemotePlayer);
        context.core = &core;
        context.scripts = level.host.get();
        context.live_remote_key = [](std::uint32_t key) { return key == kRemotePlayer; };
        context.take_hud_removals = [&core] {
            std::vector<tovik::play::ReceivedHudRemoval> removals;
            for (const auto& r : core.engine_objects().take_received_hud_removals())
                removals.push_back({r.objective, r.sender});
            return removals;
        };
        context.out = &out;
        context.ni_events = ni.get();
        context.actor_of_key = [](std::uint32_t key) -> std::optional<std::uint64_t> {
            if (key == kRemotePlayer) return 6;
            return std::nullopt;
        };
        context.spawned_npc_id = [](std::uint64_t) -> std::optional<std::uint32_t> {
            return std::nullopt;
        };
        context.remote_human_current = [](std::uint32_t, std::uint64_t) { return true; };
        context.queue_human_seen = [](std::uint32_t, std::uint64_t, std::optional<std::uint32_t>,
                                      std::uint64_t) {};
        context.queue_beam = [](std::uint32_t, std::uint64_t, std::optional<std::uint32_t>,
                                std::uint64_t) {};
    }
};

constexpr std::uint8_t kPickGeneric = std::size(kRoutines);

void write_seed(const std::filesystem::path& path, std::uint8_t pick,
                const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.put(static_cast<char>(pick));
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A generic message in the target's form: inner ID, target key, body.
std::vector<std::uint8_t> generic(std::int16_t id, std::uint32_t target,
                                  std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(id),
                                    static_cast<std::uint8_t>(id >> 8)};
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(target >> (8 * i)));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

void write_seeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    PeerCores cores;
    ScriptLevel sender;
    std::ostringstream lines;
    tovik::play::NetHudSends sends;
    sends.core = cores.sender.core.get();
    sends.localization = &*sender.host->objective_natives.inputs().localization;
    sends.run_or_defer = [](std::function<void()> call) { call(); };
    sends.local_player_object = 1;
    sends.remote_key_of_object = [](std::uint32_t object) {
        return object == 7 ? 0x01000001u : 0u;
    };
    sends.out = &lines;
    tovik::MissionScriptHost::NetHudMessage label;
    label.kind = 0;
    label.id = 4;
    label.label = "docks";
    tovik::MissionScriptHost::NetHudMessage chat;
    chat.kind = 2;
    chat.quick_chat = 2;
    chat.value = 1;
    chat.id = 7;
    tovik::MissionScriptHost::NetHudMessage callout;
    callout.kind = 1;
    callout.id = 4;
    callout.label = "gate";
    callout.number = 3.0f;
    callout.second_flag = true;
    for (const auto& m : {label, chat, callout}) tovik::play::receive_net_hud_message(sends, m);
    for (std::size_t i = 0; i < cores.sent.size(); ++i) {
        const std::vector<std::uint8_t>& bytes = cores.sent[i].bytes;
        const std::string name = "sent_" + std::to_string(i) + ".msg";
        if (i == 0) write_seed(folder / name, 0, bytes);  // the label's class
        if (i == 2) write_seed(folder / name, 1, bytes);  // the callout's
        // The generic class: stamp, target key, size, inner ID, body.
        if (i == 1 && bytes.size() >= 12) {
            const std::uint32_t target = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) |
                                         (static_cast<std::uint32_t>(bytes[7]) << 24);
            const auto id = static_cast<std::int16_t>(bytes[10] | (bytes[11] << 8));
            write_seed(
                folder / name, kPickGeneric,
                generic(id, target, std::vector<std::uint8_t>(bytes.begin() + 12, bytes.end())));
        }
    }
    // A tank made for key 40 from object 4, an order to it and to a tank
    // of no create, and a weather record.
    write_seed(folder / "tank_create.msg", kPickGeneric, generic(24, 40, {4, 0, 0, 0, 0, 0, 1}));
    write_seed(folder / "tank_order.msg", kPickGeneric,
               generic(25, 41, {99, 0, 0, 0, 0, 0, 0, 0, 0}));
    write_seed(folder / "tank_order_unknown.msg", kPickGeneric,
               generic(25, 4, {99, 0, 0, 0, 0, 0, 0, 0, 0}));
    write_seed(folder / "weather.msg", kPickGeneric, generic(12, 0, {2, 0, 0, 0}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 4096) return 0;
    const bool show = tovik::fuzz::shows_refusals();
    Level& l = tovik::fuzz::kept_fixture<Level>();
    const std::uint8_t pick = data[0];
    try {
        if (pick % (std::size(kRoutines) + 2) >= std::size(kRoutines)) {
            if (size < 7) return 0;
            const auto id = static_cast<std::int16_t>(data[1] | (data[2] << 8));
            const std::uint32_t target = data[3] | (data[4] << 8) | (data[5] << 16) |
                                         (static_cast<std::uint32_t>(data[6]) << 24);
            l.cores.deliver_generic(id, target, std::vector<std::uint8_t>(data + 7, data + size));
        } else {
            (void)l.cores.deliver(std::vector<std::uint8_t>(data + 1, data + size),
                                  kRoutines[pick % (std::size(kRoutines) + 2)]);
        }
    } catch (const std::exception& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        if (show) std::fprintf(stderr, "refused: %s\n", e.what());
        // The core is left as a refused message leaves it: the next input
        // meets it.
    }
    try {
        tovik::play::apply_received_world_messages(l.context, l.frame++);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the world step ended the level: %s\n", e.what());
        __builtin_trap();
    }
    if (show && !l.out.str().empty()) std::fprintf(stderr, "%s", l.out.str().c_str());
    l.out.str({});
    return 0;
}
