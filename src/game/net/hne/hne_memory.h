#pragma once
// Word access and console calls shared by the engine library's sources.

#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"

#include <cstdint>

namespace tovik::lan::hne_detail {

using console_words::rd;
using console_words::sgn;
using console_words::wr;
template <class Library, class... Args>
std::uint32_t call(const Library& lib, std::uint32_t address, Args... args) {
    return host_call(lib.host, lib.memory, address, args...);
}

}  // namespace tovik::lan::hne_detail
