#pragma once
// Word access to console memory in the translated network routines' own
// shorthand: rd(memory, address[, size]) and wr(memory, address, value[,
// size]), 4 bytes unless a size is given; sgn reads a word as signed.

#include "level_load_memory.h"

#include <cstdint>

namespace tovik::lan::console_words {

inline std::uint32_t rd(LevelLoadMemory& m, std::uint32_t a, std::uint32_t size = 4) {
    return m.read(a, size);
}
inline void wr(LevelLoadMemory& m, std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) {
    m.write(a, size, v);
}
inline std::int32_t sgn(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}

}  // namespace tovik::lan::console_words
