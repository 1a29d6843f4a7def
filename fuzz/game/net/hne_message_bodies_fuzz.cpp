// Peer message bodies fed to the engine library's update and system message
// handlers: the first byte picks the handler, the rest is the body. The
// library is started with one class of four fields and one live object, so
// bodies reach both the create and the apply paths. A handler must answer
// (bytes consumed, or its refusal) without throwing or crashing.

#include "hne_library.h"
#include "level_load_host.h"
#include "level_load_memory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

namespace lan = tovik::lan;
using tovik::LevelLoadMemory;

constexpr std::uint32_t kFrame = 0x00F00000;
constexpr std::uint32_t kBody = 0x00E10000;
constexpr std::uint32_t kScratch = 0x00E00000;

class FuzzHost final : public tovik::LevelLoadHost {
public:
    std::uint32_t next = 0x01C00000;
    std::uint32_t call(LevelLoadMemory& m, std::uint32_t address,
                       std::span<const std::uint32_t> a) override {
        if (lan::is_hne_library_routine(address)) return lan::hne_library_call(m, *this, address, a, kFrame - 0x400);
        if (address == 0x00125368) {
            const std::uint32_t block = next;
            next += ((a.empty() ? 0 : a[0]) + 15) & ~15u;
            return block;
        }
        // 0x2DED20 (find an object by name) answers "none", 0x2DEE30 picks
        // handle 7; sends, locks and reports succeed.
        if (address == 0x002DED20) return 0xFFFFFFFF;
        if (address == 0x002DEE30) return 7;
        return 0;
    }
};

void set_up(LevelLoadMemory& m, FuzzHost& h) {
    m.write(kScratch, 4, 1);
    m.write_string(0x0048C4CD, "1.32.0089");
    if (lan::hne_library_call(m, h, 0x002E94E0, {kScratch, kScratch + 0x40}, kFrame) != 0) std::abort();
    lan::hne_library_call(m, h, 0x002E51F0, {0, kScratch + 0x80}, kFrame);
    const std::uint32_t world = m.read(kScratch + 0x80, 4);
    m.write(world + 1024, 4, 0);
    m.write(world + 1092, 4, 4);
    for (std::uint32_t c = 0; c < 2; ++c) {
        const std::uint32_t r = lan::hne_library_call(m, h, 0x002DB270, {0, c}, kFrame);
        m.write(r + 6, 2, 100 * (c + 1));
        m.write(r + 8, 2, 4);
    }
    lan::hne_library_call(m, h, 0x002ED000, {}, kFrame);
    m.write(kScratch + 0xC4, 4, 1);
    const std::array<std::array<std::uint32_t, 3>, 4> fields{{{0, 4, 6}, {4, 2, 2}, {8, 1, 1}, {12, 8, 12}}};
    for (const auto& f : fields)
        lan::hne_library_call(m, h, 0x002ED028, {kScratch + 0x90, f[0], f[1], f[2], 1, kScratch + 0xC0}, kFrame);
    m.write_string(kScratch + 0x100, "Fuzz");
    lan::hne_library_call(m, h, 0x002ED280, {kScratch + 0x90, kScratch + 0x100, 20}, kFrame);
    lan::hne_library_call(m, h, 0x002E2480,
                          {kScratch + 0x94, 1, 0, 0, 0, 0, 0, 0, kScratch + 0x100, 0}, kFrame);
}

constexpr std::uint32_t kHandlers[] = {0x002E76D0, 0x002E7B60, 0x002E74E8, 0x002E7608,
                                       0x002E7670, 0x002E74C0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    LevelLoadMemory m;
    FuzzHost h;
    set_up(m, h);
    const std::uint32_t handler = kHandlers[data[0] % std::size(kHandlers)];
    const std::uint32_t sender = data[1];
    for (std::size_t i = 2; i < size && i < 1538; ++i)
        m.write(kBody + static_cast<std::uint32_t>(i - 2), 1, data[i]);
    lan::hne_library_call(m, h, handler, {0, 0, sender, kBody}, kFrame);
    // The pump over what the handler left: a peer may name a relevance byte
    // the game has no routine for, which the pump reports as an error.
    try {
        lan::hne_library_call(m, h, 0x002E4550, {}, kFrame);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
