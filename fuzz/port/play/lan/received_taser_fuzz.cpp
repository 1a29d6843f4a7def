// Another console's air taser, shock and swing as a LAN level takes them,
// over any bytes: the first byte picks the kind (cNetTaserMsg, generic 20,
// in either of its lengths; cNetShockMsg, generic 8; cNetMeleeAttackMsg,
// generic 5) and which figure of the combat tests' small linked level
// fires, the rest is the message's body. The session host's core refuses it
// at the door or passes it; what passes is replayed on the figure through
// the combat operations the LAN session binds (the taser's fire, its dart's
// hit and release, the shock's stun, the swing), its victim the other NPC
// or the player, and twenty frames of the level follow. A refusal is no
// finding: only a crash, a hang or a read outside the session is.
//
// One level serves a run of 64 inputs; TOVIK_FUZZ_FRESH=1 builds it afresh
// for every input. TOVIK_FUZZ_SHOW_REFUSALS=1 prints each refusal.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there a
// taser fire, a release, a shock and a swing.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "fuzz_received_combat.h"

namespace {

namespace fs = std::filesystem;

void write_seed(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void put_word(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) {
        fs::create_directories(folder);
        const auto f = [](float v) { return std::bit_cast<std::uint32_t>(v); };
        std::vector<std::uint8_t> fire{0x00, 1};
        put_word(fire, 0x0A000065);
        for (const float v : {1.0f, 2.0f, 0.5f}) put_word(fire, f(v));
        fire.insert(fire.end(), {4, 1, 6});
        write_seed(fs::path(folder) / "taser-fire", fire);
        write_seed(fs::path(folder) / "taser-release", {0x00, 2});
        std::vector<std::uint8_t> shock{0x01, 1};
        put_word(shock, f(2.5f));
        put_word(shock, f(0.75f));
        write_seed(fs::path(folder) / "shock", shock);
        std::vector<std::uint8_t> swing{0x02};
        put_word(swing, 0x0A000065);
        swing.push_back(1);
        write_seed(fs::path(folder) / "swing", swing);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static tovik::fuzz::ReceivedCombat received;
    constexpr std::uint16_t kInner[] = {20, 8, 5};
    const std::uint16_t inner = kInner[data[0] % 3];
    const std::uint64_t actor = 1 + (data[0] >> 2) % (received.actors() - 1);
    // The victim is whichever other figure the low bit of the next byte
    // names, or the player.
    const std::optional<std::uint64_t> victim = (data[0] & 0x80) != 0 ? std::optional<std::uint64_t>(0)
                                                                       : std::optional<std::uint64_t>(3 - actor);
    const std::vector<std::uint8_t> body(data + 1, data + size);
    for (const auto& event : received.deliver(inner, body)) {
        received.replay(
            [&](const tovik::play::netbind::RemoteCombat& combat) {
                if (event.kind == 6) {
                    const tovik::lan::RemoteTaser& t = event.taser;
                    combat.receive_taser(actor, t.mode, t.mode == 2 ? std::nullopt : victim, t.byte19,
                                         static_cast<std::int8_t>(t.byte17), tovik::fuzz::received_point(t.words));
                } else if (event.kind == 3) {
                    combat.receive_shock(actor, event.shock.flag, std::bit_cast<float>(event.shock.first),
                                         std::bit_cast<float>(event.shock.second));
                } else if (event.kind == 5) {
                    combat.receive_melee(actor, event.melee_attack.victim_key == -1 ? std::nullopt : victim,
                                         event.melee_attack.flag);
                }
            },
            20);
    }
    return 0;
}
