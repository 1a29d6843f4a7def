// Another console's world messages as a LAN level's client world pump takes
// them, over any bytes: the first byte picks the receive routine (a hotbox
// message, a lift lock, a GOBJ trigger, a checkpoint, a respawn or a
// checkpoint notice), the second the sending client, the rest is the body.
// The session host's core (the client world tests' console: two remote
// players, the world hook level's lift, door and scripts, a mission host with
// one node, recording actors) refuses it at the door or queues it; the pump
// then hands what was queued to the level, once per frame. The pump drops a
// record the level cannot take with a line naming its sender: an error out
// of the pump, which would end the level, is a finding, as is a crash.
//
// One console serves a run of 256 inputs (a message meets what the earlier
// ones left); TOVIK_FUZZ_FRESH=1 builds it afresh for every input, and
// TOVIK_FUZZ_SHOW_REFUSALS=1 prints each refusal and the pump's lines.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there one
// message of each routine addressed to the console's player, a remote
// player, the box, the lift and the door, with the node the level hosts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client_world_console.h"
#include "lan_net_received_kinds.h"
#include "peer_message_rejected.h"

namespace {

namespace fs = std::filesystem;
using tovik::play::client_world_test::Console;

constexpr std::uint32_t kRoutines[] = {0x00170200, 0x002115E0, 0x00211700, 0x0022E710, 0x0022E320, 0x0022E4F0};
constexpr std::uint32_t kInbox = 0x01E30000;

void put_word(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

void write_seeds(const fs::path& folder) {
    using namespace tovik::play::client_world_test;
    using namespace tovik::play::world_hooks;
    fs::create_directories(folder);
    const auto seed = [&](const char* name, std::uint8_t routine, std::vector<std::uint32_t> words) {
        std::vector<std::uint8_t> bytes{routine, 1};
        put_word(bytes, 0x107);
        for (const std::uint32_t w : words) put_word(bytes, w);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    seed("hotbox", 0, {kLocalKey, 3, 9, 44, static_cast<std::uint32_t>(kBox)});
    seed("hotbox-box", 0, {static_cast<std::uint32_t>(kBox), 3, 9, 44, kRemoteKey});
    seed("lift", 1, {kLift, 1, 1});
    seed("trigger", 2, {kDoor, 1, 6, 0, 0});
    seed("trigger-lift", 2, {kLift, 1, 6, kRemoteKey, 0});
    std::vector<std::uint32_t> checkpoint{kLocalKey, kNode};
    checkpoint.push_back(0x65746167);  // "gate"
    checkpoint.resize(2 + 16, 0);
    seed("checkpoint", 3, checkpoint);
    seed("respawn", 4, {kRemoteKey, 5});
    seed("notice", 5, {kRemoteKey});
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
    static std::unique_ptr<Console> console;
    static unsigned runs = 0;
    if (!console || fresh || ++runs % 256 == 0) console = std::make_unique<Console>();
    Console& c = *console;
    const std::uint32_t routine = kRoutines[data[0] % std::size(kRoutines)];
    const std::uint32_t client = data[1] % 4;
    const std::size_t body = std::min<std::size_t>(size - 2, 512);
    tovik::lan::LanNetCore& core = *c.core;
    for (std::size_t i = 0; i < body; ++i) core.memory.write(kInbox + static_cast<std::uint32_t>(i), 1, data[2 + i]);
    c.library.payload_length = static_cast<std::uint32_t>(body);
    const std::uint32_t args[] = {0, 0, client, kInbox};
    try {
        core.call(core.memory, routine, args);
    } catch (const tovik::lan::PeerMessageRejected& refusal) {
        if (show) std::fprintf(stderr, "refused at the door: %s\n", refusal.what());
        return 0;
    } catch (const std::exception& e) {
        // A receive this small console has not hosted (a console object's
        // rebuild) is the fixture's, not the peer's.
        if (show) std::fprintf(stderr, "not hosted here: %s\n", e.what());
        return 0;
    }
    try {
        for (const std::string& line : c.pump(runs)) {
            if (show) std::fprintf(stderr, "%s\n", line.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the pump ended the level: %s\n", e.what());
        __builtin_trap();
    }
    c.calls.clear();
    return 0;
}
