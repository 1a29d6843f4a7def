#pragma once
// What the renderer's tests over a memory image share: the movie player's
// display mode table, a float read, and a host that hands out blocks,
// reports the display ready and gives the packet state back as the block it
// was handed.

#include <bit>
#include <cstdint>
#include <vector>

#include "../../support/stub_host.h"
#include "level_load_memory.h"
#include "render_addresses.h"

namespace tovik::test {

inline float float_at(LevelLoadMemory& memory, std::uint32_t address) {
    return std::bit_cast<float>(memory.read(address, 4));
}

inline void seed_movie_modes(LevelLoadMemory& memory) {
    const float sizes[12] = {1280, 720, 640, 512, 640, 480, 640, 360, 320, 240, 0, 0};
    for (std::uint32_t k = 0; k < 12; ++k)
        memory.write(render::kDisplayModes + 4 * k, 4, std::bit_cast<std::uint32_t>(sizes[k]));
}

inline StubHost renderer_host() {
    StubHost host;
    host.serve_allocations();
    host.handlers[0x103710] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 1u;
    };
    host.handlers[0x3831D0] = [](LevelLoadMemory&, const std::vector<std::uint32_t>& a) {
        return a.at(0);
    };
    return host;
}

}  // namespace tovik::test
