// A joiner's actor, NPC, damage and hand-over messages as the session host
// takes them, over any bytes: the first byte picks the receive routine (the
// typed character actions, the destination, the creations of a human, the
// health message; the NPC methods, copies and route points; the damage
// message; the takeover, activate-and-control and transfer messages), the
// rest is the body as the engine delivered it from client 1 to the host's
// core, the second console of the pair sending as that client. Each message
// meets its kind's door first and then its routine, while a callback is
// delivering it, as in a running level. The only way out of a receive is
// the peer's refusal (`PeerMessageRejected`), which the level drops with a
// line; any other error would end the host's level, so it is a finding.
// After each message the host takes what the core queued for the play
// (health, damage, actions and body events, held items, deactivations,
// frame states), as its frame does.
//
// One pair of cores serves 256 inputs (a message meets what the earlier
// ones made: humans created, NPCs copied); TOVIK_FUZZ_FRESH=1 builds it
// afresh for every input, to replay a finding alone, and
// TOVIK_FUZZ_SHOW_REFUSALS=1 prints each refusal.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there one
// message of each routine at its least size, addressed to the joiner's
// player, the host's player and an NPC key, so the fuzzer starts past the
// door's length checks.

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

#include "fuzz_kept_fixture.h"
#include "lan_net_core.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_level_network.h"
#include "lan_net_received.h"
#include "lan_net_received_kinds.h"
#include "peer_message_rejected.h"
#include "play_lan_fixture.h"

namespace {

using tovik::play_lan_test::PeerCores;

constexpr std::uint32_t kRoutines[] = {
    // The typed character actions, the destination and the plain action.
    0x003E4240,
    0x003E4430,
    0x003E49B0,
    0x003E4AF0,
    0x003E4BE0,
    0x003E4CC0,
    0x003E4DA0,
    0x003E4E90,
    0x003E4F70,
    0x003FF140,
    // A human's creations and the health message.
    0x002C7630,
    0x002C7810,
    0x00431A70,
    // The NPC methods, the copy of an NPC's AI and a route point. (The
    // previous owner's copy, 0x002d29c0, is read by the copy's controller,
    // not received.)
    0x002D7190,
    0x002C5B80,
    0x002D7A80,
    // The damage message.
    0x004081E0,
    // The hand-over: takeover request, activate and control, transfer.
    0x004320F0,
    0x0042CCC0,
    0x00440100,
};
constexpr std::size_t kRoutineCount = std::size(kRoutines);
// A game message callback that is delivering: a routine nothing serves is
// then what the message asked for, refused as the live level refuses it.
constexpr std::uint32_t kDeliveringCallback = 0x002E7B60;

struct Pair {
    PeerCores cores;
    Pair() { cores.receiver.library.delivering_callback = 0; }
};

void write_seeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // The joiner's player, the host's player, an NPC of the host's level.
    const std::uint32_t keys[] = {0x02000001u, 0x01000001u, 0x00070002u};
    for (std::size_t r = 0; r < kRoutineCount; ++r) {
        const tovik::lan::ReceivedKind* kind = tovik::lan::find_received_kind(kRoutines[r]);
        const std::uint32_t size = kind != nullptr ? kind->size : 16;
        for (std::size_t k = 0; k < std::size(keys); ++k) {
            std::vector<std::uint8_t> bytes(1 + size, 0);
            bytes[0] = static_cast<std::uint8_t>(r);
            for (std::size_t i = 0; i < 4 && 1 + 8 + i < bytes.size(); ++i)
                bytes[1 + 8 + i] = static_cast<std::uint8_t>(keys[k] >> (8 * i));
            std::ofstream file(
                folder / ("routine_" + std::to_string(r) + "_key_" + std::to_string(k) + ".msg"),
                std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }
}

// What the host's frame takes from the core after its messages.
void take_queues(tovik::lan::LanNetCore& core) {
    (void)core.humans().take_received_health_messages();
    (void)core.humans().take_received_damage_messages();
    (void)core.journal().take_remote_human_actions();
    (void)core.journal().take_remote_human_body_events();
    (void)core.humans().take_held_item_changes();
    (void)core.level_network().take_net_deactivated_keys();
    (void)core.humans().take_remote_human_frame_states();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 4096) return 0;
    const bool show = tovik::fuzz::shows_refusals();
    PeerCores& cores = tovik::fuzz::kept_fixture<Pair>().cores;
    const std::uint32_t routine = kRoutines[data[0] % kRoutineCount];
    // The engine reports the payload's length to the door, as it does
    // for a message it delivers.
    cores.receiver.library.delivering_callback = kDeliveringCallback;
    cores.receiver.library.payload_length = static_cast<std::uint32_t>(size - 1);
    try {
        (void)cores.deliver(std::vector<std::uint8_t>(data + 1, data + size), routine);
    } catch (const tovik::lan::PeerMessageRejected& refusal) {
        if (show) std::fprintf(stderr, "refused: %s\n", refusal.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "a message to 0x%08x ended the host's level: %s\n", routine, e.what());
        __builtin_trap();
    }
    cores.receiver.library.delivering_callback = 0;
    cores.receiver.library.payload_length = 0xFFFFFFFFu;
    try {
        take_queues(*cores.receiver.core);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the host's frame ended its level after a message to 0x%08x: %s\n",
                     routine, e.what());
        __builtin_trap();
    }
    return 0;
}
