#pragma once

#include <cstdint>

namespace tovik {

// The processors this process may run on: those of its affinity mask (a
// process started under `taskset`, or given a few processors by its
// launcher, may run on fewer than the machine has), at least 1. Threads
// sized by the machine's whole count would wait on each other for those few.
std::uint32_t usable_processor_count();

}  // namespace tovik
