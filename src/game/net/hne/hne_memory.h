#pragma once
// Word access and console calls shared by the engine library's sources.

#include "level_load_host.h"
#include "level_load_memory.h"

#include <cstdint>

namespace tovik::lan::hne_detail {

inline std::uint32_t rd(LevelLoadMemory& m, std::uint32_t a, std::uint32_t size = 4) {
    return m.read(a, size);
}
inline void wr(LevelLoadMemory& m, std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) {
    m.write(a, size, v);
}
inline std::int32_t sgn(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}
template <class Library, class... Args>
std::uint32_t call(const Library& lib, std::uint32_t address, Args... args) {
    return host_call(lib.host, lib.memory, address, args...);
}

}  // namespace tovik::lan::hne_detail
