// Another console's thrown star or grenade as a LAN level takes it, over any
// bytes: the first byte picks the kind (a star, cNetThrowStarMsg, generic
// 4; or a grenade, cNetGrenadeMsg, generic 21) and which figure of the
// combat tests' small linked level throws, the rest is the message's body.
// The session host's core refuses it at the door or passes it; what passes
// is replayed on the figure through the combat operations the LAN session
// binds (the throw's start, its clip's release and the replica's flight),
// and thirty frames of the level follow. A refusal is no finding: only a
// crash, a hang or a read outside the session is.
//
// One level serves a run of 64 inputs; TOVIK_FUZZ_FRESH=1 builds it afresh
// for every input. TOVIK_FUZZ_SHOW_REFUSALS=1 prints each refusal.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there a
// star and a grenade thrown at a point in front of the figure.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz_received_combat.h"

namespace {

namespace fs = std::filesystem;

void write_seed(const fs::path& path, std::uint8_t how, const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes{how};
    for (const std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) {
        fs::create_directories(folder);
        const auto f = [](float v) { return std::bit_cast<std::uint32_t>(v); };
        write_seed(fs::path(folder) / "star", 0x02, {0x0A000005, f(1.0f), f(4.0f), f(0.5f)});
        write_seed(fs::path(folder) / "grenade", 0x03, {0x0A000006, f(-2.0f), f(6.0f), f(0.0f), f(0.75f)});
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static tovik::fuzz::ReceivedCombat received;
    const bool grenade = (data[0] & 1) != 0;
    const std::uint64_t actor = 1 + (data[0] >> 1) % (received.actors() - 1);
    const std::vector<std::uint8_t> body(data + 1, data + size);
    for (const auto& event : received.deliver(grenade ? 21 : 4, body)) {
        received.replay(
            [&](const tovik::play::netbind::RemoteCombat& combat) {
                if (event.kind == 7)
                    combat.receive_grenade(actor, event.grenade.grenade_key,
                                           tovik::fuzz::received_point(event.grenade.words), event.grenade.last);
                else if (event.kind == 4)
                    combat.receive_star_throw(actor, event.star_throw.star_key,
                                              tovik::fuzz::received_point(event.star_throw.words));
            },
            30);
    }
    return 0;
}
